// The hover card's shadow picture: a 32-bit TGA of the skin (true colour, plain or
// run-length encoded, alpha in every pixel) read into blue-green-red-alpha words in the
// order of a bottom-up 32-bit DIB. The window layer's picture decoder reads the pixels; the
// checks here are the stricter rules of this file on top: no colour map, kind 2 or 10, depth
// 32, a width, every run packet inside the picture and nothing cut short. Whatever fails
// gives the 500 x 500 opaque black picture instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

struct tagShadowImage {
    int nWidth = 0;
    int nHeight = 0;
    // nWidth x nHeight words, 0xAARRGGBB; row 0 is the bottom row.
    std::vector<uint32_t> Pixels;
};

// Reads the bytes of a TGA file; false (and `image` emptied) when they are not a picture of
// this kind, with the reason in `why`.
bool ReadShadowTga(const uint8_t* data, size_t size, tagShadowImage& image, std::string& why);
// The file at a UTF-8 path; false when it cannot be read or is refused.
bool ReadShadowTgaFile(const std::string& path, tagShadowImage& image, std::string& why);
// 500 x 500 pixels of opaque black.
tagShadowImage ShadowFallbackImage();
// The shadow picture of the skin folder, or the fallback; a refused file is logged.
tagShadowImage LoadShadowImage(const std::string& skinFolder);

} // namespace shell
