/*
 * Turns the bytes of a TGA picture into plain ARGB words through the layer's picture reader,
 * refusing other formats before decoding.
 */
#include "mfc/tga_pixels.h"

#include "mfc/image_codec.h"

namespace vl::mfc {

bool DecodeTgaPixels(const uint8_t* data, size_t size, TgaPixels& out, std::string& why)
{
    // Cleared first, so a failure leaves it empty.
    out = TgaPixels();
    image::Picture picture;
    if (!data || image::Sniff(data, size) != image::Format::Tga) {
        why = "not a TGA picture";
        image::LogRefusal("TGA", why);
        return false;
    }
    if (!image::Decode(data, size, picture, why))
        return false;
    const QImage img = picture.pixels.convertToFormat(QImage::Format_ARGB32);
    out.width = img.width();
    out.height = img.height();
    out.argb.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        // Rows are fetched through constScanLine and packed without gaps, top row first.
        std::copy(row, row + out.width, out.argb.begin() + ptrdiff_t(y) * out.width);
    }
    return true;
}

} // namespace vl::mfc
