// Inside GDI: the objects behind HPEN, HBRUSH, HFONT, HBITMAP, HRGN and HDC, and how a DC
// finds the pixels it draws on. Not for callers outside platform/mfc.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "mfc/wingdi.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class CDC;
class CGdiObject;

namespace vl::mfc::gdi {

struct Object {
    virtual ~Object() = default;
    DWORD type = 0;
    bool stock = false;
    // How many DCs have it selected now; DeleteObject refuses it meanwhile, and the last
    // DC to let it go deletes it when its owner has let go (deletePending).
    int selections = 0;
    bool deletePending = false;
};

struct Brush : Object {
    int style = BS_SOLID;
    bool null = false;
    COLORREF color = 0;
    int hatch = 0;
    QImage pattern;            // BS_PATTERN: the bitmap's pixels at creation
    bool monoPattern = false;  // its 0/1 take the DC's text/background colours
    bool dcBrush = false;      // DC_BRUSH: the DC's own brush colour
};

struct Pen : Object {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool geometric = false;
    DWORD endCap = PS_ENDCAP_ROUND;
    DWORD join = PS_JOIN_ROUND;
    bool dcPen = false;  // DC_PEN: the DC's own pen colour
};

// The resolved face and its metrics, made once per font on first use (text.cpp).
struct FontCache;

struct Font : Object {
    LOGFONTW lf;
    QFont ToQFont() const;
    mutable std::once_flag cacheOnce;
    mutable std::shared_ptr<const FontCache> cache;
};

struct Bitmap : Object {
    ~Bitmap() override;
    QImage image;
    // CreateBitmapPaintedOnFirstUse's painter, until the pixels are first asked for: every
    // call that reads or draws them finds the bitmap through Find<Bitmap> or selects it.
    std::function<void(HDC)> paintOnFirstUse;
    HBITMAP self = nullptr;
    void PaintIfPending();
    int bitsPixel = 32;
    HDC selectedInto = nullptr;
    // A DIB section: the caller's pixel memory. Top-down sections are the image's own
    // memory; bottom-up ones are copied in before GDI uses them and out after it drew.
    bool dib = false;
    bool bottomUp = false;
    uchar* bits = nullptr;
    int stride = 0;
    int dibBitCount = 0;
    void SyncIn();
    void SyncOut(const QRect& rect);
};

struct Region : Object {
    QRegion rgn;
};

struct DcState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    COLORREF text = 0;
    COLORREF bk = 0x00FFFFFF;
    int bkMode = OPAQUE;
    UINT align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    POINT pos;
    POINT viewportOrg;
    POINT windowOrg;
    int mapMode = MM_TEXT;
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    POINT brushOrg;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    COLORREF dcBrushColor = 0x00FFFFFF;
    COLORREF dcPenColor = 0;
    // In device coordinates; none means the whole surface the DC may draw on.
    std::optional<QRegion> clip;
};

struct Dc : Object {
    ~Dc() override;
    enum class Target { Client, Window, Memory, Screen };
    Target target = Target::Memory;
    HWND hwnd = nullptr;
    bool paint = false;
    QRegion paintRegion;  // client coordinates, for BeginPaint's DC
    HBITMAP bitmap = nullptr;
    HBITMAP initialBitmap = nullptr;  // a memory DC's own 1 x 1 bitmap
    mutable QImage screen;  // the screen DC's picture of the client's windows, once asked for
    DcState s;
    std::vector<DcState> saved;

    // The DC's one painter, kept from call to call while it draws on the same pixels.
    mutable std::unique_ptr<QPainter> painter;
    mutable QImage* painterImage = nullptr;
    mutable const uchar* painterBits = nullptr;
    mutable std::shared_ptr<void> painterKeep;  // what owns painterImage
    void EndPainter() const;
};

// Where a DC's drawing goes now.
struct Surface {
    QImage* image = nullptr;
    QPoint origin;      // device position of logical (0, 0) before the mapping origins
    QRegion clip;       // in image coordinates
    HWND hwnd = nullptr;  // window surfaces only: the host to refresh
    std::shared_ptr<Bitmap> bitmap;  // memory DCs
    std::shared_ptr<void> keep;      // keeps *image alive
    bool mono = false;               // a monochrome bitmap: colours become black or white
};

HGDIOBJ Add(std::shared_ptr<Object> object);
std::shared_ptr<Object> Find(HGDIOBJ h);
template <typename T>
std::shared_ptr<T> Find(HGDIOBJ h)
{
    return std::dynamic_pointer_cast<T>(Find(h));
}
// A bitmap painted on first use is painted here.
template <>
std::shared_ptr<Bitmap> Find<Bitmap>(HGDIOBJ h);
std::shared_ptr<Dc> FindDc(HDC hdc);
// Live GDI objects other than stock ones: a test that creates and deletes as much as it
// made sees the same number before and after.
size_t LiveObjectCount();
// DeleteObject for an owner that lets go of the handle (the C++ object classes): one
// still selected into a DC goes when the last DC lets go of it, instead of leaking.
BOOL DeleteWhenReleased(HGDIOBJ h);

// The DC's current objects, stock ones when its own are gone.
std::shared_ptr<Pen> CurrentPen(const Dc& dc);
std::shared_ptr<Brush> CurrentBrush(const Dc& dc);
std::shared_ptr<Font> CurrentFont(const Dc& dc);
// A brush handle that may be a system colour index + 1, as window classes use.
std::shared_ptr<Brush> BrushOf(HBRUSH h);
COLORREF PenColor(const Dc& dc, const Pen& pen);
COLORREF BrushColor(const Dc& dc, const Brush& brush);
// The brush as Qt paints it, for a DC (pattern colours, brush origin in device space).
QBrush ToQBrush(const Dc& dc, const Surface& s, const Brush& brush);

bool Resolve(const Dc& dc, Surface& out);
// Logical -> device (image) coordinates.
QPoint ToDevice(const Dc& dc, const Surface& s, int x, int y);
QRect ToDevice(const Dc& dc, const Surface& s, const RECT& r);
// The clip the DC draws with, in image coordinates.
QRegion ClipFor(const Dc& dc, const Surface& s);
// The window's host repaints the part of its surface that changed; a bottom-up DIB
// section gets its memory updated.
void Touched(const Surface& s, const QRect& deviceRect);

// The DC's painter on its surface with its clip, already in device space; state set
// through it lasts for this use only.
class Painter {
public:
    Painter(const Dc& dc, const Surface& s);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    QPainter& operator*() { return *m_p; }
    QPainter* operator->() { return m_p; }

private:
    QPainter* m_p;
};
// Ends whatever DC painter draws on `image` (on this thread): before other code paints on
// it with a painter of its own, or replaces or frees it.
void EndPainting(const QImage* image);

// The DC's mix mode on the painter; false for R2_NOP (nothing to draw). R2_BLACK and
// R2_WHITE change the colour.
bool SetupRop2(QPainter& p, const Dc& dc, QColor& color);
// Strokes device points with the DC's pen and mix mode. Thin cosmetic lines are GDI's
// own: each segment leaves out its last pixel, and styled pens step their pattern
// (gaps in the background colour when the DC is opaque).
void StrokePolyline(const Dc& dc, const Surface& s, QPainter& p, const QPolygon& pts, bool closed);

// The pixels RoundRect fills in a device box with w x h corner ellipses (an ellipse when
// they are the box's size); regions of the same shape are these pixels.
QRegion RoundRectRegion(const QRect& box, int w, int h);
// The pixels of a 32-bit image that pass, as a region.
QRegion RegionWhere(const QImage& img, const std::function<bool(QRgb)>& pass);
// The region's edge w pixels wide and h high (what FrameRgn paints).
QRegion RegionRing(const QRegion& r, int w, int h);

// DrawState's looks. render draws the image at (ox, oy) of a DC in a text colour; plain, it
// draws straight onto hdc; with DSS_DISABLED, DSS_MONO or DSS_UNION only the image's shape
// (what it leaves not white on white) is painted: embossed, in hbrFore, or dithered with the
// highlight colour. The pictures' DrawState renders icons through it.
using StateRender = std::function<BOOL(HDC target, int ox, int oy, COLORREF textColour)>;
BOOL DrawStateLook(HDC hdc, HBRUSH hbrFore, int x, int y, int cx, int cy, UINT flags, const StateRender& render);

QColor ToQColor(COLORREF c);
COLORREF FromQRgb(QRgb rgb);
// The colour as it lands on the surface: black or white on a monochrome bitmap.
QColor SurfaceColor(const Surface& s, COLORREF c);
COLORREF MonoOf(COLORREF c);

// A DC on a window's surface (GetDC, GetWindowDC, BeginPaint), with the window's font.
HDC NewWindowDc(HWND hwnd, Dc::Target target, bool paint, const QRegion& paintRegion, HFONT font);
// The screen DC: a picture of the client's own top-level windows where they are.
HDC NewScreenDc();
void FreeDc(HDC hdc);

// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int RegionKind(const QRegion& r);

// --- what the window core lends ------------------------------------------------------------------

// GDI sits below the window core and includes nothing of it: what it needs of windows the
// core lends it as the library loads (core/window_dc.cpp).
struct WindowSide {
    // A window DC's pixels: the window's surface, clipped as the DC's kind asks (the whole
    // window, or the client area and the paint region) and to the window's shape; false
    // when the window is gone or has no surface.
    bool (*resolve)(const Dc& dc, Surface& out) = nullptr;
    // The window's host shows the part of its surface that changed (device coordinates).
    void (*touched)(HWND hwnd, const QRect& deviceRect) = nullptr;
    // The screen DC's picture: the client's own top-level windows where they stand.
    QImage (*screen)() = nullptr;
    // The temporary wrappers (FromHandle) of the running stack, and freeing all of its own.
    std::unordered_map<HGDIOBJ, CGdiObject*>& (*tempObjects)() = nullptr;
    std::unordered_map<HDC, CDC*>& (*tempDcs)() = nullptr;
    void (*freeTemporaries)() = nullptr;
};
void LendWindowSide(const WindowSide& side);
const WindowSide& Lent();

} // namespace vl::mfc::gdi
