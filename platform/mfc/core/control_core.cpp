// What the standard controls share: their classes, colour requests, notifications and the
// classic 3-D drawing.

#include "mfc/core/control_core.h"

#include <algorithm>

namespace vl::mfc::core {

// Helpers that a control's class procedure calls while it handles a message. Those given a window
// look up its record by handle and fall back to a plain answer when it is gone. Colour requests
// and notifications send messages to another window, whose handler may destroy the control, so the
// handle is tested again after the send. Edges and arrows are built from solid rectangles, and the
// two-pixel edges shrink the caller's rectangle, so contents are laid out after them.
bool RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style, int backgroundColor, LPCWSTR cursor,
                          int wndExtra)
{
    WindowClass cls;
    cls.name = name;
    cls.proc = proc;
    cls.style = style | CS_GLOBALCLASS;
    cls.cbWndExtra = wndExtra;
    cls.cursor = cursor ? reinterpret_cast<HCURSOR>(const_cast<LPWSTR>(cursor)) : nullptr;
    // A system colour travels in a brush field as its index plus one, which keeps index 0 apart
    // from no brush: 0 is stored as 1, -1 as null.
    cls.background = backgroundColor >= 0 ? reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(backgroundColor + 1)) : nullptr;
    return AddClass(cls) != 0;
}

HBRUSH CtlColor(HWND ctl, HDC hdc, UINT msg)
{
    auto w = Peek(ctl);
    if (!w)
        return nullptr;
    // Only a child asks: a top-level window's owner gets no colour request, though NotifyParent
    // does send to it.
    HWND parent = w->IsChild() ? w->parent : nullptr;
    LRESULT r = 0;
    if (parent)
        r = SendMessageW(parent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(ctl));
    // The defaults need a control that outlived the parent's handler; otherwise the result stays
    // null.
    if (!r && IsWindow(ctl))
        r = DefWindowProcW(ctl, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(ctl));
    return reinterpret_cast<HBRUSH>(r);
}

HFONT ControlFont(HWND hwnd)
{
    auto w = Peek(hwnd);
    if (w && w->font)
        return w->font;
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

bool NotifyParent(HWND ctl, WORD code)
{
    auto w = Peek(ctl);
    if (!w)
        return false;
    HWND parent = w->ParentOrOwner();
    // Only the low 16 bits of the id fit beside the code: 0x12345 arrives as 0x2345.
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(WORD(w->id), code), reinterpret_cast<LPARAM>(ctl));
    return IsWindow(ctl) != FALSE;
}

void FillSolid(HDC hdc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(hdc, &r, b);
    DeleteObject(b);
}

void Frame3D(HDC hdc, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    FillSolid(hdc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    // Drawn last and at full length, so the top-right and bottom-left corners take the second
    // colour.
    FillSolid(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillSolid(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void RaisedEdge(HDC hdc, RECT& r)
{
    Frame3D(hdc, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    InflateRect(&r, -1, -1);
    Frame3D(hdc, r, GetSysColor(COLOR_3DHIGHLIGHT), GetSysColor(COLOR_3DSHADOW));
    InflateRect(&r, -1, -1);
}

void SunkenEdge(HDC hdc, RECT& r)
{
    Frame3D(hdc, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
    InflateRect(&r, -1, -1);
    Frame3D(hdc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    InflateRect(&r, -1, -1);
}

void FocusRect(HDC hdc, const RECT& r)
{
    // Every other pixel, in the text colour, as the system's dotted frame.
    COLORREF c = GetTextColor(hdc);
    // Pixels are set, not inverted, so drawing the frame a second time does not erase it.
    for (int x = r.left; x < r.right; x += 2) {
        SetPixel(hdc, x, r.top, c);
        SetPixel(hdc, x, r.bottom - 1, c);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        SetPixel(hdc, r.left, y, c);
        SetPixel(hdc, r.right - 1, y, c);
    }
}

void DrawControlText(HDC hdc, const std::wstring& text, RECT r, UINT format, bool enabled)
{
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    if (enabled) {
        DrawTextW(hdc, text.c_str(), int(text.size()), &r, format);
    } else {
        COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_3DHIGHLIGHT));
        RECT shifted = r;
        OffsetRect(&shifted, 1, 1);
        // The highlight copy goes first, one pixel down and right, so the grey text covers it
        // where they overlap.
        DrawTextW(hdc, text.c_str(), int(text.size()), &shifted, format);
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(hdc, text.c_str(), int(text.size()), &r, format);
        SetTextColor(hdc, old);
    }
    SetBkMode(hdc, oldMode);
}

void DrawArrow(HDC hdc, const RECT& r, int direction, bool enabled)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    // A 16 by 16 rectangle gives 4 rows, 1, 3, 5 and 7 pixels wide.
    int size = std::max(2, std::min(w, h) / 4);  // half the base of the triangle
    int cx = r.left + w / 2, cy = r.top + h / 2;
    auto draw = [&](int dx, COLORREF c) {
        for (int i = 0; i < size; ++i) {
            int half = i;  // row i from the tip is 2i+1 wide
            RECT line;
            switch (direction) {
            // With cy 8 and size 4, the up arrow's tip is on row 6 and its base on row 9; dx
            // shifts both axes.
            case 0: line = RECT{cx - half + dx, cy - size / 2 + i + dx, cx + half + 1 + dx, cy - size / 2 + i + 1 + dx}; break;
            case 1: line = RECT{cx - half + dx, cy + size / 2 - i + dx, cx + half + 1 + dx, cy + size / 2 - i + 1 + dx}; break;
            case 2: line = RECT{cx - size / 2 + i + dx, cy - half + dx, cx - size / 2 + i + 1 + dx, cy + half + 1 + dx}; break;
            default: line = RECT{cx + size / 2 - i + dx, cy - half + dx, cx + size / 2 - i + 1 + dx, cy + half + 1 + dx}; break;
            }
            FillSolid(hdc, line, c);
        }
    };
    if (enabled) {
        draw(0, GetSysColor(COLOR_BTNTEXT));
    } else {
        draw(1, GetSysColor(COLOR_3DHIGHLIGHT));
        draw(0, GetSysColor(COLOR_3DSHADOW));
    }
}

} // namespace vl::mfc::core
