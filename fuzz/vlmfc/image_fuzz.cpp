// Outside picture files: every decoder must stay inside the bytes it was given, refuse what
// it cannot read and take no more than 2^28 pixels.
#include "image_fuzz_entry.h"

#include "mfc/image_codec.h"

namespace vlmfcfuzz {

int FuzzPicture(const uint8_t* data, size_t size)
{
    namespace img = vl::mfc::image;
    img::Picture picture;
    std::string why;
    img::Decode(data, size, picture, why);
    if (size > 0) {
        // The last byte picks another icon size, so that every directory entry gets chosen.
        int side = 1 + data[size - 1];
        img::Decode(data, size, picture, why, QSize(side, side));
    }
    img::DecodeDib(data, size, picture, why, false);
    img::DecodeDib(data, size, picture, why, true);
    return 0;
}

} // namespace vlmfcfuzz

VLMFC_FUZZ_TARGET(vlmfcfuzz::FuzzPicture)
