// The scroll-bar skin. A skinned window keeps its bars' state itself, in the window property
// "PROP_SkinSB": the window layer asks the skin's handler first for the eight scroll-bar
// calls, and a window procedure in front of the window's own takes the non-client bar area
// (size, painting, hit test, the mouse, the repeat timers). Bars are drawn from one image,
// a grid of 16 x 16 cells 19 pixels apart: rows 0-2 the vertical bar normal, hot and
// pressed, rows 3-5 the horizontal one; columns arrow 1, arrow 2, thumb body, thumb grip and
// (rows 0 and 3 only) the track.
#include "SkinScrollBar.h"
#include "ControlFrame.h"

#include "VarnexLog.h"

#include "mfc/controls.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <memory>

namespace {

constexpr wchar_t kProp[] = L"PROP_SkinSB";
constexpr UINT_PTR kFirstRepeatTimer = 0xFFFD;
constexpr UINT_PTR kRepeatTimer = 0xFFFE;
constexpr UINT kFirstRepeatDelay = 300;
constexpr UINT kRepeatDelay = 40;
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr int kCell = 16;
constexpr int kPitch = 19;
constexpr int kMinThumb = 10;
constexpr int kGripAbove = 24;

enum Part { kNoPart = 0, kArrow1 = 1, kArrow2 = 2, kThumb = 3, kTrack1 = 4, kTrack2 = 5 };
enum DrawState { kNormal = 1, kHot = 2, kPressed = 3, kDisabled = 4 };

struct tagSkinScrollBarState {
    HWND hWnd = nullptr;
    int nDisableFlags = 0;  // bits 0-1 the horizontal bar, 2-3 the vertical one
    SCROLLINFO siHorz{};
    SCROLLINFO siVert{};
    WNDPROC pfnPrevWndProc = nullptr;
    int bLeftScrollBar = 0;
    int bOwnStyleChange = 0;
    int bLeaveTracking = 0;
    int bTracking = 0;
    int nTrackBar = 0;  // 0 horizontal, 1 vertical
    int bRichEdit = 0;
    int nTrackPart = 0;
    int nTrackPos = 0;
    int nDragOffset = 0;
    int nRepeatCommand = 0;  // scroll message in the low word, scroll code in the high word
    int nHotPart = 0;
    int nHotBar = 0;
    CBitmapEx* pImage = nullptr;
};

bool g_hooked = false;

tagSkinScrollBarState* State(HWND hwnd)
{
    return hwnd ? static_cast<tagSkinScrollBarState*>(GetPropW(hwnd, kProp)) : nullptr;
}

SCROLLINFO& Info(tagSkinScrollBarState* s, int nBar)
{
    return nBar == SB_HORZ ? s->siHorz : s->siVert;
}

DWORD StyleBit(int nBar)
{
    return nBar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
}

int DisableBits(const tagSkinScrollBarState* s, int nBar)
{
    return nBar == SB_HORZ ? (s->nDisableFlags & 3) : ((s->nDisableFlags >> 2) & 3);
}

bool NeedsScrolling(const SCROLLINFO& si)
{
    return int64_t(si.nMax) - si.nMin >= int64_t(si.nPage);
}

bool CanScroll(const SCROLLINFO& si)
{
    return int64_t(si.nMax) >= int64_t(si.nPage) && si.nMin < si.nMax && si.nMax != 0;
}

void RecalcFrame(HWND hwnd)
{
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

// Sets or clears style bits without the window hearing of it as a change of its own.
void SetStyleQuietly(tagSkinScrollBarState* s, DWORD style)
{
    s->bOwnStyleChange = 1;
    SetWindowLongPtrW(s->hWnd, GWL_STYLE, LONG_PTR(style));
    if (State(s->hWnd) == s)
        s->bOwnStyleChange = 0;
}

DWORD Style(HWND hwnd)
{
    return DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
}

// --- geometry ------------------------------------------------------------------------------------

struct Geometry {
    RECT bar{};      // screen coordinates
    bool vertical = true;
    int start = 0;   // the bar's first coordinate along it
    int length = 0;
    int arrow = 0;
    int trackStart = 0;
    int trackLen = 0;
    bool hasThumb = false;
    int thumbStart = 0;  // along the bar, screen coordinates
    int thumbLen = 0;
};

RECT ClientOnScreen(HWND hwnd)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    OffsetRect(&r, o.x, o.y);
    return r;
}

Geometry BarGeometry(const tagSkinScrollBarState* s, int nBar)
{
    Geometry g;
    const RECT c = ClientOnScreen(s->hWnd);
    g.vertical = nBar == SB_VERT;
    if (g.vertical) {
        const int cx = GetSystemMetrics(SM_CXVSCROLL);
        g.bar = s->bLeftScrollBar ? RECT{c.left - cx, c.top, c.left, c.bottom} : RECT{c.right, c.top, c.right + cx, c.bottom};
        g.start = c.top;
        g.length = c.bottom - c.top;
        g.arrow = GetSystemMetrics(SM_CYVSCROLL);
    } else {
        g.bar = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        g.start = c.left;
        g.length = c.right - c.left;
        g.arrow = GetSystemMetrics(SM_CXHSCROLL);
    }
    g.arrow = std::min(g.arrow, g.length / 2);
    g.trackStart = g.start + g.arrow;
    g.trackLen = std::max(0, g.length - 2 * g.arrow);
    const SCROLLINFO& si = nBar == SB_HORZ ? s->siHorz : s->siVert;
    if (!CanScroll(si))
        return g;
    const int64_t range = int64_t(si.nMax) - si.nMin + 1;
    int thumbLen = int(int64_t(si.nPage) * g.trackLen / range);
    thumbLen = std::max(thumbLen, kMinThumb);
    // A page as long as the range leaves the thumb nowhere to go: no thumb rather than a
    // division by zero.
    const int64_t divisor = range - std::max<int64_t>(si.nPage, 1);
    if (divisor <= 0 || thumbLen > g.trackLen)
        return g;
    const int room = g.trackLen - thumbLen;
    int64_t offset = (int64_t(si.nPos) - si.nMin) * room / divisor;
    offset = std::clamp<int64_t>(offset, 0, room);
    g.hasThumb = true;
    g.thumbLen = thumbLen;
    g.thumbStart = g.trackStart + int(offset);
    return g;
}

bool BarShown(const tagSkinScrollBarState* s, int nBar)
{
    return (Style(s->hWnd) & StyleBit(nBar)) != 0;
}

int PartAt(const tagSkinScrollBarState* s, int nBar, POINT pt)
{
    const Geometry g = BarGeometry(s, nBar);
    if (!PtInRect(&g.bar, pt))
        return kNoPart;
    if (DisableBits(s, nBar))
        return kNoPart;
    const int along = g.vertical ? pt.y : pt.x;
    if (along < g.start + g.arrow)
        return kArrow1;
    if (along >= g.start + g.length - g.arrow)
        return kArrow2;
    if (!g.hasThumb)
        return kTrack2;
    if (along < g.thumbStart)
        return kTrack1;
    if (along < g.thumbStart + g.thumbLen)
        return kThumb;
    return kTrack2;
}

// Which bar a screen point is on: SB_HORZ, SB_VERT, or -1 (the size box gives -2).
int BarAt(const tagSkinScrollBarState* s, POINT pt)
{
    const bool v = BarShown(s, SB_VERT);
    const bool h = BarShown(s, SB_HORZ);
    if (v) {
        const Geometry g = BarGeometry(s, SB_VERT);
        if (PtInRect(&g.bar, pt))
            return SB_VERT;
    }
    if (h) {
        const Geometry g = BarGeometry(s, SB_HORZ);
        if (PtInRect(&g.bar, pt))
            return SB_HORZ;
    }
    if (v && h) {
        const Geometry gv = BarGeometry(s, SB_VERT);
        const Geometry gh = BarGeometry(s, SB_HORZ);
        const RECT box{gv.bar.left, gh.bar.top, gv.bar.right, gh.bar.bottom};
        if (PtInRect(&box, pt))
            return -2;
    }
    return -1;
}

// --- drawing -------------------------------------------------------------------------------------

struct ImageDc {
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    explicit ImageDc(HBITMAP bitmap)
    {
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~ImageDc()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    ImageDc(const ImageDc&) = delete;
    ImageDc& operator=(const ImageDc&) = delete;
};

// A cell (or part of one) into a rectangle: keyed when the rectangle is at most a cell
// thick; a thicker one (the layer's bars are 17 pixels) gets the cell stretched as it is.
void Cell(HDC target, const RECT& dst, HDC image, int sx, int sy, int sw, int sh, bool vertical)
{
    const int w = dst.right - dst.left, h = dst.bottom - dst.top;
    if (w <= 0 || h <= 0)
        return;
    const int thick = vertical ? w : h;
    if (thick <= kCell)
        TransparentBlt(target, dst.left, dst.top, w, h, image, sx, sy, sw, sh, kKey);
    else
        StretchBlt(target, dst.left, dst.top, w, h, image, sx, sy, sw, sh, SRCCOPY);
}

int Row(int nBar, int state)
{
    const int r = state == kHot ? 1 : state == kPressed ? 2 : 0;
    return (nBar == SB_HORZ ? 3 : 0) + r;
}

void DrawArrow(HDC dc, HDC image, int nBar, int part, const RECT& r, int state)
{
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int sx = (part == kArrow1 ? 0 : 1) * kPitch, sy = Row(nBar, state) * kPitch;
    if (w <= kCell)
        TransparentBlt(dc, r.left, r.top, w, h, image, sx, sy, std::min(w, kCell), std::min(h, kCell), kKey);
    else
        StretchBlt(dc, r.left, r.top, w, h, image, sx, sy, kCell, kCell, SRCCOPY);
}

void DrawTrack(HDC dc, HDC image, int nBar, const RECT& r)
{
    Cell(dc, r, image, 4 * kPitch, (nBar == SB_HORZ ? 3 : 0) * kPitch, kCell, kCell, nBar == SB_VERT);
}

// The thumb, built off screen on white: the body's ends (4 pixels each) at both ends, its
// middle rows repeated between them, the grip centred on a thumb longer than 24 pixels.
void DrawThumb(HDC dc, HDC image, int nBar, const RECT& r, int state)
{
    const bool vertical = nBar == SB_VERT;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int len = vertical ? h : w;
    const int thick = vertical ? w : h;
    if (w <= 0 || h <= 0)
        return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, w, h};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int bx = 2 * kPitch, by = Row(nBar, state) * kPitch;
    auto piece = [&](int at, int n, int from) {
        // `n` pixels of the body from its offset `from`, at `at` along the thumb.
        if (n <= 0)
            return;
        if (vertical)
            StretchBlt(mem, 0, at, thick, n, image, bx, by + from, kCell, n, SRCCOPY);
        else
            StretchBlt(mem, at, 0, n, thick, image, bx + from, by, n, kCell, SRCCOPY);
    };
    for (int at = 4; at < len - 4; at += 8)
        piece(at, std::min(8, len - 4 - at), 4);
    piece(0, std::min(4, len), 0);
    if (len > 4)
        piece(len - 4, 4, kCell - 4);
    if (len > kGripAbove) {
        const int g = (len - kCell) / 2;
        if (vertical)
            StretchBlt(mem, 0, g, thick, kCell, image, 3 * kPitch, by, kCell, kCell, SRCCOPY);
        else
            StretchBlt(mem, g, 0, kCell, thick, image, 3 * kPitch, by, kCell, kCell, SRCCOPY);
    }
    if (thick <= kCell)
        TransparentBlt(dc, r.left, r.top, w, h, mem, 0, 0, w, h, kKey);
    else
        BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

int ArrowState(const tagSkinScrollBarState* s, int nBar, int part)
{
    const int bits = DisableBits(s, nBar);
    if (bits || !CanScroll(nBar == SB_HORZ ? s->siHorz : s->siVert))
        return kDisabled;
    const bool hot = s->nHotBar == nBar && s->nHotPart == part;
    if (hot && s->bTracking && s->nTrackBar == nBar && s->nTrackPart == part)
        return kPressed;
    return hot ? kHot : kNormal;
}

int ThumbState(const tagSkinScrollBarState* s, int nBar)
{
    if (s->bTracking && s->nTrackBar == nBar && s->nTrackPart == kThumb)
        return kPressed;
    return s->nHotBar == nBar && s->nHotPart == kThumb ? kHot : kNormal;
}

// Draws one bar on the window's whole-window DC.
void DrawBar(tagSkinScrollBarState* s, int nBar)
{
    if (!s->pImage || !s->pImage->GetSafeHandle() || !BarShown(s, nBar))
        return;
    HDC dc = GetWindowDC(s->hWnd);
    if (!dc)
        return;
    RECT wr{};
    GetWindowRect(s->hWnd, &wr);
    Geometry g = BarGeometry(s, nBar);
    auto local = [&](RECT r) {
        OffsetRect(&r, -wr.left, -wr.top);
        return r;
    };
    auto span = [&](int from, int to) {
        // A piece of the bar between two coordinates along it, in window coordinates.
        RECT r = g.vertical ? RECT{g.bar.left, from, g.bar.right, to} : RECT{from, g.bar.top, to, g.bar.bottom};
        return local(r);
    };
    ImageDc image(static_cast<HBITMAP>(s->pImage->GetSafeHandle()));
    const int end = g.start + g.length;
    DrawArrow(dc, image.dc, nBar, kArrow1, span(g.start, g.start + g.arrow), ArrowState(s, nBar, kArrow1));
    DrawArrow(dc, image.dc, nBar, kArrow2, span(end - g.arrow, end), ArrowState(s, nBar, kArrow2));
    const int trackEnd = g.trackStart + g.trackLen;
    const bool disabled = DisableBits(s, nBar) != 0;
    if (!g.hasThumb || disabled || g.trackLen < g.thumbLen) {
        DrawTrack(dc, image.dc, nBar, span(g.trackStart, trackEnd));
    } else {
        DrawTrack(dc, image.dc, nBar, span(g.trackStart, g.thumbStart));
        DrawTrack(dc, image.dc, nBar, span(g.thumbStart + g.thumbLen, trackEnd));
        DrawThumb(dc, image.dc, nBar, span(g.thumbStart, g.thumbStart + g.thumbLen), ThumbState(s, nBar));
    }
    ReleaseDC(s->hWnd, dc);
}

void DrawBars(tagSkinScrollBarState* s)
{
    DrawBar(s, SB_VERT);
    if (State(s->hWnd) == s)
        DrawBar(s, SB_HORZ);
}

// A new hot part: the bars it touches are drawn again.
void SetHot(tagSkinScrollBarState* s, int nBar, int part)
{
    if (s->nHotBar == nBar && s->nHotPart == part)
        return;
    const int oldBar = s->nHotBar;
    s->nHotBar = nBar;
    s->nHotPart = part;
    DrawBar(s, oldBar == 0 ? SB_HORZ : SB_VERT);
    if (nBar != oldBar)
        DrawBar(s, nBar == 0 ? SB_HORZ : SB_VERT);
}

// --- the stored state ----------------------------------------------------------------------------

int64_t MaxPos(const SCROLLINFO& si)
{
    return int64_t(si.nMax) - (std::max<int64_t>(si.nPage, 1) - 1);
}

int ClampPos(const SCROLLINFO& si, int pos)
{
    return int(std::max<int64_t>(si.nMin, std::min<int64_t>(pos, MaxPos(si))));
}

UINT ClampPage(const SCROLLINFO& si, UINT page)
{
    const int64_t span = int64_t(si.nMax) - si.nMin + 1;
    return UINT(std::min<int64_t>(page, std::max<int64_t>(span, 0)));
}

// Applies a SCROLLINFO to the stored one; true when a value changed.
bool UpdateInfo(SCROLLINFO& cur, const SCROLLINFO& si)
{
    SCROLLINFO n = cur;
    if (si.fMask & SIF_RANGE) {
        const int mx = std::max(si.nMin, si.nMax);
        if (si.nMin != n.nMin || mx != n.nMax) {
            n.nMin = si.nMin;
            n.nMax = mx;
            n.nPage = ClampPage(n, n.nPage);
            n.nPos = ClampPos(n, n.nPos);
        }
    }
    if (si.fMask & SIF_PAGE)
        n.nPage = ClampPage(n, si.nPage);
    if (si.fMask & SIF_POS)
        n.nPos = ClampPos(n, si.nPos);
    if (si.fMask & SIF_TRACKPOS)
        n.nTrackPos = si.nTrackPos;
    const bool changed = n.nMin != cur.nMin || n.nMax != cur.nMax || n.nPage != cur.nPage || n.nPos != cur.nPos ||
                         n.nTrackPos != cur.nTrackPos;
    cur = n;
    return changed;
}

void SetArrowsDisabled(tagSkinScrollBarState* s, int nBar, bool disabled)
{
    const int shift = nBar == SB_HORZ ? 0 : 2;
    s->nDisableFlags = (s->nDisableFlags & ~(3 << shift)) | ((disabled ? 3 : 0) << shift);
}

int SkinnedSetScrollInfo(tagSkinScrollBarState* s, int nBar, const SCROLLINFO& si, BOOL redraw)
{
    if (nBar != SB_HORZ && nBar != SB_VERT)
        return 0;
    const HWND hwnd = s->hWnd;
    if (redraw && !IsWindowVisible(hwnd))
        redraw = FALSE;
    const DWORD bit = StyleBit(nBar);
    const bool hadBit = (Style(hwnd) & bit) != 0;
    if (!(si.fMask & SIF_RANGE) && !hadBit)
        return 0;
    SCROLLINFO& cur = Info(s, nBar);
    const int oldPos = cur.nPos;
    const bool changed = UpdateInfo(cur, si);
    const bool keepBar = (si.fMask & SIF_DISABLENOSCROLL) != 0;
    const bool need = NeedsScrolling(cur);
    // The bar comes with a need to scroll and goes without one, unless asked to stay.
    if (keepBar)
        SetStyleQuietly(s, Style(hwnd) | bit);
    else if (changed)
        SetStyleQuietly(s, need ? (Style(hwnd) | bit) : (Style(hwnd) & ~bit));
    if (State(hwnd) != s)
        return cur.nPos;
    if (!keepBar) {
        if (need != hadBit) {
            RecalcFrame(hwnd);
            return (si.fMask & SIF_POS) ? oldPos : Info(s, nBar).nPos;
        }
    } else if (hadBit) {
        SetArrowsDisabled(s, nBar, !need);
    }
    if (!need || !redraw)
        return cur.nPos;
    if (hadBit)
        DrawBar(s, nBar);
    else if (CanScroll(si))
        RecalcFrame(hwnd);
    if (State(hwnd) != s)
        return 0;
    return (!changed && (si.fMask & SIF_POS)) ? oldPos : Info(s, nBar).nPos;
}

BOOL SkinnedGetScrollInfo(tagSkinScrollBarState* s, int nBar, SCROLLINFO& si)
{
    if (si.cbSize != 28 || (nBar != SB_HORZ && nBar != SB_VERT))
        return FALSE;
    const SCROLLINFO& cur = Info(s, nBar);
    if (si.fMask & SIF_PAGE)
        si.nPage = cur.nPage;
    if (si.fMask & SIF_POS)
        si.nPos = cur.nPos;
    if (si.fMask & SIF_TRACKPOS)
        si.nTrackPos = cur.nTrackPos;
    if (si.fMask & SIF_RANGE) {
        si.nMin = cur.nMin;
        si.nMax = cur.nMax;
        return TRUE;
    }
    return (si.fMask & (SIF_PAGE | SIF_POS | SIF_TRACKPOS)) ? TRUE : FALSE;
}

BOOL SkinnedShowScrollBar(tagSkinScrollBarState* s, int nBar, BOOL show)
{
    const HWND hwnd = s->hWnd;
    if (nBar == SB_CTL) {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    DWORD bits = nBar == SB_HORZ ? WS_HSCROLL : nBar == SB_VERT ? WS_VSCROLL : nBar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : 0;
    if (!bits)
        return TRUE;
    const DWORD old = Style(hwnd);
    const DWORD now = show ? (old | bits) : (old & ~bits);
    if (now != old) {
        SetStyleQuietly(s, now);
        RecalcFrame(hwnd);
    }
    return TRUE;
}

BOOL SkinnedEnableScrollBar(tagSkinScrollBarState* s, UINT wSBflags, UINT flags)
{
    if (wSBflags != SB_HORZ && wSBflags != SB_VERT && wSBflags != SB_BOTH)
        return FALSE;
    bool any = false;
    for (int nBar : {SB_HORZ, SB_VERT}) {
        if (!(wSBflags == SB_BOTH || int(wSBflags) == nBar))
            continue;
        const int shift = nBar == SB_HORZ ? 0 : 2;
        const int before = s->nDisableFlags;
        if (flags & 3)
            s->nDisableFlags |= int(flags & 3) << shift;
        else
            s->nDisableFlags &= ~(3 << shift);
        if (s->nDisableFlags != before) {
            any = true;
            if (BarShown(s, nBar))
                DrawBar(s, nBar);
            if (State(s->hWnd) != s)
                return TRUE;
        }
    }
    return any;
}

// --- holding a part ------------------------------------------------------------------------------

// Sends the bar's scroll message; false when the window went away while it was handled.
bool SendScroll(tagSkinScrollBarState* s, int trackBar, int code, int pos = 0)
{
    const HWND hwnd = s->hWnd;
    SendMessageW(hwnd, trackBar == 1 ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(pos)), 0);
    return State(hwnd) == s;
}

int BarIndex(int nBar)
{
    return nBar == SB_VERT ? 1 : 0;
}

int BarOf(int index)
{
    return index == 1 ? SB_VERT : SB_HORZ;
}

void TakePart(tagSkinScrollBarState* s, int nBar, POINT pt)
{
    const int part = PartAt(s, nBar, pt);
    if (part == kNoPart)
        return;
    const Geometry g = BarGeometry(s, nBar);
    s->bTracking = 1;
    s->nTrackBar = BarIndex(nBar);
    s->nTrackPart = part;
    SetCapture(s->hWnd);
    if (part == kThumb) {
        s->nTrackPos = Info(s, nBar).nPos;
        s->nDragOffset = (g.vertical ? pt.y : pt.x) - g.thumbStart;
        DrawBar(s, nBar);
        return;
    }
    static const int codes[] = {0, SB_LINEUP, SB_LINEDOWN, 0, SB_PAGEUP, SB_PAGEDOWN};
    const UINT msg = nBar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    s->nRepeatCommand = int(MAKELONG(WORD(msg), WORD(codes[part])));
    DrawBar(s, nBar);
    if (!SendScroll(s, s->nTrackBar, codes[part]))
        return;
    SetTimer(s->hWnd, kFirstRepeatTimer, kFirstRepeatDelay, nullptr);
}

void DragThumb(tagSkinScrollBarState* s, POINT pt)
{
    const int nBar = BarOf(s->nTrackBar);
    SCROLLINFO& si = Info(s, nBar);
    if (si.nMax < si.nMin)
        return;
    const Geometry g = BarGeometry(s, nBar);
    const int room = g.trackLen - g.thumbLen;
    int pos = si.nMin;
    // A thumb that fills its track has one position to give: nMin.
    if (g.hasThumb && room > 0) {
        const int along = std::clamp((g.vertical ? pt.y : pt.x) - g.trackStart - s->nDragOffset, 0, room);
        const int64_t span = int64_t(si.nMax) - si.nMin - std::max<int64_t>(si.nPage, 1) + 1;
        pos = int(si.nMin + int64_t(along) * std::max<int64_t>(span, 0) / room);
    }
    if (pos == si.nPos)
        return;
    si.nTrackPos = pos;
    s->nTrackPos = pos;
    DrawBar(s, nBar);
    SendScroll(s, s->nTrackBar, s->bRichEdit ? SB_THUMBPOSITION : SB_THUMBTRACK, pos);
}

void CheckHeldPart(tagSkinScrollBarState* s, POINT pt)
{
    const int nBar = BarOf(s->nTrackBar);
    const int bar = BarAt(s, pt);
    if (bar == nBar && PartAt(s, nBar, pt) == s->nTrackPart)
        SetHot(s, s->nTrackBar, s->nTrackPart);
    else
        SetHot(s, s->nHotBar, kNoPart);
}

void Release(tagSkinScrollBarState* s, POINT pt)
{
    const HWND hwnd = s->hWnd;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (State(hwnd) != s)
        return;
    const int trackBar = s->nTrackBar;
    if (s->nTrackPart == kThumb) {
        if (!SendScroll(s, trackBar, SB_THUMBPOSITION, s->nTrackPos) || !SendScroll(s, trackBar, SB_ENDSCROLL))
            return;
        const int bar = BarAt(s, pt);
        if (bar >= 0)
            SetHot(s, BarIndex(bar), PartAt(s, bar, pt));
        else
            SetHot(s, s->nHotBar, kNoPart);
    } else {
        KillTimer(hwnd, kFirstRepeatTimer);
        KillTimer(hwnd, kRepeatTimer);
        if (!SendScroll(s, trackBar, SB_ENDSCROLL))
            return;
    }
    s->nDragOffset = 0;
    s->nRepeatCommand = 0;
    s->nTrackPart = 0;
    s->bTracking = 0;
    s->nTrackPos = 0;
    DrawBar(s, BarOf(trackBar));
}

POINT ScreenPoint(HWND hwnd, LPARAM lParam)
{
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &p);
    return p;
}

// --- the window procedure ------------------------------------------------------------------------

LRESULT CallPrev(tagSkinScrollBarState* s, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return s->pfnPrevWndProc ? CallWindowProcW(s->pfnPrevWndProc, hwnd, msg, wParam, lParam)
                             : DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Runs the previous procedure with the bars' style bits off, so that it leaves their room to
// the skin.
LRESULT CallPrevWithoutBars(tagSkinScrollBarState* s, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const DWORD style = Style(hwnd);
    const DWORD bars = style & (WS_HSCROLL | WS_VSCROLL);
    if (bars)
        SetStyleQuietly(s, style & ~bars);
    const LRESULT r = CallPrev(s, hwnd, msg, wParam, lParam);
    if (bars && State(hwnd) == s)
        SetStyleQuietly(s, Style(hwnd) | bars);
    return r;
}

LRESULT CALLBACK SkinScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    tagSkinScrollBarState* s = State(hwnd);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCALCSIZE: {
        const LRESULT r = CallPrevWithoutBars(s, hwnd, msg, wParam, lParam);
        if (State(hwnd) != s)
            return r;
        RECT* rc = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        if (!rc)
            return r;
        const DWORD style = Style(hwnd);
        const int cy = GetSystemMetrics(SM_CYHSCROLL), cx = GetSystemMetrics(SM_CXVSCROLL);
        if ((style & WS_HSCROLL) && rc->bottom - rc->top > cy)
            rc->bottom -= cy;
        if ((style & WS_VSCROLL) && rc->right - rc->left > cx) {
            if (s->bLeftScrollBar)
                rc->left += cx;
            else
                rc->right -= cx;
        }
        return r;
    }
    case WM_NCPAINT:
        CallPrevWithoutBars(s, hwnd, msg, wParam, lParam);
        if (State(hwnd) == s)
            DrawBars(s);
        return 0;
    case WM_NCHITTEST: {
        const int bar = BarAt(s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (bar == SB_VERT)
            return HTVSCROLL;
        if (bar == SB_HORZ)
            return HTHSCROLL;
        if (bar == -2)
            return HTGROWBOX;
        return CallPrev(s, hwnd, msg, wParam, lParam);
    }
    case WM_NCMOUSEMOVE: {
        if (!s->bLeaveTracking && !s->bTracking) {
            TRACKMOUSEEVENT t;
            if (TrackMouseLeave(hwnd, t, TME_NONCLIENT))
                s->bLeaveTracking = 1;
        }
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (wParam == HTGROWBOX) {
            SetHot(s, s->nHotBar, kNoPart);
        } else if (wParam == HTHSCROLL || wParam == HTVSCROLL) {
            const int nBar = wParam == HTVSCROLL ? SB_VERT : SB_HORZ;
            SetHot(s, BarIndex(nBar), PartAt(s, nBar, pt));
        }
        if (State(hwnd) != s)
            return 0;
        return CallPrev(s, hwnd, msg, wParam, lParam);
    }
    case WM_NCMOUSELEAVE:
        s->bLeaveTracking = 0;
        if (!s->bTracking)
            SetHot(s, s->nHotBar, kNoPart);
        return 0;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTHSCROLL || wParam == HTVSCROLL) {
            const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const int nBar = wParam == HTVSCROLL ? SB_VERT : SB_HORZ;
            SetHot(s, BarIndex(nBar), PartAt(s, nBar, pt));
            TakePart(s, nBar, pt);
            return 0;
        }
        return CallPrev(s, hwnd, msg, wParam, lParam);
    case WM_MOUSEMOVE:
        if (s->bTracking && (wParam & MK_LBUTTON)) {
            const POINT pt = ScreenPoint(hwnd, lParam);
            if (s->nTrackPart == kThumb)
                DragThumb(s, pt);
            else
                CheckHeldPart(s, pt);
            return 0;
        }
        return CallPrev(s, hwnd, msg, wParam, lParam);
    case WM_LBUTTONUP:
        if (s->bTracking) {
            Release(s, ScreenPoint(hwnd, lParam));
            return 0;
        }
        return CallPrev(s, hwnd, msg, wParam, lParam);
    case WM_TIMER:
        if (wParam == kFirstRepeatTimer) {
            KillTimer(hwnd, kFirstRepeatTimer);
            SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
            return 0;
        }
        if (wParam == kRepeatTimer) {
            if (!s->bTracking) {
                KillTimer(hwnd, kRepeatTimer);
                return 0;
            }
            if (s->nHotPart == s->nTrackPart && s->nHotBar == s->nTrackBar)
                SendMessageW(hwnd, LOWORD(DWORD(s->nRepeatCommand)), MAKEWPARAM(HIWORD(DWORD(s->nRepeatCommand)), 0), 0);
            return 0;
        }
        return CallPrev(s, hwnd, msg, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
        return 0;
    case WM_STYLECHANGED:
        if (s->bOwnStyleChange)
            return 0;
        if (wParam == WPARAM(GWL_EXSTYLE)) {
            const int left = (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) ? 1 : 0;
            if (left != s->bLeftScrollBar) {
                s->bLeftScrollBar = left;
                RecalcFrame(hwnd);
                if (State(hwnd) != s)
                    return 0;
            }
        }
        return CallPrev(s, hwnd, msg, wParam, lParam);
    case WM_NCDESTROY: {
        const LRESULT r = CallPrev(s, hwnd, msg, wParam, lParam);
        UnSkinScrollBar(hwnd);
        return r;
    }
    }
    return CallPrev(s, hwnd, msg, wParam, lParam);
}

// --- the layer's questions -----------------------------------------------------------------------

// Answers the window layer's scroll-bar calls for a skinned window once the interception is
// in place; a window without the property is left to the layer.
class SkinBarHandler : public vl::mfc::ScrollBarHandler {
public:
    bool SetScrollInfo(HWND hwnd, int nBar, const SCROLLINFO& si, BOOL bRedraw, int& newPos) override
    {
        auto* s = Skinned(hwnd);
        if (!s)
            return false;
        newPos = SkinnedSetScrollInfo(s, nBar, si, bRedraw);
        return true;
    }
    bool GetScrollInfo(HWND hwnd, int nBar, SCROLLINFO& si, BOOL& result) override
    {
        auto* s = Skinned(hwnd);
        if (!s)
            return false;
        result = SkinnedGetScrollInfo(s, nBar, si);
        return true;
    }
    bool ShowScrollBar(HWND hwnd, int nBar, BOOL bShow, BOOL& result) override
    {
        auto* s = Skinned(hwnd);
        if (!s)
            return false;
        result = SkinnedShowScrollBar(s, nBar, bShow);
        return true;
    }
    bool EnableScrollBar(HWND hwnd, UINT wSBflags, UINT wArrows, BOOL& result) override
    {
        auto* s = Skinned(hwnd);
        if (!s)
            return false;
        result = SkinnedEnableScrollBar(s, wSBflags, wArrows);
        return true;
    }
    bool SetScrollPos(HWND hwnd, int nBar, int nPos, BOOL bRedraw, int& oldPos) override
    {
        auto* s = Skinned(hwnd);
        if (!s)
            return false;
        oldPos = 0;
        if (nBar != SB_HORZ && nBar != SB_VERT)
            return true;
        SCROLLINFO& si = Info(s, nBar);
        oldPos = si.nPos;
        si.nPos = nPos;
        if (bRedraw)
            DrawBar(s, nBar);
        return true;
    }
    bool SetScrollRange(HWND hwnd, int nBar, int nMin, int nMax, BOOL bRedraw, BOOL& result) override
    {
        auto* s = Skinned(hwnd);
        if (!s)
            return false;
        result = FALSE;
        if (nBar != SB_HORZ && nBar != SB_VERT)
            return true;
        SCROLLINFO& si = Info(s, nBar);
        si.nMin = nMin;
        si.nMax = nMax;
        if (nMin == 0 && nMax == 0)
            SkinnedShowScrollBar(s, nBar, FALSE);
        if (bRedraw && State(hwnd) == s)
            DrawBar(s, nBar);
        result = TRUE;
        return true;
    }
    bool PaintScrollBar(HWND hwnd, HDC, int nBar, const RECT&) override
    {
        auto* s = State(hwnd);
        if (!s)
            return false;
        DrawBar(s, nBar);
        return true;
    }
    bool HitTest(HWND hwnd, POINT pt, LRESULT& ht) override
    {
        auto* s = State(hwnd);
        if (!s)
            return false;
        const int bar = BarAt(s, pt);
        if (bar == -1)
            return false;
        ht = bar == SB_VERT ? HTVSCROLL : bar == SB_HORZ ? HTHSCROLL : HTGROWBOX;
        return true;
    }
    bool TrackScrollBar(HWND hwnd, int nBar, POINT pt) override
    {
        auto* s = State(hwnd);
        if (!s)
            return false;
        TakePart(s, nBar, pt);
        return true;
    }

private:
    static tagSkinScrollBarState* Skinned(HWND hwnd) { return g_hooked ? State(hwnd) : nullptr; }
};

bool IsRichEditClass(HWND hwnd)
{
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    std::wstring n(name);
    for (auto& c : n)
        c = wchar_t(std::towlower(c));
    return n == L"richedit20a" || n == L"richedit20w";
}

} // namespace

bool InstallScrollBarHooks()
{
    g_hooked = true;
    return true;
}

bool RemoveScrollBarHooks()
{
    g_hooked = false;
    return true;
}

bool SkinScrollBar(HWND hwnd, CBitmapEx* image)
{
    if (!hwnd || !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (auto* s = State(hwnd)) {
        s->pImage = image;
        DrawBars(s);
        return true;
    }
    if (!image || !image->GetSafeHandle()) {
        LogPrint(L"skin: scroll bars of window %p left unskinned: the image holds no bitmap", static_cast<void*>(hwnd));
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    auto state = std::make_unique<tagSkinScrollBarState>();
    state->hWnd = hwnd;
    const DWORD style = Style(hwnd);
    // The bars' values so far come from the layer; the skin keeps them from now on.
    for (int nBar : {SB_HORZ, SB_VERT}) {
        if (!(style & StyleBit(nBar)))
            continue;
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        if (GetScrollInfo(hwnd, nBar, &si)) {
            si.cbSize = sizeof(SCROLLINFO);
            si.fMask = 0;
            Info(state.get(), nBar) = si;
        }
    }
    state->bLeftScrollBar = (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) ? 1 : 0;
    state->pImage = image;
    state->bRichEdit = IsRichEditClass(hwnd) ? 1 : 0;
    if (!SetPropW(hwnd, kProp, HANDLE(state.get()))) {
        LogPrint(L"skin: scroll bars of window %p left unskinned: its property could not be set", static_cast<void*>(hwnd));
        return false;
    }
    tagSkinScrollBarState* s = state.release();
    s->pfnPrevWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinScrollBarProc)));
    vl::mfc::SetScrollBarHandler(hwnd, std::make_shared<SkinBarHandler>());
    RecalcFrame(hwnd);
    return true;
}

bool UnSkinScrollBar(HWND hwnd)
{
    tagSkinScrollBarState* s = State(hwnd);
    if (!s)
        return false;
    const SCROLLINFO horz = s->siHorz, vert = s->siVert;
    const int disabled = s->nDisableFlags;
    if (s->bTracking && GetCapture() == hwnd)
        ReleaseCapture();
    KillTimer(hwnd, kFirstRepeatTimer);
    KillTimer(hwnd, kRepeatTimer);
    if (s->pfnPrevWndProc)
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->pfnPrevWndProc));
    RemovePropW(hwnd, kProp);
    vl::mfc::SetScrollBarHandler(hwnd, nullptr);
    delete s;
    if (!IsWindow(hwnd))
        return true;
    // The layer takes the bars over with the values they had under the skin.
    const struct {
        int nBar;
        SCROLLINFO si;
        int bits;
    } bars[] = {{SB_VERT, vert, (disabled >> 2) & 3}, {SB_HORZ, horz, disabled & 3}};
    for (const auto& b : bars) {
        SCROLLINFO si = b.si;
        si.cbSize = sizeof(SCROLLINFO);
        si.fMask = SIF_ALL;
        SetScrollInfo(hwnd, b.nBar, &si, TRUE);
        EnableScrollBar(hwnd, UINT(b.nBar), UINT(b.bits));
    }
    return true;
}
