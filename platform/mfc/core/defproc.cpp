// DefWindowProc: what every window does with a message nobody else handled.

#include <QWindow>

#include "mfc/core/host_widget.h"

#include "mfc/core/control_core.h"
#include "mfc/core/core.h"
#include "mfc/image.h"
#include "mfc/menu/menu_core.h"
#include "mfc/wingdi.h"

#include <algorithm>
#include <cwchar>

namespace vl::mfc::core {

namespace {

// Cases run from general to specific, and the first match wins: outside, client, sizing edges,
// caption, scroll bars, then plain border for whatever is left. The point is moved from screen to
// window coordinates first, because w->client is kept relative to the window's own corner.
LRESULT HitTest(const WindowPtr& w, POINT screen)
{
    RECT wr = WindowRectOnScreen(w);
    if (!PtInRect(&wr, screen))
        return HTNOWHERE;
    POINT p{screen.x - wr.left, screen.y - wr.top};
    if (PtInRect(&w->client, p))
        return HTCLIENT;
    // The scroll bar styles are masked out so that the insets hold frame and caption alone;
    // in.left then serves as the frame's thickness below.
    RECT in = NcInsets(w->style & ~(WS_VSCROLL | WS_HSCROLL), w->exStyle);
    int width = w->Width(), height = w->Height();
    if (w->style & WS_THICKFRAME) {
        int b = in.left;
        // Corners are tested before sides because a corner point sets two flags. In a 200x100
        // window with b = 4, the point (198, 2) is both right and top and must give HTTOPRIGHT,
        // not HTRIGHT.
        bool left = p.x < b, right = p.x >= width - b, top = p.y < b, bottom = p.y >= height - b;
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    // WS_CAPTION is two bits (WS_BORDER and WS_DLGFRAME), so it needs the full comparison; a plain
    // border would pass a simple bit test. The strip above in.left is frame, not caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < in.top && p.y >= in.left)
        return HTCAPTION;
    // The vertical bar is tested first, so the corner where both bars meet counts as HTVSCROLL
    // here.
    if ((w->style & WS_VSCROLL) && p.x >= w->client.right)
        return HTVSCROLL;
    if ((w->style & WS_HSCROLL) && p.y >= w->client.bottom)
        return HTHSCROLL;
    return HTBORDER;
}

// Draws nested one-pixel rings inward from outer. The bottom and right strips are filled last, so
// bottomRight also owns the top-right and bottom-left corner pixels. With an outer of 10x10, the
// ring at i = 1 has its top strip from (1, 1) to (9, 2).
void FillRing(HDC hdc, RECT outer, int width, COLORREF topLeft, COLORREF bottomRight)
{
    HBRUSH tl = CreateSolidBrush(topLeft);
    HBRUSH br = CreateSolidBrush(bottomRight);
    for (int i = 0; i < width; ++i) {
        RECT t{outer.left + i, outer.top + i, outer.right - i, outer.top + i + 1};
        RECT l{outer.left + i, outer.top + i, outer.left + i + 1, outer.bottom - i};
        RECT b{outer.left + i, outer.bottom - i - 1, outer.right - i, outer.bottom - i};
        RECT r{outer.right - i - 1, outer.top + i, outer.right - i, outer.bottom - i};
        FillRect(hdc, &t, tl);
        FillRect(hdc, &l, tl);
        FillRect(hdc, &b, br);
        FillRect(hdc, &r, br);
    }
    DeleteObject(tl);
    DeleteObject(br);
}

// A plain frame from the styles: borders, edges and a caption with the window's text.
void PaintFrame(const WindowPtr& w)
{
    RECT in = NcInsets(w->style, w->exStyle);
    if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0)
        return;
    // A window DC has its origin at the window's corner and covers the non-client area; it is
    // given back at the end, so a return added below this point must release it too.
    HDC hdc = GetWindowDC(w->hwnd);
    if (!hdc)
        return;
    // What is still unpainted. Each layer shrinks r after drawing, so the order frame, caption,
    // client edge, static edge is also the nesting from outside to inside.
    RECT r{0, 0, w->Width(), w->Height()};
    // WS_DLGFRAME is part of WS_CAPTION, so a captioned window takes this branch even without a
    // sizing frame; the WS_BORDER branch is for a bare border.
    if (w->style & (WS_THICKFRAME | WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
        // The thickness includes the one-pixel bevel: a frame of 4 is one bevel ring and three
        // face-coloured ones, and r ends up 4 pixels in on each side.
        int frame = (w->style & WS_THICKFRAME) ? 4 : 3;
        FillRing(hdc, r, 1, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        InflateRect(&r, -1, -1);
        FillRing(hdc, r, frame - 1, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DFACE));
        InflateRect(&r, -(frame - 1), -(frame - 1));
    } else if (w->style & WS_BORDER) {
        FillRing(hdc, r, 1, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        int h = (w->exStyle & WS_EX_TOOLWINDOW) ? 16 : 22;
        RECT cap{r.left, r.top, r.right, r.top + h};
        // Activity is judged by the top-level window, so a captioned child looks active while its
        // root is the active window.
        bool active = RootOf(w)->hwnd == ActiveWindow();
        HBRUSH b = GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        FillRect(hdc, &cap, b);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT text = cap;
        text.left += 4;
        // DT_NOPREFIX prints an '&' in the title as it is instead of underlining the next letter.
        DrawTextW(hdc, w->text.c_str(), int(w->text.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        r.top += h;
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) {
        FillRing(hdc, r, 1, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
        InflateRect(&r, -1, -1);
        FillRing(hdc, r, 1, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
        InflateRect(&r, -1, -1);
    }
    if (w->exStyle & WS_EX_STATICEDGE)
        FillRing(hdc, r, 1, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHIGHLIGHT));
    ReleaseDC(w->hwnd, hdc);
}

// WMSZ_* of an edge hit-test code, 0 for anything else; and back.
UINT SizeEdge(LRESULT ht)
{
    switch (ht) {
    case HTLEFT: return WMSZ_LEFT;
    case HTRIGHT: return WMSZ_RIGHT;
    case HTTOP: return WMSZ_TOP;
    case HTTOPLEFT: return WMSZ_TOPLEFT;
    case HTTOPRIGHT: return WMSZ_TOPRIGHT;
    case HTBOTTOM: return WMSZ_BOTTOM;
    case HTBOTTOMLEFT: return WMSZ_BOTTOMLEFT;
    case HTBOTTOMRIGHT: return WMSZ_BOTTOMRIGHT;
    }
    // No WMSZ_ code is 0, so WM_NCLBUTTONDOWN can use the result directly as its condition.
    return 0;
}

// Searches through SizeEdge so that the pairs are written in one place. An edge of 0, as in an
// SC_SIZE command that names no edge, matches nothing and gives HTNOWHERE.
LRESULT SizeHit(UINT edge)
{
    for (LRESULT ht : {HTLEFT, HTRIGHT, HTTOP, HTTOPLEFT, HTTOPRIGHT, HTBOTTOM, HTBOTTOMLEFT, HTBOTTOMRIGHT})
        if (SizeEdge(ht) == edge)
            return ht;
    return HTNOWHERE;
}

// Where the drag starts: the screen point of the press, or the pointer now when the
// command came without one.
POINT PointerAt(LPARAM lParam)
{
    // SHORT keeps the sign, so a point on a monitor left of the primary one survives: 0xFFF6
    // becomes -10. A zero lParam means "no point", so a press at exactly (0, 0) reads the pointer
    // as well.
    if (lParam)
        return POINT{SHORT(LOWORD(lParam)), SHORT(HIWORD(lParam))};
    POINT p;
    GetCursorPos(&p);
    return p;
}

HCURSOR NonClientCursor(LRESULT ht)
{
    switch (ht) {
    case HTLEFT:
    case HTRIGHT: return LoadCursorW(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return LoadCursorW(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return LoadCursorW(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return LoadCursorW(nullptr, IDC_SIZENESW);
    }
    return LoadCursorW(nullptr, IDC_ARROW);
}

// The system menu: Alt+Space or a click on the caption's icon (SC_KEYMENU / SC_MOUSEMENU)
// opens it below the window's top-left corner; a right click on the caption, where the
// pointer is.
void SystemMenuCommand(const WindowPtr& w, WPARAM wParam, LPARAM lParam)
{
    if ((wParam & 0xFFF0) == SC_KEYMENU && lParam != L' ')
        return;  // a menu bar's mnemonic: no window here has a menu bar
    RECT r = WindowRectOnScreen(w);
    // The insets move the menu's corner past the frame and caption, to where the client area
    // begins.
    RECT in = NcInsets(w->style, w->exStyle);
    vl::mfc::menu::TrackSystemMenu(w->hwnd, POINT{r.left + in.left, r.top + in.top},
                                   (wParam & 0xFFF0) == SC_KEYMENU);
}

// Asks the window itself through WM_NCHITTEST, so a window with its own hit test decides what
// counts as caption. False means that no menu was opened and the caller goes on with the message.
bool SystemMenuAt(const WindowPtr& w, LPARAM lParam)
{
    LRESULT ht = SendMessageW(w->hwnd, WM_NCHITTEST, 0, lParam);
    if (ht != HTCAPTION && ht != HTSYSMENU)
        return false;
    vl::mfc::menu::TrackSystemMenu(w->hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, false);
    return true;
}

} // namespace

// Fixed answers for three messages: the background counts as erased, the pointer falls through to
// what lies beneath, and a click does not activate. On false, result is left as it was and the
// message still needs handling.
bool PassThroughPopUpAnswer(UINT msg, LRESULT& result)
{
    switch (msg) {
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_NCHITTEST:
        result = HTTRANSPARENT;
        return true;
    case WM_MOUSEACTIVATE:
        result = MA_NOACTIVATE;
        return true;
    default:
        return false;
    }
}

} // namespace vl::mfc::core

using namespace vl::mfc::core;

LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // A null procedure answers 0 instead of being called.
    return proc ? proc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Peek(hWnd);
    if (!w)
        return 0;
    switch (Msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // lpszName may be a resource ordinal instead of a pointer, as CreateDialogFromTemplate
        // passes for a control with a title id; reading that as a string would crash.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            w->text = cs->lpszName;
        // FALSE here would make the creation fail.
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        RECT in = NcInsets(w->style, w->exStyle);
        // With wParam set, lParam is an NCCALCSIZE_PARAMS whose first rectangle is the proposed
        // window; otherwise it is a bare RECT. Either is turned from window into client area in
        // place.
        RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        if (r) {
            r->left += in.left;
            r->top += in.top;
            // A window smaller than its insets gets an empty client area, not an inverted one: 6
            // pixels wide with insets of 4, left becomes 4 and right is max(4, 2) = 4.
            r->right = std::max(r->left, r->right - in.right);
            r->bottom = std::max(r->top, r->bottom - in.bottom);
        }
        return 0;
    }
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        LRESULT ht;
        // The scroll bars answer first; HitTest judges the points they leave.
        if (ScrollBarHitTest(w, p, ht))
            return ht;
        return HitTest(w, p);
    }
    case WM_NCPAINT:
        PaintFrame(w);
        // The bars lie outside the client area, so they too need a window DC. The handle is looked
        // up again in case the window went away meanwhile.
        if ((w->style & (WS_HSCROLL | WS_VSCROLL)) && Peek(hWnd)) {
            if (HDC hdc = GetWindowDC(hWnd)) {
                PaintWindowScrollBars(w, hdc);
                ReleaseDC(hWnd, hdc);
            }
        }
        return 0;
    case WM_NCACTIVATE:
        // The caption's colours depend on activation, so it is marked for a later paint; a window
        // without a caption has nothing to redraw. TRUE lets the change happen.
        if ((w->style & WS_CAPTION) == WS_CAPTION) {
            w->ncUpdate = true;
            SchedulePaint();
        }
        return TRUE;
    case WM_ERASEBKGND: {
        HBRUSH b = w->cls->background;
        // Without a class brush nothing is painted, and 0 reports that the background is still to
        // be erased.
        if (!b)
            return 0;
        RECT r;
        GetClientRect(hWnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, b);
        return 1;
    }
    case WM_PAINT: {
        // The BeginPaint/EndPaint pair validates the update region; without it the window would
        // stay dirty and be asked to paint again and again.
        PAINTSTRUCT ps;
        if (BeginPaint(hWnd, &ps))
            EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        auto* s = reinterpret_cast<LPCWSTR>(lParam);
        w->text = s ? s : L"";
        if ((w->style & WS_CAPTION) == WS_CAPTION) {
            w->ncUpdate = true;
            SchedulePaint();
        }
        // Child windows have no title of their own in Qt, so the text is passed on just for a
        // top-level window with a host widget.
        if (w->host && !w->IsChild())
            w->host->setWindowTitle(QString::fromStdWString(w->text));
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        if (!buf || wParam == 0)
            return 0;
        // Leaves room for the terminator: with wParam 5 and the text "Dialog", 4 characters are
        // copied and 4 is returned. The test for wParam 0 above keeps wParam - 1 from wrapping.
        size_t n = std::min<size_t>(wParam - 1, w->text.size());
        std::wmemcpy(buf, w->text.c_str(), n);
        buf[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(w->text.size());
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hWnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits carry a detail, such as SC_MOVE | HTCAPTION or the edge of SC_SIZE,
        // and must be masked off before comparing.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Goes through WM_CLOSE instead of destroying directly, so the window can ask or
            // refuse.
            if (!(w->cls->style & CS_NOCLOSE))
                SendMessageW(hWnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hWnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(hWnd, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(hWnd, SW_RESTORE);
            return 0;
        case SC_MOVE:
            BeginMoveSize(w, HTCAPTION, PointerAt(lParam));
            return 0;
        case SC_SIZE:
            // The low bits hold the WMSZ_ edge that WM_NCLBUTTONDOWN put there: SC_SIZE |
            // WMSZ_RIGHT turns back into HTRIGHT.
            BeginMoveSize(w, SizeHit(UINT(wParam & 0x000F)), PointerAt(lParam));
            return 0;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
            SystemMenuCommand(w, wParam, lParam);
            return 0;
        }
        return 0;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
            ScrollBarNcPress(w, LRESULT(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
        // A caption or edge press becomes the system command, which a window may refuse.
        if (wParam == HTCAPTION)
            SendMessageW(hWnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        else if (UINT edge = SizeEdge(LRESULT(wParam)))
            SendMessageW(hWnd, WM_SYSCOMMAND, SC_SIZE | edge, lParam);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // The second of two quick presses arrives as a double click; on a scroll bar it counts as
        // another press, or fast clicking would lose every other step.
        if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
            ScrollBarNcPress(w, LRESULT(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
        if (wParam == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
            ShowWindow(hWnd, w->maximized ? SW_RESTORE : SW_MAXIMIZE);
        return 0;
    case WM_SETCURSOR: {
        // The parent is asked first, and each parent that uses this default asks its own, up to
        // the top. TRUE means an ancestor chose the cursor; the default itself answers FALSE, so
        // the child then sets its own.
        if (w->IsChild())
            if (SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam))
                return TRUE;
        LRESULT ht = SHORT(LOWORD(lParam));
        if (ht == HTCLIENT) {
            HCURSOR c = w->cls->cursor;
            SetCursor(c ? c : LoadCursorW(nullptr, IDC_ARROW));
            return FALSE;
        }
        SetCursor(NonClientCursor(ht));
        return FALSE;
    }
    case WM_SETREDRAW:
        // Off: invalidations collect without painting; on: what collected is painted.
        w->noRedraw = wParam == FALSE;
        if (wParam)
            SchedulePaint();
        return 0;
    case WM_MOUSEACTIVATE:
        // Both default answers are nonzero, so under default handling the top-level window's
        // answer is the one that comes back down to the child.
        if (w->IsChild()) {
            LRESULT r = SendMessageW(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r)
                return r;
        }
        return (w->exStyle & WS_EX_NOACTIVATE) ? MA_NOACTIVATE : MA_ACTIVATE;
    case WM_CONTEXTMENU:
        // A top-level window tries its system menu first. Otherwise the message shares the wheel's
        // path: it climbs from child to parent until one handles it.
        if (!w->IsChild() && SystemMenuAt(w, lParam))
            return 0;
        [[fallthrough]];
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if (w->IsChild())
            return SendMessageW(w->parent, Msg, wParam, lParam);
        return 0;
    case WM_NCRBUTTONUP:
        // Sent to the window itself, so it may show a menu of its own; if it does not, the default
        // above opens the system menu.
        if (wParam == HTCAPTION || wParam == HTSYSMENU)
            SendMessageW(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), lParam);
        return 0;
    case WM_SYSCHAR:
        // Alt+Space belongs to the top-level window. The space in lParam is what SystemMenuCommand
        // looks for before it opens the menu.
        if (wParam == L' ')
            SendMessageW(RootOf(w)->hwnd, WM_SYSCOMMAND, SC_KEYMENU, L' ');
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!wp)
            return 0;
        // WM_MOVE and WM_SIZE are made here, so a window that handles WM_WINDOWPOSCHANGED without
        // passing it on gets neither from this procedure. The position sent is that of the client
        // area: rect.left 100 with client.left 4 gives 104.
        if (!(wp->flags & SWP_NOMOVE))
            SendMessageW(hWnd, WM_MOVE, 0,
                         MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
        // The WM_MOVE handler may have destroyed the window, hence the new lookup.
        if (!(wp->flags & SWP_NOSIZE) && Peek(hWnd))
            SendMessageW(hWnd, WM_SIZE, w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                         MAKELPARAM(w->ClientWidth(), w->ClientHeight()));
        return 0;
    }
    case WM_ACTIVATE:
        // A nonzero high word means the window is minimized and takes no focus. A child that
        // already has the focus keeps it.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            HWND focus = FocusWindow();
            if (focus != hWnd && !IsChild(hWnd, focus))
                SetFocus(hWnd);
        }
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        HDC hdc = reinterpret_cast<HDC>(wParam);
        if (Msg == WM_CTLCOLORSCROLLBAR) {
            SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(hdc, GetSysColor(COLOR_SCROLLBAR));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
        }
        // Edits and list boxes get the window colour, the rest the dialog face. The brush returned
        // belongs to the system, so the control must not delete it.
        bool window = Msg == WM_CTLCOLOREDIT || Msg == WM_CTLCOLORLISTBOX;
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
    }
    case WM_SYSKEYDOWN:
        // KF_ALTDOWN tells Alt+F4 from F4 alone. The command goes to the root, where SC_CLOSE
        // still respects CS_NOCLOSE.
        if (wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN))
            SendMessageW(RootOf(w)->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
        return TRUE;
    case WM_NOTIFYFORMAT:
        return 2;  // NFR_UNICODE
    }
    return 0;
}
