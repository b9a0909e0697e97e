// GDI objects, device contexts and the drawing calls, on QImage surfaces.

#include "mfc/gdi_object.h"

#include "mfc/core.h"
#include "win/handle_table.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vl::mfc::gdi {

namespace {

// GDI handles live above the window handles' first values and away from small integers
// (class brushes are system colour indexes + 1).
HandleTable<Object>& Objects()
{
    // The table is allocated once and never freed, so handles stay usable even while other static
    // objects are being destroyed at exit. Its argument is the same bound that IdOf tests, so the
    // two must change together.
    static auto* table = new HandleTable<Object>(0x00100000);
    return *table;
}

// The 32-bit id is widened through uintptr_t, so the upper half of a 64-bit handle is zero, which
// is what IdOf expects on the way back.
HGDIOBJ HandleOf(uint32_t id)
{
    return reinterpret_cast<HGDIOBJ>(uintptr_t(id));
}

// Returns 0 for anything outside the id range, including null and small integers such as a system
// colour index + 1. Find then answers null without asking the table.
uint32_t IdOf(HGDIOBJ h)
{
    auto v = reinterpret_cast<uintptr_t>(h);
    return v >= 0x00100000 && v <= 0xFFFFFFFFu ? uint32_t(v) : 0;
}

// Indexed by the nIndex of GetSysColor. The length of this array also sizes the table of system
// brushes and sets the range of small values BrushOf accepts, so adding a colour widens all three.
constexpr std::array<COLORREF, 31> kSysColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240)};

// The mark is set before the object gets its handle. DeleteObject reports success for a marked
// object but leaves it in the table, so callers may delete shared handles without harming other
// users.
template <typename T>
HGDIOBJ MakeStock(std::shared_ptr<T> o)
{
    o->stock = true;
    return Add(o);
}

std::shared_ptr<Brush> SolidBrush(COLORREF c)
{
    auto b = std::make_shared<Brush>();
    b->type = OBJ_BRUSH;
    b->color = c;
    return b;
}

// A width of 0 or less becomes 1, so drawing code can use the width as a pixel count without
// testing it.
std::shared_ptr<Pen> MakePen(int style, int width, COLORREF c)
{
    auto p = std::make_shared<Pen>();
    p->type = OBJ_PEN;
    p->style = style;
    p->width = std::max(width, 1);
    p->color = c;
    return p;
}

std::shared_ptr<Font> MakeFont(const LOGFONTW& lf)
{
    auto f = std::make_shared<Font>();
    f->type = OBJ_FONT;
    f->lf = lf;
    return f;
}

// The negative height asks for an em of 12 pixels, not a cell of 12 pixels.
LOGFONTW GuiFont()
{
    LOGFONTW lf;
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    std::wcscpy(lf.lfFaceName, L"宋体");
    return lf;
}

// Slots of objects that the constructor does not fill stay null, and GetStockObject returns that
// null for them.
struct Stock {
    std::array<HGDIOBJ, 20> objects{};
    std::array<HBRUSH, kSysColors.size()> sysBrushes{};
    // This runs inside the first call of TheStock, so it must not call GetStockObject or
    // GetSysColorBrush: they would re-enter the static that is still being initialised. MakeStock
    // is fine here because it only touches the handle table.
    Stock()
    {
        objects[WHITE_BRUSH] = MakeStock(SolidBrush(RGB(255, 255, 255)));
        objects[LTGRAY_BRUSH] = MakeStock(SolidBrush(RGB(192, 192, 192)));
        objects[GRAY_BRUSH] = MakeStock(SolidBrush(RGB(128, 128, 128)));
        objects[DKGRAY_BRUSH] = MakeStock(SolidBrush(RGB(64, 64, 64)));
        objects[BLACK_BRUSH] = MakeStock(SolidBrush(RGB(0, 0, 0)));
        // The colour of this brush means nothing; drawing code has to test the null flag before it
        // uses the colour.
        auto null = SolidBrush(0);
        null->null = true;
        objects[NULL_BRUSH] = MakeStock(null);
        objects[WHITE_PEN] = MakeStock(MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
        objects[BLACK_PEN] = MakeStock(MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
        objects[NULL_PEN] = MakeStock(MakePen(PS_NULL, 1, 0));
        objects[DC_BRUSH] = MakeStock(SolidBrush(RGB(255, 255, 255)));
        objects[DC_PEN] = MakeStock(MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
        // One font object serves all seven stock font indexes, so asking for any of them gives the
        // same handle and a fixed-pitch index gives no separate face.
        HGDIOBJ gui = MakeStock(MakeFont(GuiFont()));
        for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                      SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
            objects[size_t(i)] = gui;
        for (size_t i = 0; i < kSysColors.size(); ++i)
            sysBrushes[i] = static_cast<HBRUSH>(MakeStock(SolidBrush(kSysColors[i])));
    }
};

Stock& TheStock()
{
    static auto* stock = new Stock();
    return *stock;
}

// The target must be set before this call because the object type is derived from it. The DC
// stores plain handles and takes no share in the pen, brush or font.
void Init(Dc& dc)
{
    dc.type = dc.target == Dc::Target::Memory ? OBJ_MEMDC : OBJ_DC;
    dc.s.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc.s.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc.s.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// The DC's own clip is kept in surface pixels, like the surface clip, so the two can be
// intersected without conversion. With no clip selected the surface clip alone applies.
QRegion ClipFor(const Dc& dc, const Surface& s)
{
    QRegion r = s.clip;
    if (dc.s.clip)
        r &= *dc.s.clip;
    return r;
}

} // namespace

// An id of 0 from the table means that no handle was made, and it is passed on as a null handle.
HGDIOBJ Add(std::shared_ptr<Object> object)
{
    uint32_t id = Objects().Add(std::move(object));
    return id ? HandleOf(id) : nullptr;
}

std::shared_ptr<Object> Find(HGDIOBJ h)
{
    uint32_t id = IdOf(h);
    return id ? Objects().Get(id) : nullptr;
}

// Sets the last error on a bad handle, so entry points that go through here need not do it. FreeDc
// uses Find instead and stays silent.
std::shared_ptr<Dc> FindDc(HDC hdc)
{
    auto dc = Find<Dc>(hdc);
    if (!dc)
        SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// Accepts the Windows convention of a colour index + 1 in place of a brush handle: the value 6
// becomes GetSysColorBrush(5), the white entry of the table. Real handles start far above this
// range, so the two cannot be confused.
std::shared_ptr<Brush> BrushOf(HBRUSH h)
{
    auto v = reinterpret_cast<uintptr_t>(h);
    if (v >= 1 && v <= kSysColors.size())
        return Find<Brush>(GetSysColorBrush(int(v - 1)));
    return Find<Brush>(h);
}

// A pen can be deleted while it is still selected, since DeleteObject does not check for that. The
// DC then holds a dead handle and drawing falls back to the black pen; CurrentBrush and
// CurrentFont do the same with their defaults.
std::shared_ptr<Pen> CurrentPen(const Dc& dc)
{
    auto p = Find<Pen>(dc.s.pen);
    return p ? p : Find<Pen>(GetStockObject(BLACK_PEN));
}

std::shared_ptr<Brush> CurrentBrush(const Dc& dc)
{
    auto b = Find<Brush>(dc.s.brush);
    return b ? b : Find<Brush>(GetStockObject(WHITE_BRUSH));
}

std::shared_ptr<Font> CurrentFont(const Dc& dc)
{
    auto f = Find<Font>(dc.s.font);
    return f ? f : Find<Font>(GetStockObject(SYSTEM_FONT));
}

// COLORREF keeps red in the low byte while QRgb keeps blue there, so the channels are moved one by
// one. RGB(255, 0, 0) is 0x000000FF, which would read as blue if it were used as a QRgb directly.
QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromQRgb(QRgb rgb)
{
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// Finds the pixels a DC draws on, the offset of its logical origin and the area it may touch. It
// returns false when there is nothing to draw on, such as a window without a surface. It is called
// afresh for each operation because the selected bitmap or the window's surface can change between
// calls.
bool Resolve(const Dc& dc, Surface& out)
{
    if (dc.target == Dc::Target::Memory) {
        auto bmp = Find<Bitmap>(dc.bitmap);
        if (!bmp || bmp->image.isNull())
            return false;
        // This is a raw pointer into the bitmap object, which the handle table keeps alive once
        // the local reference ends. Use the Surface within the current call and do not store it.
        out.image = &bmp->image;
        out.origin = QPoint(0, 0);
        out.clip = QRegion(bmp->image.rect());
        return true;
    }
    auto w = vl::mfc::core::Peek(dc.hwnd);
    if (!w || w->surface.isNull())
        return false;
    out.image = &w->surface;
    // Setting the window here is what makes Touched update the host; the memory branch leaves it
    // alone because a bitmap has nothing on screen to refresh.
    out.hwnd = dc.hwnd;
    if (dc.target == Dc::Target::Window) {
        out.origin = QPoint(0, 0);
        out.clip = QRegion(w->surface.rect());
    } else {
        // Client DCs draw on the same surface as the whole window, shifted by the client area's
        // position and clipped to it, so they cannot paint over the frame.
        out.origin = QPoint(w->client.left, w->client.top);
        QRect client(out.origin, QSize(w->ClientWidth(), w->ClientHeight()));
        out.clip = QRegion(client & w->surface.rect());
        // The paint region is in client coordinates and the clip in surface pixels, hence the
        // shift before they are intersected.
        if (dc.paint)
            out.clip &= dc.paintRegion.translated(out.origin);
    }
    return true;
}

// Logical to surface pixels: subtract the window origin, then add the viewport origin and the
// surface origin. With x = 15, a window origin of 10, a viewport origin of 3 and a client area
// starting at 8, the result is 15 - 10 + 3 + 8 = 16. There is no scaling.
QPoint ToDevice(const Dc& dc, const Surface& s, int x, int y)
{
    return QPoint(x - dc.s.windowOrg.x + dc.s.viewportOrg.x + s.origin.x(),
                  y - dc.s.windowOrg.y + dc.s.viewportOrg.y + s.origin.y());
}

// Only the corner is moved; the size is taken over unchanged. A RECT with right less than left
// therefore gives a negative width, which callers avoid by swapping, normalising or rejecting
// empty rectangles first.
QRect ToDevice(const Dc& dc, const Surface& s, const RECT& r)
{
    QPoint tl = ToDevice(dc, s, r.left, r.top);
    return QRect(tl, QSize(r.right - r.left, r.bottom - r.top));
}

// Drawing functions call this after their Painter has gone out of scope, so painting on the image
// has ended before the host is told which pixels changed.
void Touched(const Surface& s, const QRect& deviceRect)
{
    if (!s.hwnd)
        return;
    if (auto w = vl::mfc::core::Peek(s.hwnd))
        vl::mfc::core::UpdateHost(w, deviceRect);
}

// The clip is set in surface pixels and no transform is installed, so everything drawn through
// this painter must already have passed through ToDevice. Antialiasing is off to keep edges on
// whole pixels.
Painter::Painter(const Dc& dc, const Surface& s) : m_p(s.image)
{
    m_p.setClipRegion(ClipFor(dc, s));
    m_p.setRenderHint(QPainter::Antialiasing, false);
}

HDC NewWindowDc(HWND hwnd, Dc::Target target, bool paint, const QRegion& paintRegion)
{
    auto dc = std::make_shared<Dc>();
    dc->target = target;
    dc->hwnd = hwnd;
    dc->paint = paint;
    dc->paintRegion = paintRegion;
    Init(*dc);
    // A font set on the window replaces the default from Init, so this has to come after it.
    if (auto w = vl::mfc::core::Peek(hwnd); w && w->font)
        dc->s.font = w->font;
    return static_cast<HDC>(Add(dc));
}

// Clears the mark on the selected bitmap so that it can be selected elsewhere or deleted; a bitmap
// of the caller's own survives the DC.
void FreeDc(HDC hdc)
{
    auto dc = Find<Dc>(hdc);
    if (!dc)
        return;
    if (auto bmp = Find<Bitmap>(dc->bitmap); bmp && bmp->selectedInto == hdc)
        bmp->selectedInto = nullptr;
    // The initial bitmap is marked as stock, so DeleteObject would leave it in place. It is
    // removed from the table directly, or each memory DC would leave one behind.
    if (dc->initialBitmap)
        Objects().Remove(IdOf(dc->initialBitmap));
    Objects().Remove(IdOf(hdc));
}

} // namespace vl::mfc::gdi

using namespace vl::mfc::gdi;

// --- colours and stock objects -------------------------------------------------------------------------

DWORD GetSysColor(int nIndex)
{
    return nIndex >= 0 && size_t(nIndex) < kSysColors.size() ? kSysColors[size_t(nIndex)] : 0;
}

// The brushes are shared and made once, so repeated calls with the same index return the same
// handle. An index out of range gives null.
HBRUSH GetSysColorBrush(int nIndex)
{
    if (nIndex < 0 || size_t(nIndex) >= kSysColors.size())
        return nullptr;
    return TheStock().sysBrushes[size_t(nIndex)];
}

HGDIOBJ GetStockObject(int i)
{
    if (i < 0 || size_t(i) >= TheStock().objects.size())
        return nullptr;
    return TheStock().objects[size_t(i)];
}

// --- objects ----------------------------------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color)
{
    return static_cast<HBRUSH>(Add(SolidBrush(color)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // No new object is made for a null brush; the shared stock one is returned, and deleting it
    // has no effect.
    if (lb->lbStyle == BS_NULL)
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    if (lb->lbStyle != BS_SOLID) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return CreateSolidBrush(lb->lbColor);
}

// The range test relies on the pen styles being consecutive numbers from PS_SOLID to
// PS_INSIDEFRAME.
HPEN CreatePen(int iStyle, int cWidth, COLORREF color)
{
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(Add(MakePen(iStyle, cWidth, color)));
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf)
{
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Works on a copy so that the last character of the face name can be forced to zero without
    // writing to the caller's structure. Names that fill the whole array are cut by one character.
    LOGFONTW lf = *lplf;
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Add(MakeFont(lf)));
}

HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                  DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName)
{
    LOGFONTW lf;
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    lf.lfItalic = BYTE(bItalic);
    lf.lfUnderline = BYTE(bUnderline);
    lf.lfStrikeOut = BYTE(bStrikeOut);
    lf.lfCharSet = BYTE(iCharSet);
    lf.lfOutPrecision = BYTE(iOutPrecision);
    lf.lfClipPrecision = BYTE(iClipPrecision);
    lf.lfQuality = BYTE(iQuality);
    lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
    // Copies at most LF_FACESIZE - 1 characters, and wcsncpy adds no terminator when the name is
    // that long. CreateFontIndirectW writes the final zero.
    if (pszFaceName)
        std::wcsncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy)
{
    // The product is taken in 64 bits because two valid ints can overflow 32. The limit is 2^28
    // pixels, which is 1 GiB at four bytes a pixel.
    if (cx < 0 || cy < 0 || qint64(cx) * cy > (qint64(1) << 28)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<Bitmap>();
    b->type = OBJ_BITMAP;
    b->image = QImage(std::max(cx, 1), std::max(cy, 1), QImage::Format_RGB32);
    b->image.fill(Qt::black);
    // A zero width or height yields a 1 x 1 bitmap that reports one bit per pixel, whatever the
    // other dimension was: 0 x 50 also ends up as 1 x 1.
    if (cx == 0 || cy == 0)
        b->image = QImage(1, 1, QImage::Format_RGB32), b->image.fill(Qt::black), b->bitsPixel = 1;
    return static_cast<HBITMAP>(Add(b));
}

// Monochrome bitmaps are held as 32-bit images too, with black for 0 and white for 1; bitsPixel
// only records the depth that GetObjectW reports. This lets all raster operations work on one
// pixel format.
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bits, const void* lpBits)
{
    if (w <= 0 || h <= 0 || planes != 1 || (bits != 1 && bits != 32) || qint64(w) * h > (qint64(1) << 28)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<Bitmap>();
    b->type = OBJ_BITMAP;
    b->bitsPixel = int(bits);
    b->image = QImage(w, h, QImage::Format_RGB32);
    b->image.fill(Qt::black);
    if (lpBits) {
        auto* src = static_cast<const uchar*>(lpBits);
        if (bits == 32) {
            for (int y = 0; y < h; ++y)
                std::memcpy(b->image.scanLine(y), src + size_t(y) * size_t(w) * 4, size_t(w) * 4);
        } else {
            // Monochrome rows are padded to 16 bits: a width of 16 takes 2 bytes and 17 takes (17
            // + 15) / 16 * 2 = 4. The leftmost pixel is the highest bit, so x = 10 is read from
            // byte 1 with the mask 0x80 >> 2 = 0x20.
            size_t stride = size_t((w + 15) / 16) * 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (src[size_t(y) * stride + size_t(x / 8)] & (0x80 >> (x % 8)))
                        b->image.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    return static_cast<HBITMAP>(Add(b));
}

// Returns the handle that was selected before, which callers keep to put back later. A colour
// index + 1, which FillRect accepts as a brush, is rejected here because Find knows real handles
// only.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    auto dc = FindDc(hdc);
    auto o = Find(h);
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    switch (o->type) {
    case OBJ_PEN:
        return std::exchange(dc->s.pen, static_cast<HPEN>(h));
    case OBJ_BRUSH:
        return std::exchange(dc->s.brush, static_cast<HBRUSH>(h));
    case OBJ_FONT:
        return std::exchange(dc->s.font, static_cast<HFONT>(h));
    case OBJ_BITMAP: {
        if (dc->target != Dc::Target::Memory)
            return nullptr;
        auto bmp = std::static_pointer_cast<Bitmap>(o);
        if (bmp->selectedInto && bmp->selectedInto != hdc)
            return nullptr;  // one DC at a time, as on Windows
        HBITMAP old = dc->bitmap;
        // The old bitmap is released before the new one is marked. When the same bitmap is
        // selected again, the reverse order would leave it selected but unmarked, and DeleteObject
        // would then remove it from under the DC.
        if (auto ob = Find<Bitmap>(old))
            ob->selectedInto = nullptr;
        bmp->selectedInto = hdc;
        dc->bitmap = static_cast<HBITMAP>(h);
        return old;
    }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ h)
{
    auto o = Find(h);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (o->stock)
        return TRUE;
    // Device contexts have to go through FreeDc, which also releases the selected bitmap and
    // removes the initial one.
    if (o->type == OBJ_DC || o->type == OBJ_MEMDC)
        return FALSE;
    // The owning DC is looked up as well, so a mark left by a DC that no longer exists does not
    // block deletion.
    if (auto b = std::dynamic_pointer_cast<Bitmap>(o); b && b->selectedInto && Find<Dc>(b->selectedInto))
        return FALSE;
    Objects().Remove(IdOf(h));
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ h)
{
    auto o = Find(h);
    return o ? o->type : 0;
}

int GetObjectW(HGDIOBJ h, int c, LPVOID pv)
{
    auto o = Find(h);
    if (!o)
        return 0;
    // A null buffer asks for the size, a buffer smaller than the structure gets nothing and
    // returns 0, and a larger one is filled only up to the structure's size.
    auto copy = [&](const auto& value) -> int {
        int size = int(sizeof(value));
        if (!pv)
            return size;
        if (c < size)
            return 0;
        std::memcpy(pv, &value, size_t(size));
        return size;
    };
    switch (o->type) {
    case OBJ_BITMAP: {
        auto b = std::static_pointer_cast<Bitmap>(o);
        BITMAP bm;
        bm.bmWidth = b->image.width();
        bm.bmHeight = b->image.height();
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(b->bitsPixel);
        // Reports the Windows row size rather than that of the QImage behind it: a width of 17
        // gives 4 bytes for a monochrome bitmap and 68 for a 32-bit one.
        bm.bmWidthBytes = b->bitsPixel == 1 ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
        return copy(bm);
    }
    // Gives back the LOGFONT as it was requested, not the face the font resolved to; GetTextFaceW
    // answers that.
    case OBJ_FONT:
        return copy(std::static_pointer_cast<Font>(o)->lf);
    case OBJ_PEN: {
        auto p = std::static_pointer_cast<Pen>(o);
        LOGPEN lp;
        lp.lopnStyle = UINT(p->style);
        lp.lopnWidth = POINT{p->width, 0};
        lp.lopnColor = p->color;
        return copy(lp);
    }
    case OBJ_BRUSH: {
        auto b = std::static_pointer_cast<Brush>(o);
        LOGBRUSH lb;
        lb.lbStyle = b->null ? BS_NULL : BS_SOLID;
        lb.lbColor = b->color;
        return copy(lb);
    }
    }
    return 0;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return dc->s.pen;
    case OBJ_BRUSH:
        return dc->s.brush;
    case OBJ_FONT:
        return dc->s.font;
    case OBJ_BITMAP:
        return dc->bitmap;
    }
    return nullptr;
}

// --- device contexts ----------------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC)
{
    auto dc = std::make_shared<Dc>();
    dc->target = Dc::Target::Memory;
    Init(*dc);
    HDC h = static_cast<HDC>(Add(dc));
    // Every memory DC starts with a 1 x 1 monochrome bitmap of its own.
    HBITMAP initial = CreateBitmap(1, 1, 1, 1, nullptr);
    if (auto b = Find<Bitmap>(initial)) {
        // The stock mark keeps the bitmap alive through DeleteObject, so a caller that saved it
        // from SelectObject can always select it again before deleting the DC.
        b->stock = true;
        b->selectedInto = h;
        dc->bitmap = initial;
        dc->initialBitmap = initial;
    }
    return h;
}

BOOL DeleteDC(HDC hdc)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    FreeDc(hdc);
    return TRUE;
}

// Copies the whole drawing state, including clip, origins and current position. The selected
// bitmap lies outside that state and is not saved. The result is a level counted from 1, as 0
// means failure.
int SaveDC(HDC hdc)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->s);
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int n)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    int count = int(dc->saved.size());
    // A negative n counts back from the newest level and a positive one names a level. With three
    // saved, -1 gives index 2 and 1 gives index 0.
    int index = n < 0 ? count + n : n - 1;
    if (index < 0 || index >= count)
        return FALSE;
    dc->s = dc->saved[size_t(index)];
    // Drops the restored level and those saved after it, so a level can be restored only once.
    dc->saved.resize(size_t(index));
    return TRUE;
}

namespace {

// One attribute of a DC's state: set (returning the old value) or read, `failed` on a
// bad handle.
template <typename T>
T ExchangeAttribute(HDC hdc, T DcState::*field, T value, T failed)
{
    auto dc = FindDc(hdc);
    return dc ? std::exchange(dc->s.*field, value) : failed;
}

template <typename T>
T ReadAttribute(HDC hdc, T DcState::*field, T failed)
{
    auto dc = FindDc(hdc);
    return dc ? dc->s.*field : failed;
}

} // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    return ExchangeAttribute(hdc, &DcState::text, color, CLR_INVALID);
}

COLORREF GetTextColor(HDC hdc)
{
    return ReadAttribute(hdc, &DcState::text, CLR_INVALID);
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    return ExchangeAttribute(hdc, &DcState::bk, color, CLR_INVALID);
}

COLORREF GetBkColor(HDC hdc)
{
    return ReadAttribute(hdc, &DcState::bk, CLR_INVALID);
}

int SetBkMode(HDC hdc, int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return ExchangeAttribute(hdc, &DcState::bkMode, mode, 0);
}

int GetBkMode(HDC hdc)
{
    return ReadAttribute(hdc, &DcState::bkMode, 0);
}

// Failure is all bits set because 0 is a valid alignment, left and top.
UINT SetTextAlign(HDC hdc, UINT align)
{
    return ExchangeAttribute(hdc, &DcState::align, align, 0xFFFFFFFFu);
}

UINT GetTextAlign(HDC hdc)
{
    return ReadAttribute(hdc, &DcState::align, 0xFFFFFFFFu);
}

namespace {

// Both origins share this code, with the member pointer choosing one. The old value is copied out
// before the change. An offset adds to the current origin: (10, 10) moved by (5, -3) becomes (15,
// 7).
BOOL SetOrigin(HDC hdc, POINT DcState::*field, int x, int y, bool offset, LPPOINT old)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    POINT& p = dc->s.*field;
    if (old)
        *old = p;
    p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}

BOOL GetOrigin(HDC hdc, POINT DcState::*field, LPPOINT out)
{
    auto dc = FindDc(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->s.*field;
    return TRUE;
}

} // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return SetOrigin(hdc, &DcState::viewportOrg, x, y, false, old);
}

BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return SetOrigin(hdc, &DcState::viewportOrg, x, y, true, old);
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT p)
{
    return GetOrigin(hdc, &DcState::viewportOrg, p);
}

// The window origin is subtracted in ToDevice while the viewport origin is added, so the two move
// drawing in opposite directions. With a window origin of (100, 0), logical x = 100 lands where 0
// did before.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return SetOrigin(hdc, &DcState::windowOrg, x, y, false, old);
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT p)
{
    return GetOrigin(hdc, &DcState::windowOrg, p);
}

namespace {

int RegionKind(const QRegion& r)
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int ChangeClip(HDC hdc, int left, int top, int right, int bottom, bool exclude)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return ERROR;
    QRect r = ToDevice(*dc, s, RECT{left, top, right, bottom});
    // The first change starts from the surface's current clip. The result is stored in surface
    // pixels, so later changes of the origins do not move an existing clip.
    QRegion clip = dc->s.clip ? *dc->s.clip : s.clip;
    clip = exclude ? clip.subtracted(QRegion(r)) : clip.intersected(QRegion(r));
    dc->s.clip = clip;
    // The stored clip is intersected with the surface clip again, since the surface may have
    // become smaller since an earlier call stored it.
    return RegionKind(clip & s.clip);
}

} // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ChangeClip(hdc, left, top, right, bottom, false);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return ChangeClip(hdc, left, top, right, bottom, true);
}

int GetClipBox(HDC hdc, LPRECT lprect)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !lprect || !Resolve(*dc, s))
        return ERROR;
    QRegion clip = dc->s.clip ? (*dc->s.clip & s.clip) : s.clip;
    QRect b = clip.boundingRect();
    // The device position of logical (0, 0) is the sum of all the origins, so subtracting it turns
    // surface pixels back into logical coordinates.
    QPoint shift = ToDevice(*dc, s, 0, 0);
    b.translate(-shift);
    *lprect = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return RegionKind(clip);
}

// --- drawing -----------------------------------------------------------------------------------------------

int FillRect(HDC hdc, const RECT* r, HBRUSH hbr)
{
    auto dc = FindDc(hdc);
    auto brush = BrushOf(hbr);
    Surface s;
    if (!dc || !r || !brush || !Resolve(*dc, s))
        return 0;
    // A null brush or an empty rectangle counts as success with nothing drawn; 0 is kept for bad
    // arguments and DCs without a surface.
    if (brush->null || IsRectEmpty(r))
        return 1;
    QRect d = ToDevice(*dc, s, *r);
    {
        Painter p(*dc, s);
        p->fillRect(d, ToQColor(brush->color));
    }
    Touched(s, d);
    return 1;
}

int FrameRect(HDC hdc, const RECT* r, HBRUSH hbr)
{
    auto dc = FindDc(hdc);
    auto brush = BrushOf(hbr);
    Surface s;
    if (!dc || !r || !brush || !Resolve(*dc, s))
        return 0;
    if (brush->null || IsRectEmpty(r))
        return 1;
    QRect d = ToDevice(*dc, s, *r);
    QColor c = ToQColor(brush->color);
    {
        Painter p(*dc, s);
        p->fillRect(QRect(d.left(), d.top(), d.width(), 1), c);
        // QRect's bottom and right are the last pixels inside, not one past them. For a height of
        // 10 from 0, bottom is 9, so the frame stays within the rectangle.
        p->fillRect(QRect(d.left(), d.bottom(), d.width(), 1), c);
        p->fillRect(QRect(d.left(), d.top(), 1, d.height()), c);
        p->fillRect(QRect(d.right(), d.top(), 1, d.height()), c);
    }
    Touched(s, d);
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return FALSE;
    // Corners may come in any order; they are sorted first because the conversion keeps a negative
    // size as it is.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    QRect d = ToDevice(*dc, s, RECT{left, top, right, bottom});
    auto pen = CurrentPen(*dc);
    auto brush = CurrentBrush(*dc);
    {
        Painter p(*dc, s);
        int inset = pen->style == PS_NULL ? 0 : pen->width;
        // The interior is filled inside the border only: a 10 x 10 rectangle with a pen of width 1
        // fills pixels 1 to 8. Without a pen the inset is 0 and the whole rectangle is filled.
        if (!brush->null)
            p->fillRect(d.adjusted(inset, inset, -inset, -inset), ToQColor(brush->color));
        if (pen->style != PS_NULL) {
            QColor c = ToQColor(pen->color);
            int pw = pen->width;
            p->fillRect(QRect(d.left(), d.top(), d.width(), pw), c);
            // The border grows inwards. With a bottom of 9 and a pen width of 2 it starts at 9 - 2
            // + 1 = 8 and covers rows 8 and 9.
            p->fillRect(QRect(d.left(), d.bottom() - pw + 1, d.width(), pw), c);
            p->fillRect(QRect(d.left(), d.top(), pw, d.height()), c);
            p->fillRect(QRect(d.right() - pw + 1, d.top(), pw, d.height()), c);
        }
    }
    Touched(s, d);
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->s.pos;
    // The position is kept in logical coordinates, so a change of origin before LineTo also moves
    // the start of the line.
    dc->s.pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return FALSE;
    POINT from = dc->s.pos;
    // The position moves on even when the pen is null, so a chain of LineTo calls continues from
    // the right point.
    dc->s.pos = POINT{x, y};
    auto pen = CurrentPen(*dc);
    if (pen->style == PS_NULL)
        return TRUE;
    QPoint a = ToDevice(*dc, s, from.x, from.y);
    QPoint b = ToDevice(*dc, s, x, y);
    QColor c = ToQColor(pen->color);
    // The margin of one pen width on each side covers the part of a thick stroke that lies outside
    // the box of its end points.
    QRect touched = QRect(a, b).normalized().adjusted(-pen->width, -pen->width, pen->width, pen->width);
    {
        Painter p(*dc, s);
        if (pen->width <= 1 && pen->style == PS_SOLID) {
            // Bresenham, leaving out the last point as GDI does.
            int dx = std::abs(b.x() - a.x()), sx = a.x() < b.x() ? 1 : -1;
            int dy = -std::abs(b.y() - a.y()), sy = a.y() < b.y() ? 1 : -1;
            int err = dx + dy;
            QPoint cur = a;
            QVector<QPoint> pts;
            // From (0, 0) to (3, 1), err starts at 2 and the points are (0, 0), (1, 0) and (2, 1);
            // the loop stops on reaching (3, 1). A line of zero length draws nothing, and joined
            // lines do not draw their shared point twice, which matters for exact pixel results.
            while (cur != b) {
                pts.push_back(cur);
                int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    cur.rx() += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    cur.ry() += sy;
                }
            }
            p->setPen(QPen(c, 1));
            p->drawPoints(pts.data(), int(pts.size()));
        } else {
            QPen qp(c, pen->width);
            switch (pen->style) {
            case PS_DASH: qp.setStyle(Qt::DashLine); break;
            case PS_DOT: qp.setStyle(Qt::DotLine); break;
            case PS_DASHDOT: qp.setStyle(Qt::DashDotLine); break;
            case PS_DASHDOTDOT: qp.setStyle(Qt::DashDotDotLine); break;
            default: break;
            }
            // Flat caps end the stroke at the end points; Qt's default square cap would extend it
            // by half the pen width.
            qp.setCapStyle(Qt::FlatCap);
            p->setPen(qp);
            p->drawLine(a, b);
        }
    }
    Touched(s, touched);
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return CLR_INVALID;
    QPoint d = ToDevice(*dc, s, x, y);
    // The pixel is written straight to the image, without a Painter, so the clip has to be tested
    // by hand.
    if (!ClipFor(*dc, s).contains(d) || !s.image->rect().contains(d))
        return CLR_INVALID;
    s.image->setPixel(d, qRgb(GetRValue(color), GetGValue(color), GetBValue(color)));
    Touched(s, QRect(d, QSize(1, 1)));
    return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return CLR_INVALID;
    QPoint d = ToDevice(*dc, s, x, y);
    if (!ClipFor(*dc, s).contains(d) || !s.image->rect().contains(d))
        return CLR_INVALID;
    return FromQRgb(s.image->pixel(d));
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return FALSE;
    QRect d = ToDevice(*dc, s, RECT{x, y, x + cx, y + cy}).normalized();
    // Serves the operations that need no source. The painter's scope ends before Touched, as in
    // the other drawing functions.
    auto fill = [&](QColor c, QPainter::CompositionMode mode) {
        {
            Painter p(*dc, s);
            p->setCompositionMode(mode);
            p->fillRect(d, c);
        }
        Touched(s, d);
        return TRUE;
    };
    // Operations without a source finish here, before hdcSrc is looked at, so it may be null for
    // them. Unsupported codes fail before anything is drawn.
    switch (rop) {
    case BLACKNESS:
        return fill(Qt::black, QPainter::CompositionMode_Source);
    case WHITENESS:
        return fill(Qt::white, QPainter::CompositionMode_Source);
    case DSTINVERT:
        return fill(Qt::white, QPainter::RasterOp_SourceXorDestination);
    case PATCOPY: {
        auto brush = CurrentBrush(*dc);
        return brush->null ? TRUE : fill(ToQColor(brush->color), QPainter::CompositionMode_Source);
    }
    case SRCCOPY:
    case SRCAND:
    case SRCPAINT:
    case SRCINVERT:
    case NOTSRCCOPY:
        break;
    default:
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    auto src = FindDc(hdcSrc);
    Surface ss;
    if (!src || !Resolve(*src, ss))
        return FALSE;
    // The source rectangle uses the source DC's own origins. Its clip is not applied, and parts
    // that reach outside the source image are copied as zero pixels, which are black.
    QRect sr = ToDevice(*src, ss, RECT{x1, y1, x1 + cx, y1 + cy}).normalized();
    // A copy first: source and destination may be the same surface.
    QImage piece = ss.image->copy(sr);
    {
        Painter p(*dc, s);
        switch (rop) {
        // With a black and white mask as the source, AND keeps the destination under white and
        // clears it under black; OR then adds an image whose background is black. This is the
        // usual way to draw a sprite with two calls.
        case SRCAND: p->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
        case SRCPAINT: p->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
        case SRCINVERT: p->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
        case NOTSRCCOPY: p->setCompositionMode(QPainter::RasterOp_NotSource); break;
        default: p->setCompositionMode(QPainter::CompositionMode_Source); break;
        }
        p->drawImage(d.topLeft(), piece);
    }
    Touched(s, d);
    return TRUE;
}
