// What the list, combo and common controls share: class registration, notifications to
// the parent, colours, fonts and the classic drawing pieces.

#include "mfc/core.h"
#include "mfc/ctl_internal.h"

#include <algorithm>

namespace vl::mfc::ctl {

// Lets controls register their window class, report to their parent and draw the classic raised
// and sunken look, including a vertical scroll bar they paint themselves. Window handles and
// scroll values come in with each call, and nothing is kept here between calls. Painting and hit
// testing of the bar both start from the rectangles that Geometry computes, so what is shown and
// what a click means stay in step. The bar and the edges are built up from Fill, one solid
// rectangle at a time.
ClassRegistration::ClassRegistration(LPCWSTR name, WNDPROC proc, UINT style)
{
    core::WindowClass cls;
    cls.name = name;
    cls.proc = proc;
    cls.style = style | CS_GLOBALCLASS;
    core::AddClass(cls);
}

bool NotifyCommand(HWND hwnd, UINT code)
{
    HWND parent = GetParent(hwnd);
    if (parent) {
        // WM_COMMAND carries the id in the low word and the notification code in the high word, so
        // the id is cut to 16 bits.
        auto id = WORD(GetWindowLongPtrW(hwnd, GWLP_ID));
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
    }
    // The parent's handler runs inside SendMessageW and may destroy the control. On false the
    // caller must not touch the control's state again.
    return IsWindow(hwnd) != FALSE;
}

// The send is synchronous, so hdr may sit on the caller's stack and may be the first member of a
// larger structure whose other fields the caller has filled in. Without a parent the result is 0.
LRESULT NotifyParent(HWND hwnd, NMHDR* hdr, UINT code)
{
    hdr->hwndFrom = hwnd;
    hdr->idFrom = UINT_PTR(GetWindowLongPtrW(hwnd, GWLP_ID));
    hdr->code = code;
    HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

HBRUSH CtlColor(HWND hwnd, HDC hdc, UINT msg, HWND parent)
{
    if (!parent)
        parent = GetParent(hwnd);
    HBRUSH b = nullptr;
    if (parent)
        b = reinterpret_cast<HBRUSH>(SendMessageW(parent, msg, reinterpret_cast<WPARAM>(hdc),
                                                  reinterpret_cast<LPARAM>(hwnd)));
    if (!b)  // a null brush means the parent left the colours to the default
        b = reinterpret_cast<HBRUSH>(DefWindowProcW(hwnd, msg, reinterpret_cast<WPARAM>(hdc),
                                                    reinterpret_cast<LPARAM>(hwnd)));
    return b;
}

// The caller does not own the returned font and must not delete it, whether it is the control's
// own or the stock one.
HFONT ControlFont(HWND hwnd)
{
    auto f = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Measures with the font currently selected into the DC, so select the control's font first. The
// size starts at zero, so a failed measurement gives the minimum of 8.
int TextHeight(HDC hdc)
{
    SIZE sz{0, 0};
    GetTextExtentPoint32W(hdc, L"Ag\x56fd", 3, &sz);
    return std::max<int>(sz.cy, 8);
}

// --- the vertical bar ------------------------------------------------------------------------

namespace {

constexpr int kBar = 17;

struct BarGeometry {
    RECT bar, up, down, track, thumb;
    bool active;
};

BarGeometry Geometry(HWND hwnd, const VScroll& s)
{
    auto w = core::Peek(hwnd);
    BarGeometry g{};
    if (!w)
        return g;
    // The bar lies just right of the client area, in the window coordinates a window DC draws in.
    g.bar = RECT{w->client.right, w->client.top, w->client.right + kBar, w->client.bottom};
    int h = g.bar.bottom - g.bar.top;
    // In a low window the arrows share the height: at 20 pixels each gets 10 and the track is
    // empty.
    int arrow = std::min(kBar, h / 2);
    g.up = RECT{g.bar.left, g.bar.top, g.bar.right, g.bar.top + arrow};
    g.down = RECT{g.bar.left, g.bar.bottom - arrow, g.bar.right, g.bar.bottom};
    g.track = RECT{g.bar.left, g.up.bottom, g.bar.right, g.down.top};
    int range = s.max - s.min + 1;
    g.active = s.page > 0 && range > s.page;
    int trackLen = g.track.bottom - g.track.top;
    if (g.active && trackLen > 8) {
        // With a track of 100, min 0, max 99, page 20 and pos 40, the thumb is 20 long and starts
        // at 80 * 40 / 80 = 40. At pos 80, the last full page, it touches the down arrow.
        int thumbLen = std::max(8, trackLen * s.page / range);
        int span = range - s.page;
        int off = span > 0 ? (trackLen - thumbLen) * (s.pos - s.min) / span : 0;
        g.thumb = RECT{g.bar.left, g.track.top + off, g.bar.right, g.track.top + off + thumbLen};
    } else {
        g.thumb = RECT{0, 0, 0, 0};
    }
    return g;
}

} // namespace

// Draws nothing itself: it flags the non-client area and schedules a paint. The values are not
// stored, so PaintVScroll and VScrollHit need them passed again.
void SetVScroll(HWND hwnd, const VScroll& s)
{
    auto w = core::Peek(hwnd);
    if (!w || !(w->style & WS_VSCROLL))
        return;
    w->ncUpdate = true;
    core::SchedulePaint();
    (void)s;
}

void PaintVScroll(HWND hwnd, const VScroll& s)
{
    auto w = core::Peek(hwnd);
    if (!w || !(w->style & WS_VSCROLL))
        return;
    HDC hdc = GetWindowDC(hwnd);
    if (!hdc)
        return;
    BarGeometry g = Geometry(hwnd, s);
    Fill(hdc, g.bar, GetSysColor(COLOR_3DLIGHT));
    bool enabled = g.active && IsWindowEnabled(hwnd);
    RaisedBox(hdc, g.up, false);
    DrawArrow(hdc, g.up, Arrow::Up, enabled);
    RaisedBox(hdc, g.down, false);
    DrawArrow(hdc, g.down, Arrow::Down, enabled);
    // A disabled window, or a range that fits on one page, shows grey arrows and no thumb.
    if (enabled && g.thumb.bottom > g.thumb.top)
        RaisedBox(hdc, g.thumb, false);
    ReleaseDC(hwnd, hdc);
}

// Expects p in window coordinates, like the rectangles from Geometry. A point on the thumb gives
// the same -1 as a miss, so thumb dragging needs its own test.
int VScrollHit(HWND hwnd, const VScroll& s, POINT p)
{
    BarGeometry g = Geometry(hwnd, s);
    if (!g.active || !PtInRect(&g.bar, p))
        return -1;
    if (PtInRect(&g.up, p))
        return SB_LINEUP;
    if (PtInRect(&g.down, p))
        return SB_LINEDOWN;
    if (p.y < g.thumb.top)
        return SB_PAGEUP;
    if (p.y >= g.thumb.bottom)
        return SB_PAGEDOWN;
    return -1;
}

// --- drawing ------------------------------------------------------------------------------------

void Fill(HDC hdc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(hdc, &r, b);
    DeleteObject(b);
}

namespace {

// The bottom and right sides are painted last, so the top-right and bottom-left corner pixels take
// br.
void Ring(HDC hdc, const RECT& r, COLORREF tl, COLORREF br)
{
    Fill(hdc, RECT{r.left, r.top, r.right, r.top + 1}, tl);
    Fill(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
    Fill(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    Fill(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
}

} // namespace

// Two nested one-pixel rings; r is a copy because it is shrunk for the inner one.
void Edge(HDC hdc, RECT r, bool sunken)
{
    if (sunken) {
        Ring(hdc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
        InflateRect(&r, -1, -1);
        Ring(hdc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    } else {
        Ring(hdc, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        InflateRect(&r, -1, -1);
        Ring(hdc, r, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW));
    }
}

void RaisedBox(HDC hdc, RECT r, bool pressed)
{
    Fill(hdc, r, GetSysColor(COLOR_3DFACE));
    if (pressed)
        Ring(hdc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DSHADOW));
    else
        Edge(hdc, r, false);
}

void DrawArrow(HDC hdc, const RECT& r, Arrow dir, bool enabled)
{
    COLORREF c = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // A 17 by 17 box gives size 4: rows of 1, 3, 5 and 7 pixels, with the tip on the side the
    // arrow points to.
    int size = std::max(1, std::min<int>(4, std::min(r.right - r.left, r.bottom - r.top) / 4));
    for (int i = 0; i < size; ++i) {
        switch (dir) {
        case Arrow::Up: Fill(hdc, RECT{cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1}, c); break;
        case Arrow::Down: Fill(hdc, RECT{cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1}, c); break;
        case Arrow::Left: Fill(hdc, RECT{cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1}, c); break;
        case Arrow::Right: Fill(hdc, RECT{cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1}, c); break;
        }
    }
}

void FocusRect(HDC hdc, const RECT& r)
{
    // A dotted frame, every other pixel, as the classic focus rectangle.
    COLORREF c = GetSysColor(COLOR_WINDOWTEXT);
    for (int x = r.left; x < r.right; x += 2) {
        SetPixel(hdc, x, r.top, c);
        SetPixel(hdc, x, r.bottom - 1, c);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        SetPixel(hdc, r.left, y, c);
        SetPixel(hdc, r.right - 1, y, c);
    }
}

} // namespace vl::mfc::ctl
