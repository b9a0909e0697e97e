/*
 * Finds where the blocks of a GIF begin and end without decompressing them, and cuts single frames
 * out of the data. Walk checks the header, then steps along with BlockType and BlockLength,
 * joining a control extension and the image or text after it into one Frame. CutFrame relies on
 * those offsets, so it must be given the same data that Walk read.
 */
#include "GifWalker.h"

namespace varnex::gif {

namespace {

int Word(const uint8_t* p)
{
    return int(p[0]) | (int(p[1]) << 8);
}

// Bytes of a colour table whose flag and size are in `packed`.
size_t TableLength(uint8_t packed)
{
    // The low three bits n stand for 2 to the power n+1 colours of three bytes each: 0x87 gives 3
    // << 8, or 768 bytes, and 0x80 gives 6.
    return (packed & 0x80) ? size_t(3) << ((packed & 7) + 1) : 0;
}

// The end of the data sub-blocks starting at pos (after the zero terminator), 0 when they
// run to the end of the data without one.
size_t SubBlocksEnd(const uint8_t* data, size_t size, size_t pos)
{
    // For the bytes 02 AA BB 00 at position 10, the first step goes to 13 and the zero there
    // returns 14. A length reaching past the data ends the loop.
    while (pos < size) {
        const size_t n = data[pos];
        pos += n + 1;
        if (n == 0)
            return pos;
    }
    return 0;
}

} // namespace

bool IsGif(const uint8_t* data, size_t size)
{
    return data && size >= 3 && data[0] == 'G' && data[1] == 'I' && data[2] == 'F';
}

GIFBlockTypes BlockType(const uint8_t* data, size_t size, size_t pos)
{
    if (!data || pos >= size)
        return BLOCK_UNKNOWN;
    switch (data[pos]) {
    case 0x2C:
        return BLOCK_IMAGE;
    case 0x3B:
        return BLOCK_TRAILER;
    case 0x21:
        if (pos + 1 >= size)
            return BLOCK_UNKNOWN;
        switch (data[pos + 1]) {
        case 0xFF:
            return BLOCK_APPEXT;
        case 0xFE:
            return BLOCK_COMMEXT;
        case 0xF9:
            return BLOCK_CONTROLEXT;
        case 0x01:
            return BLOCK_PLAINTEXT;
        default:
            return BLOCK_UNKNOWN;
        }
    default:
        return BLOCK_UNKNOWN;
    }
}

size_t BlockLength(const uint8_t* data, size_t size, size_t pos)
{
    size_t fixed = 0;
    switch (BlockType(data, size, pos)) {
    case BLOCK_APPEXT:
        fixed = 14;
        break;
    case BLOCK_COMMEXT:
        fixed = 2;
        break;
    case BLOCK_CONTROLEXT:
        // The length is constant and includes the terminator, so no sub-blocks are followed.
        return pos + 8 <= size ? 8 : 0;
    case BLOCK_PLAINTEXT:
        fixed = 15;
        break;
    case BLOCK_IMAGE:
        if (pos + 10 > size)
            return 0;
        // The descriptor takes 10 bytes, and the code size byte after the colour table is the
        // eleventh.
        fixed = 11 + TableLength(data[pos + 9]);
        break;
    case BLOCK_TRAILER:
        return 1;
    case BLOCK_UNKNOWN:
        return 0;
    }
    if (pos + fixed > size)
        return 0;
    const size_t end = SubBlocksEnd(data, size, pos + fixed);
    return end ? end - pos : 0;
}

bool Walk(const uint8_t* data, size_t size, Layout& out, std::string& why)
{
    out = Layout{};
    if (!IsGif(data, size)) {
        why = "not a GIF";
        return false;
    }
    if (size < kHeaderLength) {
        why = "header cut short";
        return false;
    }
    out.tableLength = TableLength(data[10]);
    if (size < kHeaderLength + out.tableLength) {
        why = "global colour table cut short";
        out.tableLength = 0;
        return false;
    }
    out.width = Word(data + 6);
    out.height = Word(data + 8);

    size_t pos = kHeaderLength + out.tableLength;
    for (;;) {
        // Application and comment extensions between graphic blocks are not part of them.
        GIFBlockTypes type = BlockType(data, size, pos);
        while (type == BLOCK_APPEXT || type == BLOCK_COMMEXT) {
            const size_t len = BlockLength(data, size, pos);
            if (!len)
                return true;
            pos += len;
            type = BlockType(data, size, pos);
        }
        if (type != BLOCK_CONTROLEXT && type != BLOCK_IMAGE && type != BLOCK_PLAINTEXT)
            return true;
        Frame frame;
        frame.start = pos;
        // With a control extension at 781 and a 500-byte image at 789, the frame starts at 781,
        // its image is at 789 and its length is 508. Comments in between are counted in, so the
        // frame stays one unbroken run of bytes.
        for (;;) {
            type = BlockType(data, size, pos);
            const size_t len = BlockLength(data, size, pos);
            if (!len || type == BLOCK_TRAILER)
                return true;  // the unfinished block is not a frame
            if (type == BLOCK_CONTROLEXT) {
                frame.delay = DWORD(Word(data + pos + 4));
                // The method sits in bits 2 to 4: a flag byte of 0x09 gives 2.
                frame.disposal = (data[pos + 3] >> 2) & 7;
            } else if (type == BLOCK_IMAGE) {
                frame.image = pos;
                frame.x = Word(data + pos + 1);
                frame.y = Word(data + pos + 3);
                frame.cx = Word(data + pos + 5);
                frame.cy = Word(data + pos + 7);
            }
            pos += len;
            if (type == BLOCK_IMAGE || type == BLOCK_PLAINTEXT)
                break;
        }
        frame.length = pos - frame.start;
        out.frames.push_back(frame);
    }
}

std::vector<uint8_t> CutFrame(const uint8_t* data, const Layout& layout, const Frame& frame)
{
    const size_t head = kHeaderLength + layout.tableLength;
    std::vector<uint8_t> out;
    out.reserve(head + frame.length + 1);
    out.insert(out.end(), data, data + head);
    out.insert(out.end(), data + frame.start, data + frame.start + frame.length);
    out.push_back(0x3B);
    if (frame.image) {
        out[6] = uint8_t(frame.cx & 0xFF);
        out[7] = uint8_t(frame.cx >> 8);
        out[8] = uint8_t(frame.cy & 0xFF);
        out[9] = uint8_t(frame.cy >> 8);
        // With a 768-byte table head is 781, so a frame starting at 1000 with its image at 1008
        // has the descriptor at 789 in the copy. The next four bytes are its left and top.
        const size_t at = head + (frame.image - frame.start);
        for (size_t i = 1; i <= 4; ++i)
            out[at + i] = 0;
    }
    return out;
}

DWORD FrameDelayMs(DWORD delay)
{
    // The marker needs its own test, as multiplying it by 10 would overflow. A delay of 4 gives
    // 100 ms, but 5 gives 50.
    if (delay == kNoDelay || delay < 5)
        return 100;
    return delay * 10;
}

} // namespace varnex::gif
