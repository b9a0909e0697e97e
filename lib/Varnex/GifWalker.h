// Reading the block structure of a GIF89a picture without decoding it: the header, the
// global colour table and one record per graphic block (an optional graphic control
// extension followed by an image or a plain text), and the cut-out of one such block as a
// picture of its own. Every read is bounded by the data: a cut file ends the walk at the
// last whole block, and a header that does not fit is refused.
#pragma once

#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnex::gif {

// A frame without a graphic control extension.
inline constexpr DWORD kNoDelay = 0xFFFFFFFFu;
// Bytes of signature and logical screen descriptor.
inline constexpr size_t kHeaderLength = 13;

// What the byte at a read position starts.
enum GIFBlockTypes {
    BLOCK_UNKNOWN = 0,
    BLOCK_APPEXT = 1,
    BLOCK_COMMEXT = 2,
    BLOCK_CONTROLEXT = 3,
    BLOCK_PLAINTEXT = 4,
    BLOCK_IMAGE = 5,
    BLOCK_TRAILER = 6,
};

struct Frame {
    size_t start = 0;   // of the graphic block in the data
    size_t length = 0;  // of the whole graphic block
    size_t image = 0;   // offset of the image descriptor in the data (0: a plain text block)
    DWORD delay = kNoDelay;  // hundredths of a second
    int disposal = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct Layout {
    int width = 0, height = 0;
    size_t tableLength = 0;  // bytes of the global colour table
    std::vector<Frame> frames;
};

// Whether the data starts with "GIF" (any version).
bool IsGif(const uint8_t* data, size_t size);
GIFBlockTypes BlockType(const uint8_t* data, size_t size, size_t pos);
// The length of the block at pos, 0 when it is unknown or does not end inside the data.
size_t BlockLength(const uint8_t* data, size_t size, size_t pos);
// Reads the header and walks the blocks. False, with the reason, when the header and its
// colour table do not fit in the data; a walk that stops early keeps the frames before.
bool Walk(const uint8_t* data, size_t size, Layout& out, std::string& why);
// A stand-alone GIF of one frame: the header and global colour table, the frame's block and
// the trailer. The copy's screen is the frame's own size with the image at its top-left, so
// the decoded picture is the frame alone.
std::vector<uint8_t> CutFrame(const uint8_t* data, const Layout& layout, const Frame& frame);
// How long a frame stays, in milliseconds: delays below 5 hundredths (and a frame without a
// control extension) stay 100 ms.
DWORD FrameDelayMs(DWORD delay);

} // namespace varnex::gif
