// GDI objects, device contexts and the drawing calls, on QImage surfaces.

#include "mfc/gdi_object.h"

#include "win/handle_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace vl::mfc::gdi {

namespace {

// GDI handles live above the window handles' first values and away from small integers
// (class brushes are system colour indexes + 1).
HandleTable<Object>& Objects()
{
    // Never deleted, so handles can still be looked up while other static objects are being
    // destroyed at exit.
    static auto* table = new HandleTable<Object>(0x00100000);
    return *table;
}

HGDIOBJ HandleOf(uint32_t id)
{
    return reinterpret_cast<HGDIOBJ>(uintptr_t(id));
}

// Returns 0 for anything outside the table's range, such as null, a colour index used as a brush,
// or a value above 32 bits. Callers treat 0 as no object, so such values never reach the table.
uint32_t IdOf(HGDIOBJ h)
{
    auto v = reinterpret_cast<uintptr_t>(h);
    return v >= 0x00100000 && v <= 0xFFFFFFFFu ? uint32_t(v) : 0;
}

constexpr std::array<COLORREF, 31> kSysColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240)};

// The stock flag makes DeleteObject report success and leave the object alone, and keeps it out of
// LiveObjectCount.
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
// checking it.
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

LOGFONTW GuiFont()
{
    LOGFONTW lf;
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = GB2312_CHARSET;
    std::wcscpy(lf.lfFaceName, L"宋体");
    return lf;
}

// Holds the shared objects by their Windows index; slots without an object stay null. The
// constructor must not call GetStockObject or GetSysColorBrush, directly or through a helper: both
// go through TheStock, whose static is still being initialised at that point.
struct Stock {
    std::array<HGDIOBJ, 20> objects{};
    std::array<HBRUSH, kSysColors.size()> sysBrushes{};
    Stock()
    {
        objects[WHITE_BRUSH] = MakeStock(SolidBrush(RGB(255, 255, 255)));
        objects[LTGRAY_BRUSH] = MakeStock(SolidBrush(RGB(192, 192, 192)));
        objects[GRAY_BRUSH] = MakeStock(SolidBrush(RGB(128, 128, 128)));
        objects[DKGRAY_BRUSH] = MakeStock(SolidBrush(RGB(64, 64, 64)));
        objects[BLACK_BRUSH] = MakeStock(SolidBrush(RGB(0, 0, 0)));
        auto null = SolidBrush(0);
        null->null = true;
        objects[NULL_BRUSH] = MakeStock(null);
        objects[WHITE_PEN] = MakeStock(MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
        objects[BLACK_PEN] = MakeStock(MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
        objects[NULL_PEN] = MakeStock(MakePen(PS_NULL, 1, 0));
        // The colour given here is only what the object itself stores. The flag makes BrushColor
        // take the colour from the DC at drawing time, so one shared handle serves DCs with
        // different colours.
        auto dcBrush = SolidBrush(RGB(255, 255, 255));
        dcBrush->dcBrush = true;
        objects[DC_BRUSH] = MakeStock(dcBrush);
        auto dcPen = MakePen(PS_SOLID, 1, RGB(0, 0, 0));
        dcPen->dcPen = true;
        objects[DC_PEN] = MakeStock(dcPen);
        HGDIOBJ gui = MakeStock(MakeFont(GuiFont()));
        // All these font indexes share one handle, so selecting any of them gives the same font.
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

// The target must be set before this runs, since the object type depends on it. The defaults are
// stored without being counted; the caller follows with RetainState once the state is final.
void Init(Dc& dc)
{
    dc.type = dc.target == Dc::Target::Memory ? OBJ_MEMDC : OBJ_DC;
    dc.s.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc.s.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc.s.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// A DC holds what it has selected: the count keeps DeleteObject off it.
void Retain(HGDIOBJ h)
{
    if (auto o = Find(h))
        ++o->selections;
}

// Undoes one Retain. When the last selection goes, an object marked by DeleteWhenReleased is
// removed from the table. Unknown handles are ignored.
void Release(HGDIOBJ h)
{
    auto o = Find(h);
    if (!o || --o->selections > 0)
        return;
    o->selections = 0;
    if (o->deletePending)
        Objects().Remove(IdOf(h));
}

// Covers pen, brush and font. The selected bitmap is not part of DcState, so SelectObject and
// FreeDc count it themselves.
void RetainState(const DcState& st)
{
    Retain(st.pen);
    Retain(st.brush);
    Retain(st.font);
}

void ReleaseState(const DcState& st)
{
    Release(st.pen);
    Release(st.brush);
    Release(st.font);
}

// DCs with a painter, so that another painter on the same image ends theirs first. A
// memory DC may be handed from thread to thread, so the list is shared; an image itself
// is only drawn on by one thread at a time (window surfaces by the GUI thread).
std::mutex g_paintingLock;
std::vector<const Dc*> g_painting;

// Returns a copy instead of working under the lock: the callers go on to EndPainter, which takes
// the same mutex and erases from the list. Doing that inside this loop would deadlock.
std::vector<const Dc*> PaintingOn(const QImage* image)
{
    std::lock_guard lock(g_paintingLock);
    std::vector<const Dc*> out;
    for (const Dc* dc : g_painting)
        if (dc->painterImage == image)
            out.push_back(dc);
    return out;
}

} // namespace

// The DC's own clip can only narrow what the surface allows. Both are in device coordinates.
QRegion ClipFor(const Dc& dc, const Surface& s)
{
    QRegion r = s.clip;
    if (dc.s.clip)
        r &= *dc.s.clip;
    return r;
}

// Counts everything that isn't stock, device contexts included. The initial bitmap of a memory DC
// is flagged as stock and so is left out.
size_t LiveObjectCount()
{
    size_t n = 0;
    for (auto& [id, o] : Objects().Snapshot())
        if (!o->stock)
            ++n;
    return n;
}

// Closes the QPainter that the DC keeps between calls; does nothing if there is none. It is const
// because drawing code holds the DC by const reference.
void Dc::EndPainter() const
{
    if (!painter)
        return;
    painter->end();
    painter.reset();
    painterImage = nullptr;
    painterBits = nullptr;
    {
        std::lock_guard lock(g_paintingLock);
        std::erase(g_painting, this);
    }
    // Must come last, outside the lock. This may be the final reference to the bitmap, whose
    // destructor calls EndPainting and takes the same mutex. By now the painter has ended and this
    // DC is off the list, so that call finds nothing left to do here.
    painterKeep.reset();
}

Dc::~Dc()
{
    EndPainter();
}

void EndPainting(const QImage* image)
{
    for (const Dc* dc : PaintingOn(image))
        dc->EndPainter();
}

// Painters end while their image still exists. For a DIB section the image is emptied before the
// buffer is freed, because a top-down image points straight into it.
Bitmap::~Bitmap()
{
    EndPainting(&image);
    if (dib) {
        image = QImage();
        delete[] bits;
    }
}

// Brings in what the caller wrote directly to a bottom-up section. In a 10-row bitmap, image row 0
// comes from buffer row 9. Other bitmaps need no copy: they either share the buffer or have none.
void Bitmap::SyncIn()
{
    if (!dib || !bottomUp)
        return;
    int rowBytes = std::min<int>(stride, int(image.bytesPerLine()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), bits + size_t(image.height() - 1 - y) * size_t(stride), size_t(rowBytes));
}

// The opposite direction, run after drawing so the caller's pointer sees the result. Whole rows
// are copied for the vertical span of the rectangle; its left and right edges don't matter. An
// empty rectangle copies nothing.
void Bitmap::SyncOut(const QRect& rect)
{
    if (!dib || !bottomUp)
        return;
    QRect r = rect & image.rect();
    int rowBytes = std::min<int>(stride, int(image.bytesPerLine()));
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(bits + size_t(image.height() - 1 - y) * size_t(stride), image.constScanLine(y), size_t(rowBytes));
}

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

// Looking a bitmap up by type also paints it if it was created to be painted on first use. Code
// that needs pixels should come this way; the untyped Find leaves the painting pending. A handle
// of another type gives null.
template <>
std::shared_ptr<Bitmap> Find<Bitmap>(HGDIOBJ h)
{
    auto b = std::dynamic_pointer_cast<Bitmap>(Find(h));
    if (b)
        b->PaintIfPending();
    return b;
}

void Bitmap::PaintIfPending()
{
    if (!paintOnFirstUse)
        return;
    // Taken first: the painter's own calls find the bitmap again.
    const std::function<void(HDC)> paint = std::move(paintOnFirstUse);
    paintOnFirstUse = nullptr;
    // The image was allocated without being written, so it needs defined contents before a painter
    // that may not cover all of it.
    image.fill(Qt::black);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return;
    HGDIOBJ old = SelectObject(dc, self);
    paint(dc);
    // Puts the DC's initial bitmap back, which drops the selection count on this one and leaves it
    // free to be selected elsewhere.
    if (old)
        SelectObject(dc, old);
    DeleteDC(dc);
}

// Like Find<Dc>, but sets the last error, so callers can just return their failure value.
std::shared_ptr<Dc> FindDc(HDC hdc)
{
    auto dc = Find<Dc>(hdc);
    if (!dc)
        SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// Accepts a system colour index plus one in place of a handle, as window classes do. The value 6
// means index 5, which is white in the table above. Values from 1 to 31 are read this way; larger
// ones are looked up as handles.
std::shared_ptr<Brush> BrushOf(HBRUSH h)
{
    auto v = reinterpret_cast<uintptr_t>(h);
    if (v >= 1 && v <= kSysColors.size())
        return Find<Brush>(GetSysColorBrush(int(v - 1)));
    return Find<Brush>(h);
}

// Falls back to a stock pen if the selected handle no longer resolves, so drawing code can use the
// result without a null check. CurrentBrush and CurrentFont do the same.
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

COLORREF PenColor(const Dc& dc, const Pen& pen)
{
    return pen.dcPen ? dc.s.dcPenColor : pen.color;
}

COLORREF BrushColor(const Dc& dc, const Brush& brush)
{
    return brush.dcBrush ? dc.s.dcBrushColor : brush.color;
}

namespace {

// 8 x 8 hatch tiles: 1 where the hatch line is.
bool HatchBit(int hatch, int x, int y)
{
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x == 7 - y;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x == 7 - y;
    }
    return false;
}

} // namespace

// Turns a GDI brush into a Qt brush for one surface. Solid and null brushes return early; hatches
// and patterns become a texture tile that also needs an origin. Colours pass through SurfaceColor,
// so a 1-bit surface gets pure black or white.
QBrush ToQBrush(const Dc& dc, const Surface& s, const Brush& brush)
{
    if (brush.null)
        return QBrush(Qt::NoBrush);
    QBrush out;
    if (brush.style == BS_HATCHED) {
        // Hatches have the background colour between their lines when the DC is opaque.
        QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
        QRgb line = SurfaceColor(s, brush.color).rgb();
        // In transparent mode the gaps have zero alpha, which lets the destination show between
        // the lines.
        QRgb back = dc.s.bkMode == OPAQUE ? SurfaceColor(s, dc.s.bk).rgb() : qRgba(0, 0, 0, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                tile.setPixel(x, y, HatchBit(brush.hatch, x, y) ? line : back);
        out = QBrush(tile);
    } else if (brush.style == BS_PATTERN && !brush.pattern.isNull()) {
        if (brush.monoPattern || s.mono) {
            QImage tile = brush.pattern.convertToFormat(QImage::Format_RGB32);
            // A 1-bit pattern has no colours of its own: 0 bits take the DC's text colour and 1
            // bits its background colour. A colour pattern on a 1-bit surface is instead reduced
            // to black and white by MonoOf.
            QRgb zero = SurfaceColor(s, dc.s.text).rgb(), one = SurfaceColor(s, dc.s.bk).rgb();
            if (!brush.monoPattern)
                zero = qRgb(0, 0, 0), one = qRgb(255, 255, 255);
            for (int y = 0; y < tile.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
                for (int x = 0; x < tile.width(); ++x) {
                    bool bit = brush.monoPattern ? (row[x] & 0xFFFFFF) != 0
                                                 : MonoOf(FromQRgb(row[x])) != 0;
                    row[x] = bit ? one : zero;
                }
            }
            out = QBrush(tile);
        } else {
            out = QBrush(brush.pattern);
        }
    } else {
        return QBrush(SurfaceColor(s, BrushColor(dc, brush)));
    }
    // Leaves the surface origin plus the brush origin. In MM_TEXT with surface origin 100,
    // viewport origin 20, window origin 5 and brush origin 3, ToDevice gives 115, and 115 - 20 + 3
    // + 5 = 103. Moving the viewport or window origin therefore doesn't shift the pattern.
    QPoint org = ToDevice(dc, s, 0, 0) - QPoint(dc.s.viewportOrg.x, dc.s.viewportOrg.y) +
                 QPoint(dc.s.brushOrg.x, dc.s.brushOrg.y) + QPoint(dc.s.windowOrg.x, dc.s.windowOrg.y);
    out.setTransform(QTransform::fromTranslate(org.x(), org.y()));
    return out;
}

// Maps the DC's drawing mode to a composition mode. Black and white replace the colour instead, so
// the caller must use the colour as it is after this call. False means nothing is to be drawn. The
// Painter destructor puts the mode back.
bool SetupRop2(QPainter& p, const Dc& dc, QColor& color)
{
    using M = QPainter::CompositionMode;
    M mode = M::CompositionMode_SourceOver;
    switch (dc.s.rop2) {
    case R2_NOP: return false;
    case R2_BLACK: color = Qt::black; break;
    case R2_WHITE: color = Qt::white; break;
    case R2_NOT: mode = M::RasterOp_NotDestination; break;
    case R2_NOTCOPYPEN: mode = M::RasterOp_NotSource; break;
    case R2_XORPEN: mode = M::RasterOp_SourceXorDestination; break;
    case R2_NOTXORPEN: mode = M::RasterOp_NotSourceXorDestination; break;
    case R2_MASKPEN: mode = M::RasterOp_SourceAndDestination; break;
    case R2_MERGEPEN: mode = M::RasterOp_SourceOrDestination; break;
    case R2_NOTMASKPEN: mode = M::RasterOp_NotSourceOrNotDestination; break;
    case R2_NOTMERGEPEN: mode = M::RasterOp_NotSourceAndNotDestination; break;
    case R2_MASKNOTPEN: mode = M::RasterOp_NotSourceAndDestination; break;
    case R2_MASKPENNOT: mode = M::RasterOp_SourceAndNotDestination; break;
    case R2_MERGENOTPEN: mode = M::RasterOp_NotSourceOrDestination; break;
    case R2_MERGEPENNOT: mode = M::RasterOp_SourceOrNotDestination; break;
    default: break;
    }
    p.setCompositionMode(mode);
    return true;
}

// Splits on the sum of the channels: RGB(128, 128, 128) adds up to 384 and turns white, RGB(127,
// 127, 127) gives 381 and turns black.
COLORREF MonoOf(COLORREF c)
{
    return GetRValue(c) + GetGValue(c) + GetBValue(c) >= 384 ? RGB(255, 255, 255) : 0;
}

QColor SurfaceColor(const Surface& s, COLORREF c)
{
    return ToQColor(s.mono ? MonoOf(c) : c);
}

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// COLORREF has red in its lowest byte and QRgb has blue there, so the two can't be cast into each
// other. Alpha is dropped.
COLORREF FromQRgb(QRgb rgb)
{
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

namespace {

WindowSide& LentSide()
{
    static WindowSide side;
    return side;
}

} // namespace

// Supplies the callbacks for what belongs to windows and the screen. Until it is called, Resolve
// relies on the default WindowSide; each callback is tested before use.
void LendWindowSide(const WindowSide& side)
{
    LentSide() = side;
}

const WindowSide& Lent()
{
    return LentSide();
}

// Finds the image a DC draws on, with its origin and the area it may touch. Drawing calls start
// here and give up when it returns false, for instance for a memory DC whose bitmap handle no
// longer resolves.
bool Resolve(const Dc& dc, Surface& out)
{
    if (dc.target == Dc::Target::Screen) {
        // The screen picture is fetched once per DC and kept, so later calls on the same DC work
        // on the same image.
        if (dc.screen.isNull() && Lent().screen)
            dc.screen = Lent().screen();
        out.image = &dc.screen;
        out.origin = QPoint(0, 0);
        out.clip = QRegion(dc.screen.rect());
        return !dc.screen.isNull();
    }
    if (dc.target == Dc::Target::Memory) {
        auto bmp = Find<Bitmap>(dc.bitmap);
        if (!bmp || bmp->image.isNull())
            return false;
        // Pulls in pixels the caller may have written directly since the last call. Touched is the
        // matching step after drawing.
        bmp->SyncIn();
        out.image = &bmp->image;
        out.origin = QPoint(0, 0);
        out.clip = QRegion(bmp->image.rect());
        out.bitmap = bmp;
        // Passed on to the DC's painter, which may outlive this call, so the image stays alive as
        // long as the painter uses it.
        out.keep = bmp;
        out.mono = bmp->bitsPixel == 1;
        return true;
    }
    return Lent().resolve && Lent().resolve(dc, out);
}

QPoint ToDevice(const Dc& dc, const Surface& s, int x, int y)
{
    // MM_TEXT is a plain shift. A window extent of 0 takes the same path, as the scaling below
    // would divide by it.
    if (dc.s.mapMode == MM_TEXT || dc.s.windowExt.cx == 0 || dc.s.windowExt.cy == 0)
        return QPoint(x - dc.s.windowOrg.x + dc.s.viewportOrg.x + s.origin.x(),
                      y - dc.s.windowOrg.y + dc.s.viewportOrg.y + s.origin.y());
    auto scale = [](int v, int org, int vext, int wext) {
        // With x = 50, window origin 10, viewport extent 200 and window extent 100 the result is
        // 80, before the viewport and surface origins are added. Working in double keeps the
        // product from overflowing int.
        return int(std::lround(double(v - org) * vext / wext));
    };
    return QPoint(scale(x, dc.s.windowOrg.x, dc.s.viewportExt.cx, dc.s.windowExt.cx) + dc.s.viewportOrg.x + s.origin.x(),
                  scale(y, dc.s.windowOrg.y, dc.s.viewportExt.cy, dc.s.windowExt.cy) + dc.s.viewportOrg.y + s.origin.y());
}

QRect ToDevice(const Dc& dc, const Surface& s, const RECT& r)
{
    QPoint tl = ToDevice(dc, s, r.left, r.top);
    if (dc.s.mapMode == MM_TEXT)
        return QRect(tl, QSize(r.right - r.left, r.bottom - r.top));
    // Both corners are converted rather than the size, so that rounding gives adjacent rectangles
    // a common edge.
    QPoint br = ToDevice(dc, s, r.right, r.bottom);
    return QRect(tl, QSize(br.x() - tl.x(), br.y() - tl.y()));
}

// To be called after each drawing operation, in device coordinates. It copies the rows back for a
// bottom-up DIB section, or tells the window side which area changed.
void Touched(const Surface& s, const QRect& deviceRect)
{
    if (s.bitmap && s.bitmap->bottomUp)
        s.bitmap->SyncOut(deviceRect);
    if (s.hwnd && Lent().touched)
        Lent().touched(s.hwnd, deviceRect);
}

Painter::Painter(const Dc& dc, const Surface& s)
{
    // The open painter is reused only while it still points at the same pixels. The bits are
    // compared as well, because an image object can keep its address and yet be given new memory.
    // constBits is used since bits() would detach a shared image.
    if (dc.painter && (dc.painterImage != s.image || dc.painterBits != s.image->constBits()))
        dc.EndPainter();
    if (!dc.painter) {
        EndPainting(s.image);  // one painter per device
        dc.painter = std::make_unique<QPainter>();
        dc.painter->begin(s.image);
        dc.painterImage = s.image;
        dc.painterBits = s.image->constBits();
        dc.painterKeep = s.keep;
        std::lock_guard lock(g_paintingLock);
        g_painting.push_back(&dc);
    }
    m_p = dc.painter.get();
    // Set on every use, as the clip may have changed since the painter was opened.
    m_p->setClipRegion(ClipFor(dc, s));
}

// The QPainter itself stays open for the DC's next call; only its settings go back to their
// defaults. A caller that changes any other setting has to restore it or add it here. The clip
// needs no reset, because the constructor sets it again.
Painter::~Painter()
{
    // What the caller set lasts for its own use only.
    m_p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_p->setRenderHint(QPainter::Antialiasing, false);
    m_p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_p->setPen(QPen());
    m_p->setBrush(QBrush());
    m_p->setOpacity(1.0);
    if (m_p->transform().type() != QTransform::TxNone)
        m_p->resetTransform();
    m_p->setBrushOrigin(0, 0);
}

HDC NewWindowDc(HWND hwnd, Dc::Target target, bool paint, const QRegion& paintRegion, HFONT font)
{
    auto dc = std::make_shared<Dc>();
    dc->target = target;
    dc->hwnd = hwnd;
    dc->paint = paint;
    dc->paintRegion = paintRegion;
    Init(*dc);
    if (font)
        dc->s.font = font;
    // Runs after the font has been replaced, so that the counts match the handles actually stored
    // and FreeDc releases the same ones.
    RetainState(dc->s);
    return static_cast<HDC>(Add(dc));
}

HDC NewScreenDc()
{
    auto dc = std::make_shared<Dc>();
    dc->target = Dc::Target::Screen;
    Init(*dc);
    RetainState(dc->s);
    return static_cast<HDC>(Add(dc));
}

// Lets go of everything the DC holds before its handle goes: first the painter, then the counted
// objects, then the bitmap. Releasing may also complete a deletion that was waiting for this DC.
void FreeDc(HDC hdc)
{
    auto dc = Find<Dc>(hdc);
    if (!dc)
        return;
    dc->EndPainter();
    ReleaseState(dc->s);
    if (auto bmp = Find<Bitmap>(dc->bitmap); bmp && bmp->selectedInto == hdc) {
        bmp->selectedInto = nullptr;
        Release(dc->bitmap);
    }
    // Removed from the table directly, because this bitmap is marked as stock and DeleteObject
    // would leave it there.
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

// The meaning of lbHatch depends on the style: a hatch index for BS_HATCHED, a bitmap handle for
// BS_PATTERN. BS_NULL hands out the shared stock brush.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (lb->lbStyle) {
    case BS_NULL:
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED:
        return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

HBRUSH CreateHatchBrush(int iHatch, COLORREF color)
{
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = SolidBrush(color);
    b->style = BS_HATCHED;
    b->hatch = iHatch;
    return static_cast<HBRUSH>(Add(b));
}

// The brush takes its own copy of the pixels, so the caller may change or delete the bitmap
// afterwards. Whether it was 1-bit is remembered, since ToQBrush then colours it from the DC.
HBRUSH CreatePatternBrush(HBITMAP hbm)
{
    auto bmp = Find<Bitmap>(hbm);
    if (!bmp) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    bmp->SyncIn();
    auto b = SolidBrush(0);
    b->style = BS_PATTERN;
    // A deep copy: a shared image would detach a DIB section from its memory.
    b->pattern = bmp->image.convertToFormat(QImage::Format_RGB32).copy();
    b->monoPattern = bmp->bitsPixel == 1;
    return static_cast<HBRUSH>(Add(b));
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color)
{
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(Add(MakePen(iStyle, cWidth, color)));
}

HPEN CreatePenIndirect(const LOGPEN* lp)
{
    if (!lp) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD cStyle, const DWORD* pstyle)
{
    DWORD kind = style & PS_STYLE_MASK;
    bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // A cosmetic pen must have width 1, PS_ALTERNATE is for cosmetic pens, and PS_USERSTYLE needs
    // a non-empty array.
    if (!lb || kind > PS_ALTERNATE || (kind == PS_USERSTYLE && (!pstyle || cStyle == 0)) ||
        (!geometric && width != 1) || (geometric && kind == PS_ALTERNATE) || width > 0x7FFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (lb->lbStyle == BS_NULL)
        return static_cast<HPEN>(GetStockObject(NULL_PEN));
    // A user-defined dash pattern is checked but not kept; the pen becomes an ordinary dashed one.
    auto p = MakePen(kind == PS_USERSTYLE ? PS_DASH : int(kind), int(width), lb->lbColor);
    p->geometric = geometric;
    p->endCap = style & PS_ENDCAP_MASK;
    p->join = style & PS_JOIN_MASK;
    return static_cast<HPEN>(Add(p));
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf)
{
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW lf = *lplf;
    // Forces a terminator, since the caller's array may be full. CreateFontW relies on this too:
    // wcsncpy adds none when the name has 31 characters or more.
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
    if (pszFaceName)
        std::wcsncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy)
{
    if (cx < 0 || cy < 0 || qint64(cx) * cy > (qint64(1) << 28)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<Bitmap>();
    b->type = OBJ_BITMAP;
    b->image = QImage(std::max(cx, 1), std::max(cy, 1), QImage::Format_RGB32);
    b->image.fill(Qt::black);
    // A zero width or height still yields a usable handle, to a 1 x 1 monochrome bitmap.
    if (cx == 0 || cy == 0)
        b->image = QImage(1, 1, QImage::Format_RGB32), b->image.fill(Qt::black), b->bitsPixel = 1;
    return static_cast<HBITMAP>(Add(b));
}

namespace vl::mfc {

// Creates a bitmap whose contents are drawn when someone first needs them. Find<Bitmap> and
// SelectObject trigger the painting, once. GetObjectW and DeleteObject use the untyped Find, so
// asking for the size or deleting the bitmap doesn't run the painter.
HBITMAP CreateBitmapPaintedOnFirstUse(int cx, int cy, std::function<void(HDC)> paint)
{
    if (cx <= 0 || cy <= 0 || qint64(cx) * cy > (qint64(1) << 28) || !paint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<gdi::Bitmap>();
    b->type = OBJ_BITMAP;
    // Allocated, not written: its pages are touched when it is painted.
    b->image = QImage(cx, cy, QImage::Format_RGB32);
    if (b->image.isNull())
        return nullptr;
    b->paintOnFirstUse = std::move(paint);
    auto* raw = b.get();
    HBITMAP h = static_cast<HBITMAP>(gdi::Add(std::move(b)));
    raw->self = h;
    return h;
}

} // namespace vl::mfc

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
            // Rows of 1-bit input are padded to 16 bits here, not to 32 as in a DIB: a width of 10
            // takes 2 bytes and a width of 17 takes 4.
            size_t stride = size_t((w + 15) / 16) * 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (src[size_t(y) * stride + size_t(x / 8)] & (0x80 >> (x % 8)))
                        b->image.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    return static_cast<HBITMAP>(Add(b));
}

// Puts an object into the DC slot for its type and returns the previous handle, which callers
// select again when they are done. Regions are the exception: they set the clip and return the
// kind of region.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    auto dc = FindDc(hdc);
    auto o = Find(h);
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto swap = [&](auto& field) {
        using H = std::remove_reference_t<decltype(field)>;
        // Retained before the old one is released. If both are the same object, the opposite order
        // could bring its count to zero and remove it when a deletion is pending.
        Retain(h);
        H old = std::exchange(field, static_cast<H>(h));
        Release(old);
        return static_cast<HGDIOBJ>(old);
    };
    switch (o->type) {
    case OBJ_PEN:
        return swap(dc->s.pen);
    case OBJ_BRUSH:
        return swap(dc->s.brush);
    case OBJ_FONT:
        return swap(dc->s.font);
    case OBJ_REGION:
        // As SelectClipRgn, answering with the kind of region.
        return reinterpret_cast<HGDIOBJ>(uintptr_t(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    case OBJ_BITMAP: {
        if (dc->target != Dc::Target::Memory)
            return nullptr;
        auto bmp = std::static_pointer_cast<Bitmap>(o);
        // The cast above bypasses Find<Bitmap>, so a pending painter has to be run here.
        bmp->PaintIfPending();
        if (bmp->selectedInto && bmp->selectedInto != hdc)
            return nullptr;  // one DC at a time, as on Windows
        HBITMAP old = dc->bitmap;
        // Selecting the same bitmap again changes nothing, so its count must not go up.
        if (old == h)
            return old;
        // The open painter still draws on the old bitmap's image.
        dc->EndPainter();
        bmp->selectedInto = hdc;
        Retain(h);
        dc->bitmap = static_cast<HBITMAP>(h);
        if (auto ob = Find<Bitmap>(old)) {
            ob->selectedInto = nullptr;
            Release(old);
        }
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
    // Reports success without doing anything, so code that deletes whatever handle it was given
    // can pass stock objects.
    if (o->stock)
        return TRUE;
    if (o->type == OBJ_DC || o->type == OBJ_MEMDC)
        return FALSE;
    if (o->selections > 0) {
        // Selected into a DC: refused; the caller still owns it.
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    // Drops the table's reference. Code that still holds a shared pointer, such as an open
    // painter, keeps the object alive until it lets go.
    Objects().Remove(IdOf(h));
    return TRUE;
}

namespace vl::mfc::gdi {

// Deletes now if possible; otherwise marks a selected object, and the Release of its last
// selection removes it. False means neither could be done, as for a DC or an unknown handle.
BOOL DeleteWhenReleased(HGDIOBJ h)
{
    if (::DeleteObject(h))
        return TRUE;
    auto o = Find(h);
    if (!o || o->stock || o->selections == 0)
        return FALSE;
    o->deletePending = true;
    return TRUE;
}

} // namespace vl::mfc::gdi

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
    // A null buffer asks for the size. One that is too small gets 0 and is left unwritten.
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
        bm.bmWidthBytes = b->bitsPixel == 1 ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
        // A DIB section answers with the longer DIBSECTION if the buffer has room for it, and also
        // when just the size is asked. A caller that passes sizeof(BITMAP) gets the plain
        // structure.
        if (!b->dib || (pv && c < int(sizeof(DIBSECTION))))
            return copy(bm);
        bm.bmWidthBytes = b->stride;
        bm.bmBits = b->bits;
        DIBSECTION ds;
        ds.dsBm = bm;
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = bm.bmWidth;
        // A negative height tells the caller that the rows run from the top.
        ds.dsBmih.biHeight = b->bottomUp ? bm.bmHeight : -bm.bmHeight;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = WORD(b->dibBitCount);
        ds.dsBmih.biCompression = BI_RGB;
        ds.dsBmih.biSizeImage = DWORD(b->stride) * DWORD(bm.bmHeight);
        return copy(ds);
    }
    case OBJ_FONT:
        return copy(std::static_pointer_cast<Font>(o)->lf);
    case OBJ_PEN: {
        auto p = std::static_pointer_cast<Pen>(o);
        LOGPEN lp;
        lp.lopnStyle = UINT(p->style) | (p->geometric ? PS_GEOMETRIC | p->endCap | p->join : 0u);
        lp.lopnWidth = POINT{p->width, 0};
        lp.lopnColor = p->color;
        return copy(lp);
    }
    case OBJ_BRUSH: {
        auto b = std::static_pointer_cast<Brush>(o);
        LOGBRUSH lb;
        lb.lbStyle = b->null ? BS_NULL : UINT(b->style);
        lb.lbColor = b->color;
        lb.lbHatch = ULONG_PTR(b->hatch);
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
    RetainState(dc->s);
    HDC h = static_cast<HDC>(Add(dc));
    // Every memory DC starts with a 1 x 1 monochrome bitmap of its own.
    HBITMAP initial = CreateBitmap(1, 1, 1, 1, nullptr);
    if (auto b = Find<Bitmap>(initial)) {
        // Marked as stock so that DeleteObject can't remove it while the DC may need it again;
        // FreeDc does that. The count of 1 stands for this DC's own selection, and selecting
        // another bitmap releases it.
        b->stock = true;
        b->selectedInto = h;
        b->selections = 1;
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

int SaveDC(HDC hdc)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return 0;
    // Saves the DcState alone; the selected bitmap is not part of it. The copy isn't counted as a
    // selection. The number returned is the level RestoreDC takes, starting at 1.
    dc->saved.push_back(dc->s);
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int n)
{
    auto dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    int count = int(dc->saved.size());
    // Positive numbers name a level and negative ones count back from the latest. With three saved
    // states, -1 gives index 2 and 2 gives index 1.
    int index = n < 0 ? count + n : n - 1;
    if (index < 0 || index >= count)
        return FALSE;
    // The saved objects are retained before the current ones are released, because the two states
    // often share handles that must not drop to zero in between.
    RetainState(dc->saved[size_t(index)]);
    ReleaseState(dc->s);
    dc->s = dc->saved[size_t(index)];
    // Discards the restored level together with those saved after it.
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

UINT SetTextAlign(HDC hdc, UINT align)
{
    return ExchangeAttribute(hdc, &DcState::align, align, 0xFFFFFFFFu);
}

UINT GetTextAlign(HDC hdc)
{
    return ReadAttribute(hdc, &DcState::align, 0xFFFFFFFFu);
}

namespace {

// Shared by the viewport and window origin calls; the member pointer chooses which. The old value
// is stored before the change, and offset adds to it instead of replacing it.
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

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return SetOrigin(hdc, &DcState::windowOrg, x, y, false, old);
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT p)
{
    return GetOrigin(hdc, &DcState::windowOrg, p);
}

namespace {

int ChangeClip(HDC hdc, int left, int top, int right, int bottom, bool exclude)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return ERROR;
    QRect r = ToDevice(*dc, s, RECT{left, top, right, bottom});
    // The first change starts from the surface's full clip. The result is kept in device
    // coordinates, so moving the origin later doesn't move the clip.
    QRegion clip = dc->s.clip ? *dc->s.clip : s.clip;
    clip = exclude ? clip.subtracted(QRegion(r)) : clip.intersected(QRegion(r));
    dc->s.clip = clip;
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
    QPoint shift = ToDevice(*dc, s, 0, 0);
    // Back to logical coordinates by taking off the device position of logical (0, 0), which is a
    // shift without scaling.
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
    if (brush->null || IsRectEmpty(r))
        return 1;
    QRect d = ToDevice(*dc, s, *r);
    {
        // The inner block ends the wrapper, and so resets the painter's settings, before Touched
        // passes the result on.
        Painter p(*dc, s);
        p->fillRect(d, ToQBrush(*dc, s, *brush));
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
    QBrush c = ToQBrush(*dc, s, *brush);
    {
        Painter p(*dc, s);
        // Four strips one pixel thick, all inside the rectangle. QRect::bottom() and right() are
        // the last row and column within it, so no further adjustment is needed.
        p->fillRect(QRect(d.left(), d.top(), d.width(), 1), c);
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
    // Corners may come in either order; the size worked out below must not be negative.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    QRect d = ToDevice(*dc, s, RECT{left, top, right, bottom});
    auto pen = CurrentPen(*dc);
    auto brush = CurrentBrush(*dc);
    {
        Painter p(*dc, s);
        QColor c = SurfaceColor(s, PenColor(*dc, *pen));
        if (!SetupRop2(*p, *dc, c))
            return TRUE;
        // The fill stays clear of the border: a 10 x 10 rectangle with a pen of width 2 has a 6 x
        // 6 interior. Without a pen the fill covers the whole area.
        int inset = pen->style == PS_NULL ? 0 : pen->width;
        if (!brush->null)
            p->fillRect(d.adjusted(inset, inset, -inset, -inset), ToQBrush(*dc, s, *brush));
        if (pen->style != PS_NULL) {
            int pw = pen->width;
            p->fillRect(QRect(d.left(), d.top(), d.width(), pw), c);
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
    // The position moves even if the pen is null and nothing is drawn, so a chain of LineTo calls
    // stays connected.
    dc->s.pos = POINT{x, y};
    auto pen = CurrentPen(*dc);
    if (pen->style == PS_NULL)
        return TRUE;
    QPolygon pts;
    pts << ToDevice(*dc, s, from.x, from.y) << ToDevice(*dc, s, x, y);
    // Widened by the pen width on each side because a thick line reaches beyond its end points; a
    // smaller area would leave rows of a bottom-up section uncopied.
    QRect touched = pts.boundingRect().adjusted(-pen->width, -pen->width, pen->width, pen->width);
    {
        Painter p(*dc, s);
        StrokePolyline(*dc, s, *p, pts, false);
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
    // The image bounds are tested as well as the clip, since setPixel needs a position inside the
    // image.
    if (!ClipFor(*dc, s).contains(d) || !s.image->rect().contains(d))
        return CLR_INVALID;
    if (s.mono)
        color = MonoOf(color);
    s.image->setPixel(d, qRgb(GetRValue(color), GetGValue(color), GetBValue(color)));
    Touched(s, QRect(d, QSize(1, 1)));
    // Returns the colour as stored, so on a 1-bit bitmap it is black or white whatever was asked
    // for.
    return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || !Resolve(*dc, s))
        return CLR_INVALID;
    QPoint d = ToDevice(*dc, s, x, y);
    // A point outside the clip counts as a failure, even if the image has a pixel there.
    if (!ClipFor(*dc, s).contains(d) || !s.image->rect().contains(d))
        return CLR_INVALID;
    return FromQRgb(s.image->pixel(d));
}
