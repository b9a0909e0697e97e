// Reading a 32-bit TGA with alpha for code outside the layer that needs its pixels as
// numbers: the content of a layered window (a shadow, a glow). Stricter than the layer's
// picture reader: no colour map, true colour (kind 2) or run-length true colour (kind 10),
// 32 bits a pixel, a width and a height, every run packet inside the picture and nothing cut
// short. Every pixel carries 8 bits of alpha whatever the descriptor says. The layer's
// picture reader then decodes the checked bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl::mfc {

struct TgaPixels {
    int width = 0;
    int height = 0;
    // width x height words 0xAARRGGBB (blue in the lowest byte), alpha not premultiplied,
    // rows bottom up: the memory order of a bottom-up 32-bit DIB.
    std::vector<uint32_t> argb;
};

// Which descriptor bit says that the file stores the top row first: the format's own bit
// 5, or bit 4, which some skins' files use for it instead.
constexpr uint8_t kTgaTopFirstBit = 0x20;
constexpr uint8_t kTgaTopFirstBit4 = 0x10;

// False, with `why`, and `out` emptied, when the bytes are not such a picture.
bool ReadLayeredTga(const uint8_t* data, size_t size, uint8_t topFirstBit, TgaPixels& out, std::string& why);
// The file at a UTF-8 path, at most 16 MiB; false when it cannot be read or is refused.
bool ReadLayeredTgaFile(const std::string& path, uint8_t topFirstBit, TgaPixels& out, std::string& why);

} // namespace vl::mfc
