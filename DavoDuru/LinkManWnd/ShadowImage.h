// The hover card's shadow picture: a 32-bit TGA of the skin read by the window layer's
// layered-picture reader, whose files store the top row first when descriptor bit 4 is set.
// Whatever fails gives the 500 x 500 opaque black picture instead.
#pragma once

#include "mfc/tga_pixels.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace shell {

// width x height words, 0xAARRGGBB; row 0 is the bottom row.
using tagShadowImage = vl::mfc::TgaPixels;

// Reads the bytes of a TGA file; false (and `image` emptied) when they are not a picture of
// this kind, with the reason in `why`.
inline bool ReadShadowTga(const uint8_t* data, size_t size, tagShadowImage& image, std::string& why)
{
    return vl::mfc::ReadLayeredTga(data, size, vl::mfc::kTgaTopFirstBit4, image, why);
}
// The file at a UTF-8 path; false when it cannot be read or is refused.
inline bool ReadShadowTgaFile(const std::string& path, tagShadowImage& image, std::string& why)
{
    return vl::mfc::ReadLayeredTgaFile(path, vl::mfc::kTgaTopFirstBit4, image, why);
}
// 500 x 500 pixels of opaque black.
tagShadowImage ShadowFallbackImage();
// The shadow picture of the skin folder, or the fallback; a refused file is logged.
tagShadowImage LoadShadowImage(const std::string& skinFolder);

} // namespace shell
