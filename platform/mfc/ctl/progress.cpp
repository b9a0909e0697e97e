// The "msctls_progress32" class: a range, a position, a step, horizontal or vertical,
// blocks or a smooth bar, and the bar and background colours.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"

#include <algorithm>

namespace vl::mfc::ctl {

namespace {

// Keeps one record per progress window, created at WM_NCCREATE and dropped at WM_NCDESTROY, and
// answers the progress messages from it. Position changes go through SetPos, which holds the
// position inside the range and asks for a repaint; Paint then turns position and range into a
// filled length in pixels. The two colours stay CLR_DEFAULT until set, which means the system
// colours are looked up at each paint. Setters answer with the old value.
struct Progress : StateBase {
    int low = 0;
    int high = 100;
    int pos = 0;
    int step = 10;
    int state = 1;  // PBST_NORMAL
    COLORREF bar = CLR_DEFAULT;
    COLORREF back = CLR_DEFAULT;
};

StateTable<Progress>& Bars()
{
    // Allocated once and not deleted, so a window procedure that runs while statics are being torn
    // down still finds the table.
    static auto* t = new StateTable<Progress>();
    return *t;
}

LRESULT PackRange(const Progress& p)
{
    // Each end is cut to 16 bits: a range of 0 to 70000 packs its high end as 4464. PBM_GETRANGE
    // gives the full values.
    return MAKELRESULT(WORD(p.low), WORD(p.high));
}

int SetPos(Progress& p, int pos)
{
    int old = p.pos;
    // The range may run backwards, and std::clamp needs its lower bound first, so the ends swap
    // for that case. With 100 to 0, a position of 120 becomes 100.
    p.pos = p.low <= p.high ? std::clamp(pos, p.low, p.high) : std::clamp(pos, p.high, p.low);
    if (p.pos != old)
        InvalidateRect(p.hwnd, nullptr, TRUE);
    return old;
}

void Paint(Progress& p)
{
    HWND hwnd = p.hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    RECT c;
    GetClientRect(hwnd, &c);
    bool vertical = GetWindowLongPtrW(hwnd, GWL_STYLE) & PBS_VERTICAL;
    bool smooth = GetWindowLongPtrW(hwnd, GWL_STYLE) & PBS_SMOOTH;
    Fill(hdc, c, p.back == CLR_DEFAULT ? GetSysColor(COLOR_3DFACE) : p.back);
    Edge(hdc, c, true);
    RECT in = c;
    InflateRect(&in, -2, -2);
    // Widened before subtracting, since a 32-bit range from a large negative to a large positive
    // end does not fit an int. An empty range draws just the background and edge, and avoids a
    // division by zero.
    long long span = (long long)p.high - p.low;
    if (span != 0 && in.right > in.left && in.bottom > in.top) {
        long long done = (long long)p.pos - p.low;
        int length = vertical ? in.bottom - in.top : in.right - in.left;
        // For a range of 0 to 200, position 50 and a length of 120 pixels, this gives 50 * 120 /
        // 200 = 30. A backward range works too, because both differences are negative.
        int filled = int(std::clamp<long long>(done * length / span, 0, length));
        COLORREF color = p.bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : p.bar;
        if (!IsWindowEnabled(hwnd))
            color = GetSysColor(COLOR_3DSHADOW);
        if (smooth) {
            RECT r = in;
            if (vertical)
                r.top = r.bottom - filled;
            else
                r.right = r.left + filled;
            Fill(hdc, r, color);
        } else {
            // Blocks two thirds as wide as the bar is thick, two pixels apart.
            int thick = vertical ? in.right - in.left : in.bottom - in.top;
            int block = std::max(2, thick * 2 / 3);
            // A block is drawn whole once the filled part reaches into it, and only the bar's end
            // cuts it. At thickness 12 a block is 8 wide and starts every 10 pixels; 25 filled
            // pixels give blocks at 0, 10 and 20.
            for (int off = 0; off < filled; off += block + 2) {
                int len = std::min(block, length - off);
                RECT r = vertical ? RECT{in.left, in.bottom - off - len, in.right, in.bottom - off}
                                  : RECT{in.left + off, in.top, in.left + off + len, in.bottom};
                Fill(hdc, r, color);
            }
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        Bars().Create(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    auto p = Bars().Find(hwnd);
    if (!p)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        Bars().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(*p);
        return 0;
    // Paint fills the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case PBM_SETRANGE: {
        LRESULT old = PackRange(*p);
        p->low = LOWORD(lParam);
        p->high = HIWORD(lParam);
        // Brings the position into the new range. The repaint below is still needed, because
        // SetPos asks for one only when the position moved, while the same position covers a
        // different length in a new range.
        SetPos(*p, p->pos);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case PBM_SETRANGE32: {
        LRESULT old = PackRange(*p);
        p->low = int(wParam);
        p->high = int(lParam);
        SetPos(*p, p->pos);
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }
    case PBM_GETRANGE:
        if (auto* r = reinterpret_cast<PBRANGE*>(lParam)) {
            r->iLow = p->low;
            r->iHigh = p->high;
        }
        return wParam ? p->low : p->high;
    case PBM_SETPOS:
        return SetPos(*p, int(wParam));
    case PBM_DELTAPOS:
        return SetPos(*p, p->pos + int(wParam));
    case PBM_GETPOS:
        return p->pos;
    case PBM_SETSTEP: {
        int old = p->step;
        p->step = int(wParam);
        return old;
    }
    case PBM_GETSTEP:
        return p->step;
    case PBM_STEPIT: {
        int old = p->pos;
        int next = p->pos + p->step;
        // Past the end the bar starts over from the other end.
        if (p->low <= p->high) {
            // With 0 to 100, position 95 and step 10, next is 105 and becomes 0 + 5 % 100 = 5. A
            // negative step wraps the same way from the high end. std::max keeps the divisor at 1
            // or more when the range is empty.
            if (next > p->high)
                next = p->low + (next - p->high) % std::max(1, p->high - p->low);
            else if (next < p->low)
                next = p->high - (p->low - next) % std::max(1, p->high - p->low);
        }
        SetPos(*p, next);
        return old;
    }
    case PBM_SETBARCOLOR: {
        COLORREF old = p->bar;
        p->bar = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case PBM_GETBARCOLOR:
        return LRESULT(p->bar);
    case PBM_SETBKCOLOR: {
        COLORREF old = p->back;
        p->back = COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case PBM_GETBKCOLOR:
        return LRESULT(p->back);
    case PBM_SETSTATE: {
        int old = p->state;
        p->state = int(wParam);
        return old;
    }
    case PBM_GETSTATE:
        return p->state;
    case PBM_SETMARQUEE:
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

ClassRegistration g_progress(PROGRESS_CLASSW, ProgressProc, 0);

} // namespace

} // namespace vl::mfc::ctl
