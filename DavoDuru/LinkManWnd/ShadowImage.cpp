/*
 * Loads the hover card's shadow picture from the skin, logging a refused file and using a black
 * square instead.
 */
#include "ShadowImage.h"

#include "mfc/image_codec.h"

namespace shell {

tagShadowImage ShadowFallbackImage()
{
    tagShadowImage image;
    image.width = image.height = 500;
    image.argb.assign(500u * 500u, 0xFF000000u);
    return image;
}

tagShadowImage LoadShadowImage(const std::string& skinFolder)
{
    tagShadowImage image;
    std::string why;
    // Joined without a separator, so skinFolder must end in '/'.
    const std::string path = skinFolder + "Phonestyle/ShadWndBack.tga";
    if (ReadShadowTgaFile(path, image, why))
        return image;
    vl::mfc::image::LogRefusal("shadow picture", path + ": " + why);
    return ShadowFallbackImage();
}

} // namespace shell
