#include "mfc/tga_pixels.h"

#include "mfc/image_codec.h"

#include <fstream>

namespace vl::mfc {

namespace {

// A layered picture is a few hundred pixels each way; anything near this is not one.
constexpr std::streamoff kMaxFileSize = std::streamoff(16) << 20;

bool Refuse(std::string& why, const char* reason)
{
    why = reason;
    return false;
}

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Walks the run packets without reading a pixel: every packet must end inside the picture
// and inside the file.
bool PacketsInside(const uint8_t* data, size_t size, size_t at, uint64_t pixels, std::string& why)
{
    uint64_t done = 0;
    while (done < pixels) {
        if (at >= size)
            return Refuse(why, "run-length data ends early");
        const uint8_t head = data[at++];
        const uint64_t count = (head & 0x7Fu) + 1;
        if (done + count > pixels)
            return Refuse(why, "a run packet crosses the end of the picture");
        const uint64_t bytes = (head & 0x80) ? 4 : count * 4;
        if (bytes > size - at)
            return Refuse(why, "run-length data ends early");
        at += size_t(bytes);
        done += count;
    }
    return true;
}

} // namespace

bool ReadLayeredTga(const uint8_t* data, size_t size, uint8_t topFirstBit, TgaPixels& out, std::string& why)
{
    out = TgaPixels();
    if (!data || size < 18)
        return Refuse(why, "header cut short");
    const uint8_t idLength = data[0], mapType = data[1], kind = data[2], depth = data[16], descriptor = data[17];
    const uint16_t width = Le16(data + 12), height = Le16(data + 14);
    if (mapType != 0)
        return Refuse(why, "colour-mapped picture");
    if (kind != 2 && kind != 10)
        return Refuse(why, "not a true-colour picture");
    if (depth != 32)
        return Refuse(why, "not 32 bits a pixel");
    if (width == 0 || height == 0)
        return Refuse(why, "no width or no height");
    // 16-bit sides: the product and its byte count fit 64 bits; the decoder has its own cap.
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels > uint64_t(image::kMaxPixels))
        return Refuse(why, "picture too large");
    const size_t body = 18 + size_t(idLength);
    if (body > size)
        return Refuse(why, "identification field cut short");
    if (kind == 2 && (size - body) / 4 < pixels)
        return Refuse(why, "pixels cut short");
    if (kind == 10 && !PacketsInside(data, size, body, pixels, why))
        return false;

    // The decoder is told the row order in the format's own bit and that every pixel
    // carries 8 bits of alpha; it gives the rows top down.
    std::vector<uint8_t> copy(data, data + size);
    copy[17] = uint8_t(8 | ((descriptor & topFirstBit) ? 0x20 : 0));
    image::Picture picture;
    if (!image::Decode(copy.data(), copy.size(), picture, why))
        return false;
    if (picture.pixels.width() != width || picture.pixels.height() != height)
        return Refuse(why, "decoded size differs from the header");

    out.width = width;
    out.height = height;
    out.argb.resize(size_t(pixels));
    const QImage argb = picture.pixels.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        std::copy(src, src + width, out.argb.data() + size_t(height - 1 - y) * width);
    }
    return true;
}

bool ReadLayeredTgaFile(const std::string& path, uint8_t topFirstBit, TgaPixels& out, std::string& why)
{
    out = TgaPixels();
    if (path.empty())
        return Refuse(why, "no path");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Refuse(why, "file cannot be opened");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size <= 0 || size > kMaxFileSize)
        return Refuse(why, size <= 0 ? "empty file" : "file too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return Refuse(why, "file cannot be read");
    return ReadLayeredTga(bytes.data(), bytes.size(), topFirstBit, out, why);
}

} // namespace vl::mfc
