// Any bytes as a layered window's picture (the hover card's shadow, the call windows'
// frames): read or refused, never out of bounds, in either row-order convention.
#include "mfc/tga_pixels.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (uint8_t topFirst : {vl::mfc::kTgaTopFirstBit, vl::mfc::kTgaTopFirstBit4}) {
        vl::mfc::TgaPixels image;
        std::string why;
        if (vl::mfc::ReadLayeredTga(data, size, topFirst, image, why) &&
            image.argb.size() != size_t(image.width) * size_t(image.height))
            std::abort();
    }
    return 0;
}
