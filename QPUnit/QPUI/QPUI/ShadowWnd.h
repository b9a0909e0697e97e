// The soft frame around a call window: the skin's 32-bit TGA with alpha shown by the skin
// library's layered pop-up, optionally pulsing. The picture is read and checked once per
// process; the pulse only changes the constant alpha it is shown with. A missing or bad
// picture gives no frame.
#pragma once

#include "ShadowWindow.h"

#include "mfc/afx.h"
#include "mfc/tga_pixels.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qpui {

// A 32-bit TGA with alpha, pixels 0xAARRGGBB, rows bottom up as a DIB holds them.
using tagShadowImage = vl::mfc::TgaPixels;

// The frame picture a call window uses, read by the window layer's layered-picture reader
// (the format's own top-row-first bit).
class CShadowImage {
public:
    // Only uncompressed (2) or run-length (10) true colour at 32 bits, no colour map; the
    // header's size must fit the file. Null, with a log line, otherwise.
    static std::shared_ptr<const tagShadowImage> Read(const std::vector<uint8_t>& bytes, std::string& why);
    // The file's picture, read once per process and path; null when missing or refused.
    static std::shared_ptr<const tagShadowImage> Load(const std::string& path);
    // The skin's frame picture: <program folder>/skin/Phonestyle/QPSUIDlg.tga.
    static std::string SkinPath();
};

// The frame window: the skin library's layered shadow window.
using CShadowWnd = ::CLayeredShadowWnd;

} // namespace qpui
