#include "ShadowImage.h"

#include "mfc/image_codec.h"

#include <fstream>
#include <iterator>

namespace shell {

namespace {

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

bool ReadShadowTga(const uint8_t* data, size_t size, tagShadowImage& image, std::string& why)
{
    image = {};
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
    if (pixels > uint64_t(vl::mfc::image::kMaxPixels))
        return Refuse(why, "picture too large");
    const size_t body = 18 + size_t(idLength);
    if (body > size)
        return Refuse(why, "identification field cut short");
    if (kind == 2 && (size - body) / 4 < pixels)
        return Refuse(why, "pixels cut short");
    if (kind == 10 && !PacketsInside(data, size, body, pixels, why))
        return false;

    // Bit 4 of this file's descriptor stores the last row first. The decoder is told the
    // same as "top row first" and that every pixel carries 8 bits of alpha.
    std::vector<uint8_t> copy(data, data + size);
    copy[17] = uint8_t(8 | ((descriptor & 0x10) ? 0x20 : 0));
    vl::mfc::image::Picture picture;
    if (!vl::mfc::image::Decode(copy.data(), copy.size(), picture, why))
        return false;
    if (picture.pixels.width() != width || picture.pixels.height() != height)
        return Refuse(why, "decoded size differs from the header");

    image.nWidth = width;
    image.nHeight = height;
    image.Pixels.resize(size_t(pixels));
    const QImage argb = picture.pixels.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // Screen rows top down into DIB rows bottom up.
        const auto* src = reinterpret_cast<const uint32_t*>(argb.constScanLine(y));
        uint32_t* dst = image.Pixels.data() + size_t(height - 1 - y) * width;
        std::copy(src, src + width, dst);
    }
    return true;
}

bool ReadShadowTgaFile(const std::string& path, tagShadowImage& image, std::string& why)
{
    image = {};
    if (path.empty())
        return Refuse(why, "no path");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Refuse(why, "file cannot be opened");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadShadowTga(bytes.data(), bytes.size(), image, why);
}

tagShadowImage ShadowFallbackImage()
{
    tagShadowImage image;
    image.nWidth = image.nHeight = 500;
    image.Pixels.assign(500u * 500u, 0xFF000000u);
    return image;
}

tagShadowImage LoadShadowImage(const std::string& skinFolder)
{
    tagShadowImage image;
    std::string why;
    const std::string path = skinFolder + "Phonestyle/ShadWndBack.tga";
    if (ReadShadowTgaFile(path, image, why))
        return image;
    vl::mfc::image::LogRefusal("shadow picture", path + ": " + why);
    return ShadowFallbackImage();
}

} // namespace shell
