// Inside the window layer: what the standard controls and the dialog manager share —
// the system classes, the class procedures' own state, colour requests to the parent,
// notifications, the classic 3-D drawing, and the scroll-bar pieces that DefWindowProc and
// the input path call. Not for callers outside platform/mfc.
#pragma once

#include "mfc/core/core.h"
#include "mfc/wingdi.h"

#include <memory>

class QMouseEvent;

namespace vl::mfc::core {

// --- system classes ------------------------------------------------------------------------------

// Registers a class of the layer's own ("Button", "Edit", ...) with a system colour for
// its background (-1: none) and a system cursor id; meant for static initialisers.
bool RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style, int backgroundColor, LPCWSTR cursor,
                          int wndExtra = 0);

// The class procedure's own state of a window, made on first use; null once it is gone.
template <typename T>
std::shared_ptr<T> ClassState(HWND hwnd)
{
    auto w = Peek(hwnd);
    if (!w)
        return nullptr;
    if (!w->classData)
        w->classData = std::make_shared<T>();
    return std::static_pointer_cast<T>(w->classData);
}

// --- colours, fonts and notifications -----------------------------------------------------------

// Asks the parent for the control's colours (WM_CTLCOLORBTN, ...STATIC, ...EDIT, ...LISTBOX,
// ...SCROLLBAR), which may pass it back to the control (reflection). The DC gets the text
// and background colours; a null answer means the defaults, which DefWindowProc sets.
HBRUSH CtlColor(HWND ctl, HDC hdc, UINT msg);
// The window's font (WM_SETFONT), else the default GUI font.
HFONT ControlFont(HWND hwnd);
// WM_COMMAND with the control's id and the code, to its parent; false when the control
// did not live through it.
bool NotifyParent(HWND ctl, WORD code);

// --- classic 3-D drawing -------------------------------------------------------------------------

void FillSolid(HDC hdc, const RECT& r, COLORREF c);
// A ring of one pixel: top and left in one colour, bottom and right in another.
void Frame3D(HDC hdc, const RECT& r, COLORREF topLeft, COLORREF bottomRight);
// A raised (button) or sunken (pressed, client edge) two-pixel edge; the rectangle
// shrinks to what is inside it.
void RaisedEdge(HDC hdc, RECT& r);
void SunkenEdge(HDC hdc, RECT& r);
// The dotted focus rectangle.
void FocusRect(HDC hdc, const RECT& r);
// Text in the control's colours, or embossed grey for a disabled control.
void DrawControlText(HDC hdc, const std::wstring& text, RECT r, UINT format, bool enabled);
// One of the arrow glyphs of scroll bars and spin buttons: 0 up, 1 down, 2 left, 3 right.
void DrawArrow(HDC hdc, const RECT& r, int direction, bool enabled);

// --- scroll bars (scroll.cpp) ------------------------------------------------------------------------

// The window's WS_HSCROLL / WS_VSCROLL bars in window coordinates (empty when absent).
RECT WindowScrollBarRect(const WindowPtr& w, int nBar);
// Non-client painting, hit testing and the press that starts tracking, for DefWindowProc.
void PaintWindowScrollBars(const WindowPtr& w, HDC windowDc);
bool ScrollBarHitTest(const WindowPtr& w, POINT screen, LRESULT& ht);
void ScrollBarNcPress(const WindowPtr& w, LRESULT ht, POINT screen);
// The window's own bars are drawn disabled, without a thumb, while the window is: they are
// drawn anew when it is enabled or disabled.
void RedrawWindowScrollBars(const WindowPtr& w);
// While a bar is being tracked the pointer belongs to it (the input path asks first).
bool ScrollTrackActive();
bool ScrollTrackMouse(QMouseEvent* e);

} // namespace vl::mfc::core
