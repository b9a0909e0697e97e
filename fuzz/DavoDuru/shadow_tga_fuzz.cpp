// Any bytes as the shadow picture: read or refused, never out of bounds.
#include "ShadowImage.h"

#include <cstdlib>

using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tagShadowImage image;
    std::string why;
    if (ReadShadowTga(data, size, image, why) &&
        image.Pixels.size() != size_t(image.nWidth) * size_t(image.nHeight))
        std::abort();
    return 0;
}
