// Scroll bars: the window's own WS_HSCROLL / WS_VSCROLL bars in its non-client area and
// the ScrollBar control share one model (range, page, position, disabled arrows), one
// layout, one painter and one tracker. A handler installed on a window (a skin) is asked
// first by every call and by the non-client painting, hit test and press.

#include <QMouseEvent>

#include "mfc/core/control_core.h"
#include "mfc/controls.h"

#include <algorithm>

using namespace vl::mfc::core;

namespace vl::mfc::core {

namespace {

// The state of one bar. Positions run from min to MaxPos, which is below max once a page is larger
// than 1.
struct Bar {
    int min = 0;
    int max = 100;
    // Zero means no page size, and LayoutBar then makes the thumb as long as the bar is thick.
    UINT page = 0;
    int pos = 0;
    // Valid only while tracking is set. A drag moves this value and leaves pos alone until the
    // owner sets a new position.
    int trackPos = 0;
    UINT disabledArrows = 0;  // ESB_DISABLE_* bits
    bool tracking = false;
};

// Hangs on a window as its scroll state. The array is indexed directly by SB_HORZ, SB_VERT and
// SB_CTL (0, 1, 2), so its order is fixed.
struct ScrollBars {
    Bar bars[3];  // SB_HORZ, SB_VERT, SB_CTL
    bool isControl = false;
    std::shared_ptr<vl::mfc::ScrollBarHandler> handler;
};

// Creates the state on first use, so callers need no null check. The cast relies on nothing but a
// ScrollBars being stored in w->scrollBars.
std::shared_ptr<ScrollBars> BarsOf(const WindowPtr& w)
{
    if (!w->scrollBars)
        w->scrollBars = std::make_shared<ScrollBars>();
    return std::static_pointer_cast<ScrollBars>(w->scrollBars);
}

// Unlike BarsOf this creates nothing. The returned shared pointer keeps the handler alive during a
// call, even if that call replaces it on the window.
std::shared_ptr<vl::mfc::ScrollBarHandler> HandlerOf(const WindowPtr& w)
{
    return w->scrollBars ? std::static_pointer_cast<ScrollBars>(w->scrollBars)->handler : nullptr;
}

// The highest position the thumb can reach: with a page, the last page ends at nMax.
int MaxPos(const Bar& b)
{
    // With min 0, max 99 and page 10 the result is 90, where the thumb shows items 90 to 99. Pages
    // of 0 and 1 both leave max reachable, and a page larger than the range yields min.
    return std::max(b.min, b.max - std::max(int(b.page) - 1, 0));
}

bool Scrollable(const Bar& b)
{
    return MaxPos(b) > b.min;
}

constexpr int kThickness = 17;
// Serves both as the shortest thumb and as the shortest track that gets one.
constexpr int kMinThumb = 8;
constexpr UINT kFirstDelay = 200;   // ms before an arrow or page press repeats
constexpr UINT kRepeatDelay = 50;   // ms between repeats
constexpr UINT_PTR kTrackTimer = 0xFFFF5C01u;

// Listed in order along the bar, from the top or left end to the bottom or right end.
enum Part { kNone = 0, kArrow1, kPage1, kThumb, kPage2, kArrow2 };

// The geometry of one bar, in the same coordinates as the rectangle given to LayoutBar. thumb and
// thumbLen mean something only when hasThumb is set.
struct Layout {
    bool vertical = true;
    RECT arrow1{}, arrow2{}, track{}, thumb{};
    bool hasThumb = false;
    int trackStart = 0;  // along the bar
    int trackLen = 0;
    int thumbLen = 0;
};

// Painting and hit testing both go through this function, so what is drawn and what can be pressed
// stay in step. It returns without a thumb when there is nothing to scroll or no room to move.
Layout LayoutBar(const RECT& r, bool vertical, const Bar& b, bool enabled)
{
    Layout l;
    l.vertical = vertical;
    int len = vertical ? r.bottom - r.top : r.right - r.left;
    int thick = vertical ? r.right - r.left : r.bottom - r.top;
    // On a short bar the arrows shrink to share the length: 20 long and 17 thick gives two arrows
    // of 10 and an empty track.
    int arrow = std::min(thick, len / 2);
    if (vertical) {
        l.arrow1 = RECT{r.left, r.top, r.right, r.top + arrow};
        l.arrow2 = RECT{r.left, r.bottom - arrow, r.right, r.bottom};
        l.track = RECT{r.left, r.top + arrow, r.right, r.bottom - arrow};
        l.trackStart = r.top + arrow;
    } else {
        l.arrow1 = RECT{r.left, r.top, r.left + arrow, r.bottom};
        l.arrow2 = RECT{r.right - arrow, r.top, r.right, r.bottom};
        l.track = RECT{r.left + arrow, r.top, r.right - arrow, r.bottom};
        l.trackStart = r.left + arrow;
    }
    l.trackLen = std::max(0, len - 2 * arrow);
    if (!enabled || !Scrollable(b) || b.disabledArrows == ESB_DISABLE_BOTH || l.trackLen < kMinThumb)
        return l;
    int range = b.max - b.min + 1;
    // The thumb takes the page's share of the track: 166 pixels, 100 items and a page of 10 give
    // 16. The 64-bit product avoids overflow with large ranges.
    int thumbLen = b.page ? int(qint64(l.trackLen) * b.page / range) : thick;
    // std::clamp needs its lower bound no higher than its upper one, which the kMinThumb test on
    // trackLen above ensures.
    thumbLen = std::clamp(thumbLen, kMinThumb, l.trackLen);
    if (thumbLen >= l.trackLen)
        return l;
    int pos = b.tracking ? b.trackPos : b.pos;
    int span = MaxPos(b) - b.min;
    // Maps the position onto the free part of the track. With trackStart 17, trackLen 166, thumb
    // 16, span 90 and position 45 the thumb starts at 17 + 150 * 45 / 90 = 92. The Scrollable test
    // above keeps span from being zero.
    int at = l.trackStart + int(qint64(l.trackLen - thumbLen) * (std::clamp(pos, b.min, MaxPos(b)) - b.min) / span);
    l.thumbLen = thumbLen;
    l.hasThumb = true;
    l.thumb = vertical ? RECT{r.left, at, r.right, at + thumbLen} : RECT{at, r.top, at + thumbLen, r.bottom};
    return l;
}

Part PartAt(const Layout& l, POINT p)
{
    if (PtInRect(&l.arrow1, p))
        return kArrow1;
    if (PtInRect(&l.arrow2, p))
        return kArrow2;
    if (!PtInRect(&l.track, p))
        return kNone;
    // Without a thumb there is no before or after, so a press on the bare track does nothing.
    if (!l.hasThumb)
        return kNone;
    if (PtInRect(&l.thumb, p))
        return kThumb;
    int along = l.vertical ? p.y : p.x;
    int thumbStart = l.vertical ? l.thumb.top : l.thumb.left;
    return along < thumbStart ? kPage1 : kPage2;
}

// The position for a thumb whose leading edge is at `edge` along the bar.
int PosFromThumb(const Layout& l, const Bar& b, int edge)
{
    int room = l.trackLen - l.thumbLen;
    if (room <= 0)
        return b.min;
    int offset = std::clamp(edge - l.trackStart, 0, room);
    int span = MaxPos(b) - b.min;
    // The inverse of LayoutBar, with room / 2 added to round to the nearest position. In the same
    // bar, edge 92 gives offset 75 and (75 * 90 + 75) / 150 = 45, while edge 93 gives 46.
    return b.min + int((qint64(offset) * span + room / 2) / room);
}

bool BarEnabled(const WindowPtr& w, int nBar)
{
    if (nBar == SB_CTL)
        return !(w->style & WS_DISABLED);
    // A window's own bars count as enabled here whatever its style; PaintWindowScrollBars tests
    // WS_DISABLED itself when drawing them.
    return true;
}

// --- tracking ---------------------------------------------------------------------------------------

struct Track {
    HWND hwnd = nullptr;
    int nBar = SB_VERT;
    Part part = kNone;
    bool over = true;     // the pointer is over the pressed part
    int grab = 0;         // pointer minus thumb edge, along the bar
    bool repeating = false;
    POINT last{};
};

// There is one pointer, hence one press at a time for the whole program. The contents count only
// while g_tracking is true.
Track g_track;
bool g_tracking = false;

// The bar's rectangle in screen coordinates.
RECT BarOnScreen(const WindowPtr& w, int nBar)
{
    RECT r;
    if (nBar == SB_CTL) {
        r = RECT{0, 0, w->ClientWidth(), w->ClientHeight()};
        POINT o = ClientOriginOnScreen(w);
        OffsetRect(&r, o.x, o.y);
    } else {
        // This rectangle is relative to the window's corner, not the client's, so it is shifted by
        // the window's screen position.
        r = WindowScrollBarRect(w, nBar);
        RECT wr = WindowRectOnScreen(w);
        OffsetRect(&r, wr.left, wr.top);
    }
    return r;
}

bool IsVertical(const WindowPtr& w, int nBar)
{
    return nBar == SB_CTL ? (w->style & SBS_VERT) != 0 : nBar == SB_VERT;
}

Layout ScreenLayout(const WindowPtr& w, int nBar, const Bar& b)
{
    return LayoutBar(BarOnScreen(w, nBar), IsVertical(w, nBar), b, BarEnabled(w, nBar));
}

void RedrawBar(const WindowPtr& w, int nBar)
{
    // A control repaints through its WM_PAINT, without erasing because PaintBar covers its area. A
    // window's own bar lies in the non-client area and waits for the next WM_NCPAINT.
    if (nBar == SB_CTL) {
        InvalidateRect(w->hwnd, nullptr, FALSE);
    } else {
        w->ncUpdate = true;
        SchedulePaint();
    }
}

// Tells the window (its own bars) or the control's parent; false when the window died.
bool SendScroll(HWND hwnd, int nBar, int code, int pos)
{
    auto w = Peek(hwnd);
    if (!w)
        return false;
    bool vertical = IsVertical(w, nBar);
    // The message has room for 16 bits of position, so 70000 arrives as 4464. A receiver with a
    // larger range should ask GetScrollInfo for SIF_TRACKPOS.
    WPARAM wp = MAKEWPARAM(WORD(code), WORD(pos));
    if (nBar == SB_CTL) {
        if (HWND parent = w->ParentOrOwner())
            SendMessageW(parent, vertical ? WM_VSCROLL : WM_HSCROLL, wp, reinterpret_cast<LPARAM>(hwnd));
    } else {
        SendMessageW(hwnd, vertical ? WM_VSCROLL : WM_HSCROLL, wp, 0);
    }
    // The receiver may have destroyed the window while handling the message. Callers must stop
    // using it when this returns false.
    return IsWindow(hwnd);
}

int PartCode(Part p)
{
    // The horizontal codes have the same values (SB_LINELEFT equals SB_LINEUP), so one table
    // serves both directions.
    switch (p) {
    case kArrow1: return SB_LINEUP;
    case kArrow2: return SB_LINEDOWN;
    case kPage1: return SB_PAGEUP;
    case kPage2: return SB_PAGEDOWN;
    default: return -1;
    }
}

void EndTrack(bool notify);

// Whether a repeat applies now: the pointer is over the pressed part (for a page press:
// on the same side of the thumb).
bool RepeatApplies(const WindowPtr& w, const Bar& b)
{
    // The layout is computed afresh because scrolling moves the thumb. During a page press the
    // thumb reaches the pointer at some point, the part under it is no longer the pressed one, and
    // paging stops there.
    Layout l = ScreenLayout(w, g_track.nBar, b);
    return PartAt(l, g_track.last) == g_track.part;
}

void CALLBACK TrackTimer(HWND hwnd, UINT, UINT_PTR, DWORD)
{
    // A tick can still arrive after tracking has ended or moved to another window, and it must not
    // scroll anything.
    if (!g_tracking || hwnd != g_track.hwnd)
        return;
    auto w = Peek(hwnd);
    if (!w) {
        EndTrack(false);
        return;
    }
    // The first tick comes after kFirstDelay. Setting the timer again under the same id replaces
    // it with the shorter kRepeatDelay.
    if (!g_track.repeating) {
        g_track.repeating = true;
        SetTimer(hwnd, kTrackTimer, kRepeatDelay, TrackTimer);
    }
    auto bars = BarsOf(w);
    // The timer keeps running while the pointer is elsewhere, so repeating resumes when it comes
    // back over the part.
    if (!RepeatApplies(w, bars->bars[g_track.nBar]))
        return;
    if (!SendScroll(hwnd, g_track.nBar, PartCode(g_track.part), 0))
        EndTrack(false);
}

void StartTrack(const WindowPtr& w, int nBar, POINT screen)
{
    // A track still open is closed with notification first, so its owner gets SB_ENDSCROLL before
    // the shared state is overwritten.
    if (g_tracking)
        EndTrack(true);
    auto bars = BarsOf(w);
    Bar& b = bars->bars[nBar];
    if (!BarEnabled(w, nBar))
        return;
    Layout l = ScreenLayout(w, nBar, b);
    Part part = PartAt(l, screen);
    if (part == kNone)
        return;
    if ((part == kArrow1 && (b.disabledArrows & ESB_DISABLE_LTUP)) ||
        (part == kArrow2 && (b.disabledArrows & ESB_DISABLE_RTDN)))
        return;
    g_track = Track{};
    g_track.hwnd = w->hwnd;
    g_track.nBar = nBar;
    g_track.part = part;
    g_track.last = screen;
    g_tracking = true;
    SetCapture(w->hwnd);
    if (part == kThumb) {
        // Remembers where on the thumb the press landed, so the thumb does not jump to the
        // pointer. Pressing at 97 with the thumb at 92 stores 5, and moving to 107 later puts its
        // edge at 102.
        g_track.grab = (l.vertical ? screen.y - l.thumb.top : screen.x - l.thumb.left);
        b.tracking = true;
        // The drag starts from the current position, so the thumb stays put on the press. Nothing
        // is sent until the pointer has moved it to another position.
        b.trackPos = b.pos;
        RedrawBar(w, nBar);
        return;
    }
    RedrawBar(w, nBar);
    // The first step is sent at once, and the repeat timer starts only if the window survived it.
    if (!SendScroll(w->hwnd, nBar, PartCode(part), 0)) {
        EndTrack(false);
        return;
    }
    SetTimer(w->hwnd, kTrackTimer, kFirstDelay, TrackTimer);
}

void TrackMove(POINT screen)
{
    g_track.last = screen;
    auto w = Peek(g_track.hwnd);
    if (!w) {
        EndTrack(false);
        return;
    }
    Bar& b = BarsOf(w)->bars[g_track.nBar];
    Layout l = ScreenLayout(w, g_track.nBar, b);
    // For arrows and page areas a move changes just the pressed look; the scrolling itself comes
    // from the timer.
    if (g_track.part != kThumb) {
        bool over = PartAt(l, screen) == g_track.part;
        if (over != g_track.over) {
            g_track.over = over;
            RedrawBar(w, g_track.nBar);
        }
        return;
    }
    int edge = (l.vertical ? screen.y : screen.x) - g_track.grab;
    int pos = PosFromThumb(l, b, edge);
    if (pos == b.trackPos)
        return;
    // Stored before the message goes out, so a handler that calls GetScrollInfo for SIF_TRACKPOS
    // reads the new position in full.
    b.trackPos = pos;
    RedrawBar(w, g_track.nBar);
    if (!SendScroll(g_track.hwnd, g_track.nBar, SB_THUMBTRACK, pos))
        EndTrack(false);
}

void EndTrack(bool notify)
{
    if (!g_tracking)
        return;
    // The shared state is copied and cleared before anything else. ReleaseCapture and the messages
    // below can lead back here through WM_CAPTURECHANGED, and that nested call must find nothing
    // to end.
    g_tracking = false;
    Track t = g_track;
    g_track = Track{};
    auto w = Peek(t.hwnd);
    if (!w) {
        if (CaptureWindow() == t.hwnd)
            ReleaseCapture();
        return;
    }
    KillTimer(t.hwnd, kTrackTimer);
    Bar& b = BarsOf(w)->bars[t.nBar];
    bool wasThumb = b.tracking;
    int trackPos = b.trackPos;
    // From here on the thumb is drawn at pos again, so it returns to its old place unless the
    // owner sets the position on SB_THUMBPOSITION.
    b.tracking = false;
    if (CaptureWindow() == t.hwnd)
        ReleaseCapture();
    RedrawBar(w, t.nBar);
    if (!notify)
        return;
    // A drag reports its final position before the closing SB_ENDSCROLL. If the window dies in the
    // first message, the second is not sent.
    if (wasThumb && !SendScroll(t.hwnd, t.nBar, SB_THUMBPOSITION, trackPos))
        return;
    SendScroll(t.hwnd, t.nBar, SB_ENDSCROLL, 0);
}

// --- painting -------------------------------------------------------------------------------------------

void PaintButtonFace(HDC hdc, RECT r, bool pressed)
{
    if (pressed) {
        Frame3D(hdc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DSHADOW));
        InflateRect(&r, -1, -1);
        FillSolid(hdc, r, GetSysColor(COLOR_3DFACE));
    } else {
        RaisedEdge(hdc, r);
        FillSolid(hdc, r, GetSysColor(COLOR_3DFACE));
    }
}

// Draws arrows, track, pressed page area and thumb from a fresh layout. A null trackBrush selects
// the system scroll bar colour, and a null pressed means no part is held down.
void PaintBar(HDC hdc, const RECT& r, bool vertical, const Bar& b, bool enabled, HBRUSH trackBrush,
              const Track* pressed)
{
    Layout l = LayoutBar(r, vertical, b, enabled);
    bool scrollable = enabled && Scrollable(b);
    auto isPressed = [&](Part p) { return pressed && pressed->part == p && pressed->over; };
    for (int i = 0; i < 2; ++i) {
        RECT a = i == 0 ? l.arrow1 : l.arrow2;
        Part part = i == 0 ? kArrow1 : kArrow2;
        bool pr = isPressed(part);
        PaintButtonFace(hdc, a, pr);
        if (pr)
            OffsetRect(&a, 1, 1);
        bool arrowOn = scrollable && !(b.disabledArrows & (i == 0 ? ESB_DISABLE_LTUP : ESB_DISABLE_RTDN));
        // The last but one argument picks the arrow: 0 and 1 for the two ends of a vertical bar, 2
        // and 3 for a horizontal one.
        DrawArrow(hdc, a, vertical ? i : 2 + i, arrowOn);
    }
    if (IsRectEmpty(&l.track))
        return;
    if (trackBrush)
        FillRect(hdc, &l.track, trackBrush);
    else
        FillSolid(hdc, l.track, GetSysColor(COLOR_SCROLLBAR));
    if (!l.hasThumb)
        return;
    for (Part p : {kPage1, kPage2}) {
        if (!isPressed(p))
            continue;
        // The held page area reaches from its end of the track to the near edge of the thumb.
        RECT pr = l.track;
        if (vertical)
            (p == kPage1 ? pr.bottom : pr.top) = p == kPage1 ? l.thumb.top : l.thumb.bottom;
        else
            (p == kPage1 ? pr.right : pr.left) = p == kPage1 ? l.thumb.left : l.thumb.right;
        FillSolid(hdc, pr, GetSysColor(COLOR_3DDKSHADOW));
    }
    PaintButtonFace(hdc, l.thumb, false);
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Peek(hwnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_CREATE:
        // LayerBar refuses SB_CTL until this flag is set. With max 0 the control has nothing to
        // scroll and shows no thumb until it is given a range.
        BarsOf(w)->isControl = true;
        BarsOf(w)->bars[SB_CTL].max = 0;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        if (!hdc)
            return 0;
        HBRUSH brush = CtlColor(hwnd, hdc, WM_CTLCOLORSCROLLBAR);
        // CtlColor may run code that destroys the control, so it is looked up again before
        // drawing. EndPaint still follows in either case.
        auto cur = Peek(hwnd);
        if (cur) {
            RECT r{0, 0, cur->ClientWidth(), cur->ClientHeight()};
            const Track* t = g_tracking && g_track.hwnd == hwnd ? &g_track : nullptr;
            PaintBar(hdc, r, (cur->style & SBS_VERT) != 0, BarsOf(cur)->bars[SB_CTL], !(cur->style & WS_DISABLED),
                     brush, t);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    // A quick second press arrives as a double click, because the class has CS_DBLCLKS, and must
    // scroll just like the first.
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        StartTrack(w, SB_CTL, p);
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        // Reached only when the tracker is not running (it takes the pointer while it is).
        return 0;
    case WM_CAPTURECHANGED:
        // Another window taking the pointer ends the press as a release would. When EndTrack
        // itself lets go of the capture, g_tracking is already false and this does nothing.
        if (g_tracking && g_track.hwnd == hwnd && reinterpret_cast<HWND>(lParam) != hwnd)
            EndTrack(true);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        bool vertical = (w->style & SBS_VERT) != 0;
        // Arrow keys across the bar's direction leave the code at -1 and send nothing; the page,
        // Home and End keys work in both directions.
        int code = -1;
        switch (wParam) {
        case VK_UP: code = vertical ? SB_LINEUP : -1; break;
        case VK_DOWN: code = vertical ? SB_LINEDOWN : -1; break;
        case VK_LEFT: code = vertical ? -1 : SB_LINELEFT; break;
        case VK_RIGHT: code = vertical ? -1 : SB_LINERIGHT; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        }
        if (code >= 0 && !(w->style & WS_DISABLED))
            SendScroll(hwnd, SB_CTL, code, 0);
        return 0;
    }
    case WM_KEYUP:
        switch (wParam) {
        case VK_UP: case VK_DOWN: case VK_LEFT: case VK_RIGHT:
        case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
            SendScroll(hwnd, SB_CTL, SB_ENDSCROLL, 0);
        }
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case SBM_SETPOS:
        // The control's messages go through the public calls, so an installed handler is asked for
        // them too.
        return SetScrollPos(hwnd, SB_CTL, int(wParam), BOOL(lParam));
    case SBM_GETPOS:
        return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = GetScrollPos(hwnd, SB_CTL);
        SetScrollRange(hwnd, SB_CTL, int(wParam), int(lParam), msg == SBM_SETRANGEREDRAW);
        return old;
    }
    case SBM_GETRANGE:
        GetScrollRange(hwnd, SB_CTL, reinterpret_cast<LPINT>(wParam), reinterpret_cast<LPINT>(lParam));
        return 0;
    case SBM_ENABLE_ARROWS:
        return EnableScrollBar(hwnd, SB_CTL, UINT(wParam));
    case SBM_SETSCROLLINFO:
        return SetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lParam), BOOL(wParam));
    case SBM_GETSCROLLINFO:
        return GetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lParam));
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Initialising this constant registers the window class as a side effect, before ScrollBar windows
// can be created.
const bool g_registered =
    RegisterControlClass(L"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, -1, nullptr);

// The bars the layer keeps; nBar checked against what the window has.
Bar* LayerBar(const WindowPtr& w, int nBar)
{
    // SB_BOTH is refused here, so callers have to split it. SB_HORZ and SB_VERT are accepted even
    // while the window lacks the style, which keeps a hidden bar's values.
    if (nBar < SB_HORZ || nBar > SB_CTL)
        return nullptr;
    auto bars = BarsOf(w);
    if (nBar == SB_CTL && !bars->isControl)
        return nullptr;
    return &bars->bars[nBar];
}

} // namespace

// Gives the strip beside or below the client area, in window coordinates and cut off at the
// window's edge. The rectangle is empty when the window has no such bar, which callers test for.
RECT WindowScrollBarRect(const WindowPtr& w, int nBar)
{
    if (nBar == SB_VERT && (w->style & WS_VSCROLL))
        return RECT{w->client.right, w->client.top, std::min(w->Width(), w->client.right + kThickness),
                    w->client.bottom};
    if (nBar == SB_HORZ && (w->style & WS_HSCROLL))
        return RECT{w->client.left, w->client.bottom, w->client.right,
                    std::min(w->Height(), w->client.bottom + kThickness)};
    return RECT{};
}

void PaintWindowScrollBars(const WindowPtr& w, HDC hdc)
{
    if (!(w->style & (WS_HSCROLL | WS_VSCROLL)))
        return;
    auto handler = HandlerOf(w);
    for (int nBar : {SB_HORZ, SB_VERT}) {
        RECT r = WindowScrollBarRect(w, nBar);
        if (IsRectEmpty(&r))
            continue;
        if (handler && handler->PaintScrollBar(w->hwnd, hdc, nBar, r))
            continue;
        // The handler may have destroyed the window before declining to paint.
        if (!Peek(w->hwnd))
            return;
        const Track* t = g_tracking && g_track.hwnd == w->hwnd && g_track.nBar == nBar ? &g_track : nullptr;
        PaintBar(hdc, r, nBar == SB_VERT, BarsOf(w)->bars[nBar], !(w->style & WS_DISABLED), nullptr, t);
    }
    // With both bars present, the square where they meet belongs to neither and is filled
    // separately.
    if ((w->style & WS_HSCROLL) && (w->style & WS_VSCROLL)) {
        RECT corner{w->client.right, w->client.bottom, std::min(w->Width(), w->client.right + kThickness),
                    std::min(w->Height(), w->client.bottom + kThickness)};
        FillSolid(hdc, corner, GetSysColor(COLOR_3DFACE));
    }
}

// False leaves the hit test to the caller; ht is set only by the handler.
bool ScrollBarHitTest(const WindowPtr& w, POINT screen, LRESULT& ht)
{
    auto handler = HandlerOf(w);
    return handler && (w->style & (WS_HSCROLL | WS_VSCROLL)) && handler->HitTest(w->hwnd, screen, ht);
}

void ScrollBarNcPress(const WindowPtr& w, LRESULT ht, POINT screen)
{
    // Every value other than HTVSCROLL is taken as the horizontal bar, so callers should pass just
    // the two scroll bar hit codes.
    int nBar = ht == HTVSCROLL ? SB_VERT : SB_HORZ;
    if (auto handler = HandlerOf(w); handler && handler->TrackScrollBar(w->hwnd, nBar, screen))
        return;
    if (auto live = Peek(w->hwnd))
        StartTrack(live, nBar, screen);
}

void RedrawWindowScrollBars(const WindowPtr& w)
{
    if (w->style & (WS_HSCROLL | WS_VSCROLL)) {
        w->ncUpdate = true;
        SchedulePaint();
    }
}

bool ScrollTrackActive()
{
    return g_tracking;
}

// Reports the event as consumed whatever its type. Call it only while ScrollTrackActive is true,
// since TrackMove does not check that itself.
bool ScrollTrackMouse(QMouseEvent* e)
{
    QPoint g = e->globalPosition().toPoint();
    POINT p{g.x(), g.y()};
    switch (e->type()) {
    case QEvent::MouseMove:
        TrackMove(p);
        break;
    case QEvent::MouseButtonRelease:
        if (e->button() == Qt::LeftButton) {
            g_track.last = p;
            EndTrack(true);
        }
        break;
    default:
        break;
    }
    return true;
}

} // namespace vl::mfc::core

// --- the calls --------------------------------------------------------------------------------------------

namespace {

// Applies range, then page, then position, because each is limited by the one before. Returns
// false only when the window has no such bar.
bool ApplyInfo(const WindowPtr& w, int nBar, const SCROLLINFO& si, BOOL redraw, int& result)
{
    Bar* b = LayerBar(w, nBar);
    if (!b)
        return false;
    if (si.fMask & SIF_RANGE) {
        b->min = si.nMin;
        b->max = std::max(si.nMin, si.nMax);
    }
    // A page cannot exceed the number of items, so 0 to 9 allows at most 10. The other branch
    // repeats the limit for the stored page, since the range may just have shrunk.
    if (si.fMask & SIF_PAGE)
        b->page = std::min<UINT>(si.nPage, UINT(b->max - b->min + 1));
    else
        b->page = std::min<UINT>(b->page, UINT(b->max - b->min + 1));
    if (si.fMask & SIF_POS)
        b->pos = si.nPos;
    // Runs even when no position was given: with range 0 to 99, setting the page to 10 moves a
    // position of 95 back to 90.
    b->pos = std::clamp(b->pos, b->min, MaxPos(*b));
    result = b->pos;
    // A window's own bar comes and goes with its range, unless asked to stay, disabled.
    if (nBar != SB_CTL && (si.fMask & (SIF_RANGE | SIF_PAGE))) {
        bool scrollable = Scrollable(*b);
        bool shown = (w->style & (nBar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
        bool show = scrollable;
        if (si.fMask & SIF_DISABLENOSCROLL) {
            b->disabledArrows = scrollable ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
            show = true;
        }
        if (show != shown) {
            // Showing or hiding changes the frame and can run window code, so the window is
            // checked again before it is redrawn.
            ShowScrollBar(w->hwnd, nBar, show);
            if (!Peek(w->hwnd))
                return true;
        }
    }
    if (redraw)
        RedrawBar(w, nBar);
    return true;
}

} // namespace

int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw)
{
    auto w = GuiWindow(hwnd);
    if (!w || !lpsi)
        return 0;
    int result = 0;
    if (auto h = HandlerOf(w); h && h->SetScrollInfo(hwnd, nBar, *lpsi, redraw, result))
        return result;
    // A handler that declined may still have destroyed the window, hence the second lookup. The
    // result is the position after limiting, or 0 on failure.
    if (auto live = Peek(hwnd))
        ApplyInfo(live, nBar, *lpsi, redraw, result);
    return result;
}

BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi)
{
    auto w = GuiWindow(hwnd);
    if (!w || !lpsi)
        return FALSE;
    BOOL result = FALSE;
    if (auto h = HandlerOf(w); h && h->GetScrollInfo(hwnd, nBar, *lpsi, result))
        return result;
    Bar* b = LayerBar(w, nBar);
    if (!b || !(lpsi->fMask & SIF_ALL))
        return FALSE;
    if (lpsi->fMask & SIF_RANGE) {
        lpsi->nMin = b->min;
        lpsi->nMax = b->max;
    }
    if (lpsi->fMask & SIF_PAGE)
        lpsi->nPage = b->page;
    if (lpsi->fMask & SIF_POS)
        lpsi->nPos = b->pos;
    // Outside a drag the track position is simply the current position.
    if (lpsi->fMask & SIF_TRACKPOS)
        lpsi->nTrackPos = b->tracking ? b->trackPos : b->pos;
    return TRUE;
}

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw)
{
    if (auto w = GuiWindow(hWnd)) {
        int oldPos = 0;
        if (auto h = HandlerOf(w); h && h->SetScrollPos(hWnd, nBar, nPos, bRedraw, oldPos))
            return oldPos;
    }
    // The old position has to be read before the change, as it is the return value. If it cannot
    // be read, nothing is set.
    SCROLLINFO old;
    old.fMask = SIF_POS;
    if (!GetScrollInfo(hWnd, nBar, &old))
        return 0;
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = nPos;
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return old.nPos;
}

int GetScrollPos(HWND hWnd, int nBar)
{
    SCROLLINFO si;
    si.fMask = SIF_POS;
    return GetScrollInfo(hWnd, nBar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    auto w = GuiWindow(hWnd);
    if (!w)
        return FALSE;
    BOOL result = FALSE;
    if (auto h = HandlerOf(w); h && h->SetScrollRange(hWnd, nBar, nMinPos, nMaxPos, bRedraw, result))
        return result;
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = nMinPos;
    si.nMax = nMaxPos;
    // Page and position are not in the mask, but ApplyInfo still fits them to the new range and
    // may show or hide the bar.
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    BOOL ok = GetScrollInfo(hWnd, nBar, &si);
    // On failure both outputs are set to 0 rather than left as they were, and either pointer may
    // be null.
    if (!ok)
        si.nMin = si.nMax = 0;
    if (lpMinPos)
        *lpMinPos = si.nMin;
    if (lpMaxPos)
        *lpMaxPos = si.nMax;
    return ok;
}

BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow)
{
    auto w = GuiWindow(hWnd);
    if (!w)
        return FALSE;
    BOOL result = FALSE;
    if (auto h = HandlerOf(w); h && h->ShowScrollBar(hWnd, wBar, bShow, result))
        return result;
    // A scroll bar control is a window of its own, so the whole window is shown or hidden.
    if (wBar == SB_CTL) {
        if (!BarsOf(w)->isControl)
            return FALSE;
        ShowWindow(hWnd, bShow ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    DWORD bits = wBar == SB_HORZ ? WS_HSCROLL : wBar == SB_VERT ? WS_VSCROLL : wBar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : 0;
    if (!bits)
        return FALSE;
    DWORD style = bShow ? (w->style | bits) : (w->style & ~bits);
    // The style is written first, and SWP_FRAMECHANGED then has the client area worked out anew
    // from it. An unchanged style skips this, avoiding a needless frame change.
    if (style != w->style) {
        SetWindowLongPtrW(hWnd, GWL_STYLE, LONG_PTR(style));
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return TRUE;
}

BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows)
{
    auto w = GuiWindow(hWnd);
    if (!w)
        return FALSE;
    BOOL result = FALSE;
    if (auto h = HandlerOf(w); h && h->EnableScrollBar(hWnd, wSBflags, wArrows, result))
        return result;
    std::vector<int> which;
    if (wSBflags == SB_BOTH)
        which = {SB_HORZ, SB_VERT};
    else
        which = {int(wSBflags)};
    bool changed = false;
    for (int nBar : which) {
        Bar* b = LayerBar(w, nBar);
        if (!b)
            return FALSE;
        UINT arrows = wArrows & ESB_DISABLE_BOTH;
        if (b->disabledArrows != arrows) {
            b->disabledArrows = arrows;
            changed = true;
            RedrawBar(w, nBar);
        }
    }
    // TRUE means that at least one bar's arrows changed; repeating the same setting returns FALSE.
    return changed;
}

namespace vl::mfc {

BOOL SetScrollBarHandler(HWND hWnd, std::shared_ptr<ScrollBarHandler> handler)
{
    auto w = GuiWindow(hWnd);
    if (!w)
        return FALSE;
    // A null handler brings back the built-in behaviour. The repaint below is needed because the
    // bars may now look different.
    BarsOf(w)->handler = std::move(handler);
    if (w->style & (WS_HSCROLL | WS_VSCROLL)) {
        w->ncUpdate = true;
        SchedulePaint();
    }
    return TRUE;
}

std::shared_ptr<ScrollBarHandler> GetScrollBarHandler(HWND hWnd)
{
    auto w = GuiWindow(hWnd);
    return w ? HandlerOf(w) : nullptr;
}

} // namespace vl::mfc

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // The class name must match the one registered with ScrollBarProc above.
    return CWnd::Create(L"ScrollBar", nullptr, dwStyle, rect, pParentWnd, nID);
}
