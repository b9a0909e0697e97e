/*
 * Draws coloured frames over a window's non-client border and handles the mouse tracking behind
 * hover effects. The frame functions go through OnWindowDC, which skips windows without a border
 * and supplies a DC that covers the whole window. BeginFrameHover and EndFrameHover share a flag
 * and a tracking record owned by the caller, and send WM_NCPAINT so the window repaints its frame
 * in the new state.
 */
#include "ControlFrame.h"

namespace {

// Runs `draw` on the window DC with the window's size, when the window has a frame border.
template <class Draw>
void OnWindowDC(HWND hwnd, Draw draw)
{
    if (!::IsWindow(hwnd) || !HasFrameBorder(hwnd))
        return;
    CRect wr;
    ::GetWindowRect(hwnd, &wr);
    HDC hdc = ::GetWindowDC(hwnd);
    if (!hdc)
        return;
    // A window DC has its origin at the window's top left corner, so the rectangle starts at 0, 0
    // and not at the screen position.
    draw(CDC::FromHandle(hdc), CRect(0, 0, wr.Width(), wr.Height()));
    ::ReleaseDC(hwnd, hdc);
}

void Ring(CDC* dc, const CRect& r, COLORREF colour)
{
    // FrameRect draws one unit thick inside the rectangle; deflating by 1 therefore puts the next
    // ring directly against this one.
    CBrush brush(colour);
    dc->FrameRect(&r, &brush);
}

} // namespace

bool HasFrameBorder(HWND hwnd)
{
    const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    const LONG ex = ::GetWindowLongW(hwnd, GWL_EXSTYLE);
    return (style & WS_BORDER) || (ex & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
}

void DrawFrameRings(HWND hwnd, COLORREF outer, COLORREF inner)
{
    OnWindowDC(hwnd, [&](CDC* dc, CRect r) {
        Ring(dc, r, outer);
        r.DeflateRect(1, 1);
        Ring(dc, r, inner);
    });
}

void DrawFrameCorners(HWND hwnd, COLORREF outer, COLORREF dot, COLORREF lines)
{
    OnWindowDC(hwnd, [&](CDC* dc, const CRect& r) {
        Ring(dc, r, outer);
        const int w = r.Width(), h = r.Height();
        dc->SetPixel(0, 0, dot);
        dc->SetPixel(w - 1, 0, dot);
        dc->SetPixel(w - 1, h - 1, dot);
        dc->SetPixel(0, h - 1, dot);
        CPen pen(PS_SOLID, 1, lines);
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(1, 1);
        dc->LineTo(1, h - 1);
        dc->MoveTo(1, 1);
        dc->LineTo(w - 1, 1);
        dc->SelectObject(old);
    });
}

void DrawEdgeFrame(HWND hwnd, COLORREF colour)
{
    OnWindowDC(hwnd, [&](CDC* dc, CRect r) {
        Ring(dc, r, colour);
        const LONG ex = ::GetWindowLongW(hwnd, GWL_EXSTYLE);
        const COLORREF window = ::GetSysColor(COLOR_WINDOW);
        if (ex & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) {
            r.DeflateRect(1, 1);
            Ring(dc, r, window);
        }
        // A window with both edge styles gets three rings: the colour outside, then two in the
        // system window colour.
        if ((ex & WS_EX_CLIENTEDGE) && (ex & WS_EX_STATICEDGE)) {
            r.DeflateRect(1, 1);
            Ring(dc, r, window);
        }
    });
}

void DrawFixedTwoToneFrame(HWND hwnd, bool active, COLORREF dot)
{
    if (active)
        DrawFrameRings(hwnd, kFrameLight, kFrameLine);
    else
        DrawFrameCorners(hwnd, kFrameLine, dot, kFrameDot);
}

BOOL TrackMouseLeave(HWND hwnd, TRACKMOUSEEVENT& record, DWORD extraFlags, DWORD hoverTime)
{
    record = TRACKMOUSEEVENT{};
    record.cbSize = sizeof(TRACKMOUSEEVENT);
    record.dwFlags = TME_LEAVE | extraFlags;
    record.hwndTrack = hwnd;
    record.dwHoverTime = hoverTime;
    return ::TrackMouseEvent(&record);
}

// The caller owns the returned record and must delete it. It is returned even when the tracking
// request fails.
TRACKMOUSEEVENT* TrackMouseLeave(HWND hwnd, DWORD extraFlags, DWORD hoverTime)
{
    auto* t = new TRACKMOUSEEVENT{};
    TrackMouseLeave(hwnd, *t, extraFlags, hoverTime);
    return t;
}

void BeginFrameHover(HWND hwnd, bool& hover, TRACKMOUSEEVENT*& track)
{
    if (hover)
        return;
    // The flag changes before WM_NCPAINT is sent, because SendMessage runs the paint handler at
    // once and it must see the new state.
    hover = true;
    delete track;
    track = TrackMouseLeave(hwnd);
    ::SendMessageW(hwnd, WM_NCPAINT, 0, 0);
}

void EndFrameHover(HWND hwnd, bool& hover, TRACKMOUSEEVENT*& track)
{
    if (!hover)
        return;
    hover = false;
    delete track;
    track = nullptr;
    ::SendMessageW(hwnd, WM_NCPAINT, 0, 0);
}
