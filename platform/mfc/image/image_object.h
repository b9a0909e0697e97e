// Inside the window layer: the objects behind HICON/HCURSOR and the helpers that turn
// decoded pictures into bitmaps and draw pixels onto a DC. Not for callers outside
// platform/mfc.
#pragma once

#include "mfc/image.h"
#include "mfc/image_codec.h"

#include <QCursor>
#include <QImage>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

namespace vl::mfc::image {

struct Icon {
    bool isIcon = true;
    bool shared = false;  // LoadIcon/LoadCursor: lives for the process, DestroyIcon leaves it
    QPoint hotSpot;
    QImage pixels;  // Format_ARGB32, not premultiplied; alpha 0 where transparent
    int bitsPixel = 32;
};

HICON AddIcon(std::shared_ptr<Icon> icon);
std::shared_ptr<Icon> FindIcon(HICON h);
std::shared_ptr<Icon> IconFromPicture(const Picture& p, bool isIcon);
// The pointer shape of a cursor made from a picture; false for the system cursors.
bool CustomCursor(HCURSOR h, QCursor& out);

// A new bitmap object with these pixels: 32 bits per pixel; alpha kept only when asked.
HBITMAP NewBitmap(const QImage& pixels, bool keepAlpha);
// The pixels of a bitmap, null for a bad handle.
const QImage* BitmapPixels(HBITMAP h);

enum class Blend {
    Over,  // by alpha
    Copy,  // the colours, opaque
    And,   // the colours ANDed with the destination (masks)
};
// Draws `src` (part `from`, scaled) into the logical rectangle `to` of the DC, clipped to
// what the DC may draw on.
bool DrawPixels(HDC hdc, const QRect& to, const QImage& src, const QRect& from, Blend mode, bool smooth = false);

// A bitmap, icon or cursor from a module's resources (RT_BITMAP, RT_GROUP_ICON,
// RT_GROUP_CURSOR); with LR_SHARED the same handle for the same resource and size.
HANDLE LoadResourcePicture(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

// For the drag image, which the window side shows: a new list holding a copy of image i
// (null for a bad list or index), and the region of image 0's pixels that show (not masked
// out, not fully transparent; null when all of them show).
HIMAGELIST SingleImageCopy(HIMAGELIST himl, int i);
HRGN ShowingShape(HIMAGELIST himl);

// GetSystemMetrics' index of the cursor height (SM_CYCURSOR).
inline constexpr int kSmCyCursor = 14;

// Reads a whole picture file; false (with the reason) when missing, unreadable or too big.
bool ReadFileBytes(LPCWSTR path, std::vector<uint8_t>& bytes, std::string& why);

} // namespace vl::mfc::image
