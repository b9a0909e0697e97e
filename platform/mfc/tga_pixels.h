// Reading a TGA file's pixels for code outside the layer that needs them as numbers (a
// layered window's content, say): the layer's own picture reader decodes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl::mfc {

struct TgaPixels {
    int width = 0;
    int height = 0;
    // Rows top to bottom, each pixel 0xAARRGGBB, alpha not premultiplied.
    std::vector<uint32_t> argb;
};

// False, with `why` and the layer's log line, when the bytes are not a TGA picture the
// layer reads.
bool DecodeTgaPixels(const uint8_t* data, size_t size, TgaPixels& out, std::string& why);

} // namespace vl::mfc
