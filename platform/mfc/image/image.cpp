// LoadImage from files, icons and cursors as handles, and the pixel helpers the picture
// code shares (new bitmaps from decoded pixels, drawing pixels onto any DC).

#include "mfc/image/image_object.h"

#include "mfc/gdi_object.h"
#include "mfc/resource.h"
#include "mfc/system_metrics.h"
#include "win/codepage.h"
#include "win/handle_table.h"

#include <QFile>
#include <QPixmap>

#include <cstring>

#ifndef ERROR_INVALID_DATA
// The Win32 value, defined only where the included headers don't supply it.
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

namespace vl::mfc::image {

namespace {

// Icons and cursors are user objects on Windows: a table of their own, far above the GDI
// handles and the system cursors' small ids.
HandleTable<Icon>& Icons()
{
    // Created on first use and never deleted, so icon handles can still be looked up by
    // destructors that run at program exit.
    static auto* table = new HandleTable<Icon>(0x40000000);
    return *table;
}

// Turns a handle into a table id, or 0 when it can't be one of ours. A system cursor such as
// IDC_ARROW, 32512, is below the range and gives 0, and so does null. Callers treat 0 as no icon.
uint32_t IconId(HICON h)
{
    auto v = reinterpret_cast<uintptr_t>(h);
    return v >= 0x40000000 && v <= 0xFFFFFFFFu ? uint32_t(v) : 0;
}

// The largest file a picture is read from.
constexpr qint64 kMaxFileBytes = qint64(256) << 20;

// Opaque pixels with the same colours (no alpha).
QImage Opaque(const QImage& src)
{
    // Straight alpha keeps the colour of transparent pixels: 0x00FF0000 becomes 0xFFFF0000, full
    // red. When src is already ARGB32 the pixels are shared at first, and scanLine detaches them,
    // so src isn't changed.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    // The sizes read once: QImage's accessors are calls the compiler cannot hoist, made for
    // every pixel of the pictures a start draws.
    const int width = img.width(), height = img.height();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] |= 0xFF000000u;
    }
    // Relabels the format without touching the bits, which works because both formats have 32 bits
    // a pixel and alpha is already 255 throughout.
    img.reinterpretAsFormat(QImage::Format_RGB32);
    return img;
}

// True as soon as one pixel isn't fully opaque, so alpha 0 counts as well as the values between.
// Rows are read as QRgb, so an image with an alpha channel must have 32 bits a pixel.
bool HasPartialAlpha(const QImage& img)
{
    if (!img.hasAlphaChannel())
        return false;
    const int width = img.width(), height = img.height();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(row[x]) != 255)
                return true;
    }
    return false;
}

// The same pixels premultiplied, on this thread. Qt blends premultiplied pixels onto a surface
// directly; straight alpha goes through its general path, which hands pictures of more than a
// hundred rows to a pool of threads, and the first picture drawn then waited while the pool's
// threads were made. Qt's own conversion does the same above 128K pixels. Opaque pixels (a
// skin's pictures nearly all are) are their own premultiplied form: read where they are.
QImage Premultiplied(const QImage& src)
{
    const QImage argb = src.format() == QImage::Format_ARGB32 ? src : src.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return argb;
    if (!HasPartialAlpha(argb)) {
        // Shares `argb`'s pixels and holds a reference to them until the view is gone.
        auto* hold = new QImage(argb);
        // Built over const bits, so the view is read-only and a write to it would detach into a
        // copy. The cleanup function deletes `hold` when the last user of the view is gone;
        // without it the pixels could be freed while still in use.
        return QImage(hold->constBits(), hold->width(), hold->height(), hold->bytesPerLine(),
                      QImage::Format_ARGB32_Premultiplied, [](void* p) { delete static_cast<QImage*>(p); }, hold);
    }
    // Each colour channel is multiplied by alpha / 255, so red 255 at alpha 128 is stored as 128.
    QImage out(argb.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const int width = argb.width(), height = argb.height();
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = qPremultiply(from[x]);
    }
    return out;
}

QImage Scaled(const QImage& img, int cx, int cy)
{
    // At the right size the picture comes back as it is, sharing its pixels and keeping its
    // format; no scaling means no softening.
    if (img.width() == cx && img.height() == cy)
        return img;
    // Smooth scaling can return premultiplied pixels, so the result is brought back to the
    // straight ARGB32 that icons hold.
    return img.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

// The three greys of a classic bitmap mapped to the 3-D system colours.
void Map3DColors(QImage& img)
{
    // A pixel has to match a grey exactly: (192, 192, 192) is mapped and (191, 192, 192) is not.
    // Alpha is left out of the comparison and kept in the result.
    const std::pair<QRgb, int> map[] = {{qRgb(128, 128, 128), COLOR_3DSHADOW},
                                        {qRgb(192, 192, 192), COLOR_3DFACE},
                                        {qRgb(223, 223, 223), COLOR_3DLIGHT}};
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            for (auto& [from, index] : map)
                if ((row[x] | 0xFF000000u) == from) {
                    COLORREF c = GetSysColor(index);
                    row[x] = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), qAlpha(row[x]));
                }
    }
}

// Reads the file, checks what it holds, decodes it and makes either a GDI bitmap or an icon in the
// table. Each failure sets the last error and returns null.
HANDLE LoadFromFile(LPCWSTR path, UINT type, int cx, int cy, UINT flags)
{
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadFileBytes(path, bytes, why)) {
        LogRefusal("file", why);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // The kind is judged from the bytes and not from the file's extension, so a PNG renamed to
    // .bmp is refused.
    Format f = Sniff(bytes.data(), bytes.size());
    // Icon and cursor files are interchangeable here; `type` alone decides which of the two the
    // result is.
    bool fits = type == IMAGE_BITMAP ? f == Format::Bmp : (f == Format::Ico || f == Format::Cur);
    if (!fits) {
        LogRefusal(FormatName(f), type == IMAGE_BITMAP ? "not a BMP file" : "not an icon or cursor file");
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Fills in only the dimension left at 0: with cx = 16 and cy = 0 the width stays 16 and the
    // height takes the system size.
    if ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP) {
        if (!cx)
            cx = GetSystemMetrics(type == IMAGE_ICON ? SM_CXICON : SM_CXCURSOR);
        if (!cy)
            cy = GetSystemMetrics(type == IMAGE_ICON ? SM_CYICON : kSmCyCursor);
    }
    Picture p;
    if (!Decode(bytes.data(), bytes.size(), p, why, QSize(cx, cy))) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (flags & LR_LOADMAP3DCOLORS)
        Map3DColors(p.pixels);
    if (type == IMAGE_BITMAP)
        return NewBitmap(p.pixels, p.perPixelAlpha);
    // The size before scaling, needed below as the divisor for the hot spot because p.pixels is
    // replaced first.
    QSize own = p.pixels.size();
    // Both dimensions must be given, otherwise the picture keeps its decoded size. Going from 32
    // to 48 pixels wide, a hot spot at x = 16 moves to 16 * 48 / 32 = 24; the division rounds
    // down.
    if (cx > 0 && cy > 0) {
        p.pixels = Scaled(p.pixels, cx, cy);
        // The hot spot moves with the picture.
        p.hotSpot = QPoint(p.hotSpot.x() * cx / own.width(), p.hotSpot.y() * cy / own.height());
    }
    auto icon = IconFromPicture(p, type == IMAGE_ICON);
    return AddIcon(icon);
}

} // namespace

// The table takes a share in the icon and holds it until DestroyIcon removes the entry. An id of 0
// means that it couldn't be added and becomes a null handle.
HICON AddIcon(std::shared_ptr<Icon> icon)
{
    uint32_t id = Icons().Add(std::move(icon));
    return id ? reinterpret_cast<HICON>(uintptr_t(id)) : nullptr;
}

// The returned shared_ptr keeps the icon alive for the caller even if its handle is destroyed in
// the meantime.
std::shared_ptr<Icon> FindIcon(HICON h)
{
    uint32_t id = IconId(h);
    return id ? Icons().Get(id) : nullptr;
}

std::shared_ptr<Icon> IconFromPicture(const Picture& p, bool isIcon)
{
    auto icon = std::make_shared<Icon>();
    icon->isIcon = isIcon;
    // ARGB32 is the form the rest of the icon code counts on when it reads alpha straight from the
    // pixels.
    icon->pixels = p.pixels.convertToFormat(QImage::Format_ARGB32);
    icon->bitsPixel = p.bitsPixel;
    // An icon's hot spot is its centre, whatever the picture says; only a cursor keeps the decoded
    // one.
    icon->hotSpot = isIcon ? QPoint(icon->pixels.width() / 2, icon->pixels.height() / 2) : p.hotSpot;
    return icon;
}

// False for a handle outside the icon table, such as a system cursor's, and for an icon without
// pixels. `out` is then left unchanged, so the caller has to find the cursor another way.
bool CustomCursor(HCURSOR h, QCursor& out)
{
    auto icon = FindIcon(h);
    if (!icon || icon->pixels.isNull())
        return false;
    out = QCursor(QPixmap::fromImage(icon->pixels), icon->hotSpot.x(), icon->hotSpot.y());
    return true;
}

// Makes a 32-bit GDI bitmap and returns its handle, or null when the pixels are missing, too many
// or can't be converted. Without keepAlpha every pixel becomes opaque with its colour kept.
HBITMAP NewBitmap(const QImage& pixels, bool keepAlpha)
{
    // Multiplied in 64 bits so that a very large picture can't overflow the test meant to stop it.
    if (pixels.isNull() || qint64(pixels.width()) * pixels.height() > kMaxPixels)
        return nullptr;
    auto b = std::make_shared<gdi::Bitmap>();
    b->type = OBJ_BITMAP;
    b->bitsPixel = 32;
    b->image = keepAlpha ? pixels.convertToFormat(QImage::Format_ARGB32) : Opaque(pixels);
    if (b->image.isNull())
        return nullptr;
    return static_cast<HBITMAP>(gdi::Add(b));
}

// The pointer leads into the bitmap object and isn't owned by the caller. It must not be used once
// the bitmap has been deleted.
const QImage* BitmapPixels(HBITMAP h)
{
    auto b = gdi::Find<gdi::Bitmap>(h);
    return b ? &b->image : nullptr;
}

// Scales `from` in the source to `to` in the DC's logical coordinates. False means that there is
// no surface to draw on; an empty rectangle on either side draws nothing and is still a success.
bool DrawPixels(HDC hdc, const QRect& to, const QImage& src, const QRect& from, Blend mode, bool smooth)
{
    auto dc = gdi::FindDc(hdc);
    gdi::Surface s;
    if (!dc || !gdi::Resolve(*dc, s))
        return false;
    if (to.width() <= 0 || to.height() <= 0 || from.width() <= 0 || from.height() <= 0)
        return true;
    // The right and bottom edges are worked out from the width and height because RECT excludes
    // them, while QRect::right() is the last column inside: left 10 and width 5 give 15 here,
    // where right() gives 14.
    QRect d = gdi::ToDevice(*dc, s, RECT{to.left(), to.top(), to.left() + to.width(), to.top() + to.height()});
    // A copy of the part asked for: outside the picture it is transparent black, never a
    // read past its pixels. The whole picture is drawn from its own pixels (a skin's pictures
    // are, as each is loaded); a change below is made to a copy of them.
    const QImage part = from == src.rect() ? src : src.copy(from);
    // Opaque pixels copied over the destination are the same as drawn over it, and drawn over
    // it they take Qt's direct blend (see Premultiplied).
    const QImage piece = mode == Blend::Over ? Premultiplied(part) : Opaque(part);
    {
        gdi::Painter p(*dc, s);
        p->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        // With And, white source pixels leave the destination as it was and black ones turn it
        // black. Copy needs no mode of its own, since its pixels have already been made opaque.
        p->setCompositionMode(mode == Blend::And ? QPainter::RasterOp_SourceAndDestination
                                                 : QPainter::CompositionMode_SourceOver);
        p->drawImage(d, piece);
    }
    // Reported after the painter's scope has closed, when the pixels are in place.
    gdi::Touched(s, d);
    return true;
}

// Fills `bytes` with the whole file. On failure it returns false with the reason in `why`, and
// `bytes` may then hold a partly read buffer that must not be used.
bool ReadFileBytes(LPCWSTR path, std::vector<uint8_t>& bytes, std::string& why)
{
    if (!path || !*path) {
        why = "no file name";
        return false;
    }
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        why = "cannot open " + vl::WideToUtf8(path);
        return false;
    }
    // The size is checked before the buffer is allocated, so an oversized file costs no memory. A
    // file of exactly 256 MB still passes.
    qint64 size = file.size();
    if (size > kMaxFileBytes) {
        why = vl::WideToUtf8(path) + " is larger than 256 MB";
        return false;
    }
    bytes.resize(size_t(size));
    // An empty file is a success with no bytes, left for the decoder to judge. Reading fewer bytes
    // than the size announced is a failure.
    if (size && file.read(reinterpret_cast<char*>(bytes.data()), size) != size) {
        why = "cannot read " + vl::WideToUtf8(path);
        return false;
    }
    return true;
}

} // namespace vl::mfc::image

using namespace vl::mfc::image;

// --- loading ---------------------------------------------------------------------------------------

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad)
{
    // Bitmap, icon and cursor are 0, 1 and 2, and `type` is unsigned, so one comparison rejects
    // everything else.
    if (type > IMAGE_CURSOR || cx < 0 || cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Tested before the instance handle, which plays no part in loading from a file.
    if (fuLoad & LR_LOADFROMFILE) {
        // A resource number packed into the pointer is not a string, and reading it as a path
        // would access an invalid address.
        if (!name || IS_INTRESOURCE(name)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return LoadFromFile(name, type, cx, cy, fuLoad);
    }
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!hInst) {
        // The system's own pictures: of them the layer has the cursors.
        if (type == IMAGE_CURSOR && IS_INTRESOURCE(name))
            return LoadCursorW(nullptr, name);
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return LoadResourcePicture(hInst, name, type, cx, cy, fuLoad);
}

HCURSOR LoadCursorFromFileW(LPCWSTR lpFileName)
{
    // With both sizes 0 and no LR_DEFAULTSIZE, the cursor keeps the size it has in the file.
    return static_cast<HCURSOR>(LoadImageW(nullptr, lpFileName, IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
}

// --- icons and cursors -----------------------------------------------------------------------------

HICON CreateIconIndirect(PICONINFO ii)
{
    // The mask is required in both forms: with a colour bitmap it marks the transparent pixels,
    // and alone it holds the whole picture. The bitmaps are only read, so the caller still owns
    // them and may delete them afterwards.
    if (!ii || !ii->hbmMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const QImage* mask = BitmapPixels(ii->hbmMask);
    const QImage* color = ii->hbmColor ? BitmapPixels(ii->hbmColor) : nullptr;
    // A colour handle that was given but can't be found is an error; falling through would treat
    // the mask as a monochrome icon.
    if (!mask || (ii->hbmColor && !color)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    int w = mask->width();
    // Without a colour bitmap the mask is two pictures stacked, AND above XOR, so a 32 x 64 mask
    // makes a 32 x 32 icon.
    int h = color ? mask->height() : mask->height() / 2;
    // Bitmaps of different sizes are cut to the part they share, which keeps the reads below
    // inside both. A 32 x 32 mask with a 48 x 16 colour bitmap makes a 32 x 16 icon.
    if (color && (color->width() != w || color->height() < h))
        h = std::min(h, color->height()), w = std::min(w, color->width());
    if (w <= 0 || h <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto icon = std::make_shared<Icon>();
    icon->isIcon = ii->fIcon != FALSE;
    icon->pixels = QImage(w, h, QImage::Format_ARGB32);
    // One pixel that isn't opaque makes the colour bitmap's own alpha count for the whole icon,
    // and the mask is then ignored.
    bool alpha = color && HasPartialAlpha(*color);
    icon->bitsPixel = color ? 32 : 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A white mask pixel means that the screen shows through.
            bool andBit = qRed(mask->pixel(x, y)) != 0;
            QRgb out;
            // Without alpha, a masked pixel becomes 0, fully transparent, and any other pixel is
            // made opaque.
            if (color) {
                QRgb c = color->pixel(x, y);
                out = alpha ? c : andBit ? 0 : (c | 0xFF000000u);
            } else {
                // The XOR half starts h rows further down. Where AND is black, its pixel is the
                // picture: XOR black gives opaque black and XOR white gives opaque white.
                QRgb x2 = mask->pixel(x, y + h) | 0xFF000000u;
                // AND white with XOR white would invert the screen: shown as transparent.
                out = andBit ? 0 : x2;
            }
            icon->pixels.setPixel(x, y, out);
        }
    // The caller's hot spot is used only for a cursor; an icon gets its centre.
    icon->hotSpot = icon->isIcon ? QPoint(w / 2, h / 2) : QPoint(int(ii->xHotspot), int(ii->yHotspot));
    return AddIcon(icon);
}

BOOL DestroyIcon(HICON hIcon)
{
    uint32_t id = IconId(hIcon);
    // A shared icon stays in the table and the call still succeeds, so callers can destroy each
    // handle they hold without knowing which are shared.
    if (auto icon = id ? Icons().Get(id) : nullptr; icon && icon->shared)
        return TRUE;
    // The id is tested first because 0 stands for a handle that isn't in the icon range, such as
    // null or a system cursor.
    if (!id || !Icons().Remove(id)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DestroyCursor(HCURSOR hCursor)
{
    return DestroyIcon(hCursor);
}

HICON CopyIcon(HICON hIcon)
{
    auto icon = FindIcon(hIcon);
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The copy is an entry of its own with a handle of its own, so removing the original leaves it
    // usable. QImage shares the pixels until one side writes to them.
    return AddIcon(std::make_shared<Icon>(*icon));
}

BOOL GetIconInfo(HICON hIcon, PICONINFO ii)
{
    auto icon = FindIcon(hIcon);
    if (!icon || !ii) {
        // A missing icon is reported first, even when `ii` is null as well.
        SetLastError(icon ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const QImage& px = icon->pixels;
    // Only pixels with alpha 0 are set to white in the mask. A faint pixel of alpha 1 already
    // counts as part of the picture and is left as CreateBitmap made it.
    HBITMAP mask = CreateBitmap(px.width(), px.height(), 1, 1, nullptr);
    if (auto m = vl::mfc::gdi::Find<vl::mfc::gdi::Bitmap>(mask))
        for (int y = 0; y < px.height(); ++y)
            for (int x = 0; x < px.width(); ++x)
                if (qAlpha(px.pixel(x, y)) == 0)
                    m->image.setPixel(x, y, qRgb(255, 255, 255));
    ii->fIcon = icon->isIcon ? TRUE : FALSE;
    ii->xHotspot = DWORD(icon->hotSpot.x());
    ii->yHotspot = DWORD(icon->hotSpot.y());
    // Both bitmaps are new for each call and, as in Win32, the caller has to delete them.
    ii->hbmMask = mask;
    // Alpha survives only in a 32-bit icon that uses it. Otherwise the colour bitmap is made
    // opaque, so a pixel stored as 0 comes out black and its transparency is found in the mask
    // alone.
    ii->hbmColor = NewBitmap(px, HasPartialAlpha(px) && icon->bitsPixel == 32);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon)
{
    // Sizes of 0 without DI_DEFAULTSIZE make DrawIconEx use the picture's own size, so nothing is
    // scaled.
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL);
}

// DrawState measures and draws its image here, where icons are known; GDI paints the
// disabled, mono and union looks.
BOOL DrawStateW(HDC hdc, HBRUSH hbrFore, DRAWSTATEPROC proc, LPARAM lData, WPARAM wData, int x, int y, int cx,
                int cy, UINT flags)
{
    auto dc = vl::mfc::gdi::FindDc(hdc);
    if (!dc)
        return FALSE;
    // The low four bits say what lData and wData hold; the other bits choose the look and are
    // passed on to DrawStateLook.
    UINT kind = flags & 0x000F;
    std::wstring text;
    if (kind == DST_TEXT || kind == DST_PREFIXTEXT) {
        auto* str = reinterpret_cast<LPCWSTR>(lData);
        if (!str)
            return FALSE;
        // A length of 0 means that the text ends at its null character. With a length of 3,
        // "Hello" is cut to "Hel".
        text.assign(str, wData ? size_t(wData) : std::wcslen(str));
        // Measured only if a dimension is missing, and only the missing one is replaced.
        if (cx == 0 || cy == 0) {
            SIZE sz{};
            GetTextExtentPoint32W(hdc, text.c_str(), int(text.size()), &sz);
            cx = cx ? cx : sz.cx;
            cy = cy ? cy : sz.cy;
        }
    } else if (kind == DST_BITMAP) {
        BITMAP bm;
        // This also serves as the check of the handle: if it names no object, nothing is drawn.
        if (!GetObjectW(reinterpret_cast<HGDIOBJ>(lData), sizeof(bm), &bm))
            return FALSE;
        cx = cx ? cx : bm.bmWidth;
        cy = cy ? cy : bm.bmHeight;
    } else if (kind == DST_ICON) {
        auto icon = vl::mfc::image::FindIcon(reinterpret_cast<HICON>(lData));
        if (!icon)
            return FALSE;
        cx = cx ? cx : icon->pixels.width();
        cy = cy ? cy : icon->pixels.height();
    } else if (kind != DST_COMPLEX) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // An empty area is a success with nothing drawn. DST_COMPLEX isn't measured above, so its
    // caller must pass both sizes for the callback to be run at all.
    if (cx <= 0 || cy <= 0)
        return TRUE;
    // The image drawn at (0, 0) of a DC: the caller's own for plain drawing, a scratch
    // bitmap for the disabled and mono looks.
    auto render = [&](HDC target, int ox, int oy, COLORREF textColour) -> BOOL {
        switch (kind) {
        case DST_TEXT:
        case DST_PREFIXTEXT: {
            RECT rc{ox, oy, ox + cx, oy + cy};
            // The background mode and text colour are put back afterwards, since the target can be
            // the caller's own DC.
            int mode = SetBkMode(target, TRANSPARENT);
            COLORREF old = SetTextColor(target, textColour);
            // Plain text shows "&File" as written, while DST_PREFIXTEXT drops the ampersand and
            // underlines the F.
            DrawTextW(target, text.c_str(), int(text.size()), &rc,
                      DT_LEFT | DT_TOP | DT_SINGLELINE | (kind == DST_TEXT ? DT_NOPREFIX : 0u));
            SetTextColor(target, old);
            SetBkMode(target, mode);
            return TRUE;
        }
        case DST_ICON:
            return DrawIconEx(target, ox, oy, reinterpret_cast<HICON>(lData), cx, cy, 0, nullptr, DI_NORMAL);
        case DST_BITMAP: {
            HDC mem = CreateCompatibleDC(target);
            HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(lData));
            BOOL ok = BitBlt(target, ox, oy, cx, cy, mem, 0, 0, SRCCOPY);
            // The caller's bitmap is taken out of the scratch DC before that DC is deleted, so it
            // can be selected elsewhere afterwards.
            SelectObject(mem, old);
            DeleteDC(mem);
            return ok;
        }
        default: {
            if (!proc)
                return FALSE;
            POINT org;
            // The callback draws at (0, 0), so the origin is moved to the target position for the
            // call. The old origin is saved in `org` and restored whatever the callback returns.
            OffsetViewportOrgEx(target, ox, oy, &org);
            BOOL ok = proc(target, lData, wData, cx, cy);
            SetViewportOrgEx(target, org.x, org.y, nullptr);
            return ok;
        }
        }
    };
    // `render` captures this function's locals by reference, so it may only be called before
    // DrawStateLook returns.
    return vl::mfc::gdi::DrawStateLook(hdc, hbrFore, x, y, cx, cy, flags, render);
}

// CDC's DrawState and icon calls draw pictures, so they live with them.
BOOL CDC::DrawState(CPoint pt, CSize size, HBITMAP hBitmap, UINT nFlags, HBRUSH hBrush)
{
    // The kind is added with OR, so nFlags must carry only look flags. A leftover DST_ICON, 3,
    // with DST_BITMAP, 4, would make 7, which DrawStateW refuses as not supported.
    return ::DrawStateW(m_hDC, hBrush, nullptr, reinterpret_cast<LPARAM>(hBitmap), 0, pt.x, pt.y, size.cx, size.cy,
                        nFlags | DST_BITMAP);
}

BOOL CDC::DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, HBRUSH hBrush)
{
    return ::DrawStateW(m_hDC, hBrush, nullptr, reinterpret_cast<LPARAM>(hIcon), 0, pt.x, pt.y, size.cx, size.cy,
                        nFlags | DST_ICON);
}

BOOL CDC::DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, CBrush* pBrush)
{
    return DrawState(pt, size, hIcon, nFlags, (pBrush ? HBRUSH(*pBrush) : nullptr));
}

BOOL CDC::DrawState(CPoint pt, CSize size, CBitmap* pBitmap, UINT nFlags, CBrush* pBrush)
{
    return DrawState(pt, size, pBitmap ? static_cast<HBITMAP>(pBitmap->m_hObject) : nullptr, nFlags,
                     (pBrush ? HBRUSH(*pBrush) : nullptr));
}

BOOL CDC::DrawState(CPoint pt, CSize size, LPCWSTR lpszText, UINT nFlags, BOOL bPrefixText, int nTextLen,
                    CBrush* pBrush)
{
    // nTextLen travels as wData, so 0 means text that ends at its null character. bPrefixText
    // decides whether an ampersand marks a shortcut letter.
    return ::DrawStateW(m_hDC, (pBrush ? HBRUSH(*pBrush) : nullptr), nullptr, reinterpret_cast<LPARAM>(lpszText), WPARAM(nTextLen),
                        pt.x, pt.y, size.cx, size.cy, nFlags | (bPrefixText ? DST_PREFIXTEXT : DST_TEXT));
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

BOOL CDC::DrawIcon(POINT point, HICON hIcon)
{
    return ::DrawIcon(m_hDC, point.x, point.y, hIcon);
}

// The animation step is ignored, so one picture is drawn for any cursor. The flags choose between
// mask, image or both, each drawn through DrawPixels with its own blend.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH hbrFlickerFreeDraw, UINT flags)
{
    auto icon = FindIcon(hIcon);
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const QImage& px = icon->pixels;
    // A size of 0 means the system size with DI_DEFAULTSIZE and the picture's own size without it;
    // each dimension is decided separately.
    if (!cx)
        cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(icon->isIcon ? SM_CXICON : SM_CXCURSOR) : px.width();
    if (!cy)
        cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(icon->isIcon ? SM_CYICON : kSmCyCursor) : px.height();
    QRect to(x, y, cx, cy);
    // The background is filled straight into the DC before the icon, so it shows through the
    // transparent pixels.
    if (hbrFlickerFreeDraw) {
        RECT r{x, y, x + cx, y + cy};
        FillRect(hdc, &r, hbrFlickerFreeDraw);
    }
    // Smoothing is used only when the size changes; at its own size the picture is copied pixel
    // for pixel.
    bool smooth = cx != px.width() || cy != px.height();
    if ((flags & DI_NORMAL) == DI_MASK) {
        // The mask is rebuilt from alpha: white where the icon is fully transparent, black
        // elsewhere. ANDed with the screen, it cuts a black shape and leaves the rest.
        QImage m(px.size(), QImage::Format_RGB32);
        for (int yy = 0; yy < px.height(); ++yy)
            for (int xx = 0; xx < px.width(); ++xx)
                m.setPixel(xx, yy, qAlpha(px.pixel(xx, yy)) == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        // Not smoothed even when scaled, because grey edge pixels ANDed bit by bit with the screen
        // would give false colours.
        return DrawPixels(hdc, to, m, m.rect(), Blend::And, false) ? TRUE : FALSE;
    }
    // The image alone ignores transparency: pixels stored as 0 are drawn as opaque black.
    if ((flags & DI_NORMAL) == DI_IMAGE)
        return DrawPixels(hdc, to, px, px.rect(), Blend::Copy, smooth) ? TRUE : FALSE;
    // DI_NORMAL comes here, and so do flags with neither the mask nor the image bit set.
    return DrawPixels(hdc, to, px, px.rect(), Blend::Over, smooth) ? TRUE : FALSE;
}
