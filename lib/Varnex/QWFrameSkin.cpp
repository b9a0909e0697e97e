/*
 * Draws a window's frame from images and answers its non-client messages in place of the system
 * frame. SetFrameResource stores the record and takes the border and caption sizes from it;
 * SkinWindow then hooks the window, and from there HandleMessage drives the rest. The same sizes
 * feed WM_NCCALCSIZE, the hit test and the painting, so the three must stay in step. PaintFrame
 * and HitTest both run LayoutButtons first, which keeps the button rectangles fitted to the
 * current width. Mouse messages set the hover and pressed codes that pick a button's image, and a
 * button release becomes a WM_SYSCOMMAND.
 */
#include "QWFrameSkin.h"
#include "ControlFrame.h"

#include "mfc/memdc.h"

#include <algorithm>

namespace {

// The DrawTransparent calls take this magenta as the colour to leave out.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr int kNearEdge = 15;

// The Windows sizing codes are consecutive, HTLEFT 10 to HTBOTTOMRIGHT 17, so one range test
// covers the four sides and four corners.
bool IsEdgeHit(int hit)
{
    return hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
}

// The point shrunk rectangle test of the caption buttons: 2 pixels off the sides, 5 off the
// top and bottom.
bool InButton(const CRect& r, CPoint pt)
{
    CRect in = r;
    // PtInRect leaves out the right and bottom edges: a button 30 wide and 20 high at 0,0 is hit
    // for x 2 to 27 and y 5 to 14. The zero-width rectangle of an absent button is never hit.
    in.DeflateRect(2, 5);
    return in.PtInRect(pt) != FALSE;
}

void TileDown(CDC& dc, CBitmapEx& image, int x, int from, int to)
{
    const int h = image.Height();
    // A height of 0 would never advance y, and the loop would not end.
    if (h <= 0)
        return;
    // With h 10, from 29 and to 52 the tiles go to y 29, 39 and 49, the last one only 3 high so
    // that it stops at the edge. Nothing is drawn when from is not below to.
    for (int y = from; y < to; y += h)
        image.DrawPosImage(&dc, x, y, image.Width(), std::min(h, to - y), 0, 0);
}

void TileAcross(CDC& dc, CBitmapEx& image, int from, int to, int y, int h)
{
    const int w = image.Width();
    if (w <= 0)
        return;
    for (int x = from; x < to; x += w)
        image.DrawPosImage(&dc, x, y, std::min(w, to - x), h, 0, 0);
}

} // namespace

IMPLEMENT_DYNAMIC(CQWFrameSkin, CSubclassWnd)

CQWFrameSkin::CQWFrameSkin()
{
    // A stand-by pen until SetFrameResource makes the one in the record's colour. PaintBorders
    // selects it even without a record, so it must exist from the start.
    m_penFrameLine.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
}

CQWFrameSkin::~CQWFrameSkin()
{
    if (IsAttached())
        AttachWindow(static_cast<HWND>(nullptr));
    FreeTrackMouse();
}

// The pointer is kept, not the contents, so the record must outlive its use here. With null the
// metrics and pen stay as they are, the borders are drawn as plain lines and the caption is not
// painted.
void CQWFrameSkin::SetFrameResource(int type, tagFrameResource* resource)
{
    m_nResourceType = type;
    m_pFrameResource = resource;
    if (!resource)
        return;
    // A CPen holds one GDI object at a time, so the old one goes before the new one is created.
    m_penFrameLine.DeleteObject();
    m_penFrameLine.CreatePen(PS_SOLID, 1, resource->crFrameLineInUse);
    // Only the title's corner is fixed here; its right and bottom come from MeasureTitle.
    m_rcText.left = resource->LPadding;
    m_rcText.top = resource->TPadding;
    m_nCaptionHeight = resource->TitleLeftInUse.Height();
    m_sizeLeftBorder = CSize(resource->LRBorderLeftInUse.Width(), resource->LRBorderLeftInUse.Height());
    m_sizeRightBorder = CSize(resource->LRBorderRightInUse.Width(), resource->LRBorderRightInUse.Height());
    m_sizeBottom = CSize(resource->BottomLeftInUse.Width(), resource->BottomLeftInUse.Height());
}

BOOL CQWFrameSkin::SkinWindow(CWnd* pWnd, int type)
{
    const HWND hwnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    // Set before MeasureTitle, which reads the window from this member and not from the hook.
    m_hSkinWnd = hwnd;
    MeasureTitle();
    AttachWindow(static_cast<HWND>(nullptr));
    AttachWindow(hwnd);
    ReadWindowStyle(hwnd);
    if (hwnd) {
        LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the normal frame loses both; any
        // other type loses just the system menu. Neither mask touches the sizing, minimize and
        // maximize bits that ReadWindowStyle reads.
        style &= type == eSRT_NorFrame ? ~LONG_PTR(WS_CAPTION) : ~LONG_PTR(WS_SYSMENU);
        // Windows applies a changed frame style at the next SWP_FRAMECHANGED, which the
        // WM_SHOWWINDOW case sends.
        SetWindowLongPtrW(hwnd, GWL_STYLE, style);
    }
    return TRUE;
}

void CQWFrameSkin::ReadWindowStyle(HWND hWnd)
{
    // Without a window the three flags keep their last values.
    if (!hWnd)
        return;
    const DWORD style = DWORD(GetWindowLongPtrW(hWnd, GWL_STYLE));
    m_bSizable = (style & WS_THICKFRAME) ? 1 : 0;
    m_bHasMinBox = (style & WS_MINIMIZEBOX) ? 1 : 0;
    m_bHasMaxBox = (style & WS_MAXIMIZEBOX) ? 1 : 0;
}

CSize CQWFrameSkin::WindowSize() const
{
    CRect r;
    ::GetWindowRect(m_hHookedWnd, &r);
    return CSize(r.Width(), r.Height());
}

// The title's rectangle: as wide as twice the text, as high as the caption, and never over
// the caption buttons (so a long title ends in an ellipsis before them).
void CQWFrameSkin::MeasureTitle()
{
    // Sets the text's extent only; the cut before the buttons is made in PaintCaption. Text 80
    // wide at left 30 gives right 190. An empty title leaves the old rectangle standing.
    const HWND hwnd = m_hSkinWnd;
    if (!hwnd)
        return;
    wchar_t title[261] = {};
    GetWindowTextW(hwnd, title, 261);
    if (!title[0])
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = nullptr;
    // Measured in the font the title is painted with, or the DC's default font if the record has
    // none, as PaintCaption does.
    if (m_pFrameResource && m_pFrameResource->TitleFont.GetSafeHandle())
        old = SelectObject(dc, m_pFrameResource->TitleFont.GetSafeHandle());
    SIZE size{};
    GetTextExtentPoint32W(dc, title, int(wcslen(title)), &size);
    if (old)
        SelectObject(dc, old);
    DeleteDC(dc);
    m_rcText.right = m_rcText.left + 2 * size.cx;
    m_rcText.bottom = m_rcText.top + m_nCaptionHeight;
}

// Places the buttons from right to left, each against the left edge of the one before. With width
// 400, right offset 5, close width 40 and the others 30, close is 355 to 395, maximize 325 to 355
// and minimize 295 to 325. An absent button gets zero width, so without a maximize box minimize
// moves to 325 to 355.
void CQWFrameSkin::LayoutButtons(int width)
{
    tagFrameResource* f = m_pFrameResource;
    if (!f)
        return;
    m_rcCloseButton.SetRect(width - f->nRightOff - f->nCloseWidth, f->nTopOff, width - f->nRightOff,
                            f->nTopOff + f->nCloseHeight);
    if (m_bHasMaxBox)
        m_rcMaxButton.SetRect(m_rcCloseButton.left - f->nMaxWidth, f->nTopOff, m_rcCloseButton.left,
                              f->nTopOff + f->nMaxHeight);
    else
        m_rcMaxButton.SetRect(m_rcCloseButton.left, f->nTopOff, m_rcCloseButton.left, f->nTopOff);
    // Restore takes the place of maximize; only the source image differs.
    m_rcRestoreButton = m_rcMaxButton;
    if (m_bHasMinBox)
        m_rcMinButton.SetRect(m_rcMaxButton.left - f->nMinWidth, f->nTopOff, m_rcMaxButton.left,
                              f->nTopOff + f->nMinHeight);
    else
        m_rcMinButton.SetRect(m_rcMaxButton.left, f->nTopOff, m_rcMaxButton.left, f->nTopOff);
    m_rcIcon.SetRect(m_sizeLeftBorder.cx, f->nTopOff, m_sizeLeftBorder.cx + 16, f->nTopOff + 16);
}

// The first match wins, so the order matters: buttons and icon lie inside the caption and must be
// tried before the edges and the caption. With the default metrics, a sizable 400 by 300 window
// and a point clear of the buttons and icon, 100,2 is HTTOP and 100,12 is HTCAPTION.
int CQWFrameSkin::HitTest(CPoint pt)
{
    const CSize size = WindowSize();
    const int W = size.cx, H = size.cy;
    LayoutButtons(W);
    if (InButton(m_rcCloseButton, pt))
        return HTCLOSE;
    if (m_bHasMinBox && InButton(m_rcMinButton, pt))
        return HTMINBUTTON;
    if (m_bHasMaxBox && InButton(m_rcMaxButton, pt))
        return HTMAXBUTTON;
    if (m_rcIcon.PtInRect(pt))
        return HTSYSMENU;
    const int lb = m_sizeLeftBorder.cx, rb = m_sizeRightBorder.cx, bh = m_sizeBottom.cy, ch = m_nCaptionHeight;
    // A maximized or fixed-size window has no sizing edges, so its border points fall through to
    // the tests below.
    if (m_bSizable && m_nWindowState != eFrameWindow_Maximized) {
        const struct {
            CRect r;
            int hit;
        } edges[] = {
            {CRect(0, 0, lb, ch), HTTOPLEFT},
            {CRect(W - lb, 0, W, ch), HTTOPRIGHT},
            {CRect(0, H - bh, lb, H), HTBOTTOMLEFT},
            {CRect(W - rb, H - bh, W, H), HTBOTTOMRIGHT},
            {CRect(0, ch, lb, H - bh), HTLEFT},
            {CRect(W - rb, ch, W, H - bh), HTRIGHT},
            {CRect(lb, H - bh, W - rb, H), HTBOTTOM},
            {CRect(lb, 0, W - rb, bh), HTTOP},
        };
        for (const auto& e : edges)
            if (e.r.PtInRect(pt))
                return e.hit;
    }
    // The caption starts 5 pixels down; a point above that which hit no edge counts as client.
    if (CRect(lb, 5, W - rb, ch).PtInRect(pt))
        return HTCAPTION;
    return HTCLIENT;
}

BOOL CQWFrameSkin::IsFillWorkArea()
{
    const HWND hwnd = m_hHookedWnd;
    if (!hwnd)
        return FALSE;
    // A minimized window counts as filling, which makes RenewRegion drop its shape.
    if (IsIconic(hwnd))
        return TRUE;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    // The tolerance lets a maximized window pass although its borders hang over the work area: for
    // a work area of 0,0 to 1920,1040, a window at -8,-8 to 1928,1048 is off by 8 on each edge.
    return std::abs(r.left - work.left) <= kNearEdge && std::abs(r.top - work.top) <= kNearEdge &&
           std::abs(r.right - work.right) <= kNearEdge && std::abs(r.bottom - work.bottom) <= kNearEdge;
}

// Slightly rounded corners: two pixels off each end of the outer rows, one off the next.
void CQWFrameSkin::RenewRegion()
{
    const HWND hwnd = m_hHookedWnd;
    if (!hwnd)
        return;
    // A null region gives the window back its full rectangle; cut corners would show the desktop
    // at the edges of a window that fills the screen.
    if (GetMenu(hwnd) || IsFillWorkArea()) {
        SetWindowRgn(hwnd, nullptr, TRUE);
        return;
    }
    const CSize s = WindowSize();
    const int W = s.cx, H = s.cy;
    // The strips need room: at width 4 the outer rows would run from 2 to 2 and be empty.
    if (W < 5 || H < 5) {
        SetWindowRgn(hwnd, nullptr, TRUE);
        return;
    }
    // The full-width body comes first and the four rows are added to it. For width 100 the top row
    // covers x 2 to 97, the next 1 to 98, and the body 0 to 99.
    HRGN rgn = CreateRectRgn(0, 2, W, H - 2);
    const RECT rows[] = {{2, 0, W - 2, 1}, {1, 1, W - 1, 2}, {1, H - 2, W - 1, H - 1}, {2, H - 1, W - 2, H}};
    for (const RECT& r : rows) {
        HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(rgn, rgn, part, RGN_OR);
        DeleteObject(part);
    }
    // Once SetWindowRgn succeeds the system owns the region and it must not be deleted; on failure
    // it is still ours.
    if (!SetWindowRgn(hwnd, rgn, TRUE))
        DeleteObject(rgn);
}

// Null also means that no tracking is armed, so the pointer must be cleared for WM_NCMOUSEMOVE to
// arm it again.
void CQWFrameSkin::FreeTrackMouse()
{
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
}

void CQWFrameSkin::SysCommand(UINT command)
{
    // Sent, not posted: the window may be destroyed before this returns, so callers must check
    // before using the object again.
    SendMessageW(m_hHookedWnd, WM_SYSCOMMAND, command, 0);
}

void CQWFrameSkin::PaintBorders(CDC& dc, int W, int H)
{
    tagFrameResource* f = m_pFrameResource;
    CPen* oldPen = dc.SelectObject(&m_penFrameLine);
    // Top of the bottom border; the side borders run from the caption down to here.
    const int y = H - m_sizeBottom.cy;
    if (f && f->BottomLeftInUse.GetSafeHandle() && f->BottomMidInUse.GetSafeHandle() &&
        f->BottomRightInUse.GetSafeHandle()) {
        const int rw = f->BottomRightInUse.Width();
        f->BottomLeftInUse.DrawTransparent(&dc, 0, y, kKey);
        // The middle runs 2 pixels under the right corner, which is drawn over it afterwards.
        TileAcross(dc, f->BottomMidInUse, f->BottomLeftInUse.Width(), W - rw + 2, y, f->BottomMidInUse.Height());
        f->BottomRightInUse.DrawTransparent(&dc, W - rw, y, kKey);
    } else {
        dc.MoveTo(0, y + 1);
        dc.LineTo(W, y + 1);
    }
    if (f && f->LRBorderLeftInUse.GetSafeHandle()) {
        TileDown(dc, f->LRBorderLeftInUse, 0, m_nCaptionHeight, y);
    } else {
        dc.MoveTo(0, m_nCaptionHeight);
        dc.LineTo(0, y);
    }
    if (f && f->LRBorderRightInUse.GetSafeHandle()) {
        TileDown(dc, f->LRBorderRightInUse, W - m_sizeRightBorder.cx, m_nCaptionHeight, y);
    } else {
        dc.MoveTo(W - 1, m_nCaptionHeight);
        dc.LineTo(W - 1, y);
    }
    dc.SelectObject(oldPen);
}

void CQWFrameSkin::PaintCaption(CDC& dc, int W)
{
    tagFrameResource* f = m_pFrameResource;
    const int ch = m_nCaptionHeight;
    if (!f || ch <= 0 || W <= 0)
        return;
    // Everything is composed in mem, and the order is the stacking order: background, middle,
    // ends, buttons, icon, title, frame line.
    CMemDC mem(&dc, CRect(0, 0, W, ch));
    mem.FillSolidRect(0, 0, W, ch, f->crFrameBkgndInUse);

    const int rw = f->TitleRightInUse.Width();
    if (f->TitleMidInUse.GetSafeHandle()) {
        // The middle also lies under the ends, so that the key-coloured pixels of their
        // rounded corners show the caption rather than magenta inside the window's shape.
        const int h = f->TitleRightInUse.GetSafeHandle() ? f->TitleRightInUse.Height() : ch;
        // A wide middle is stretched in one draw, while one of 5 pixels or less is repeated.
        if (f->TitleMidInUse.Width() > 5) {
            RECT dst{0, 0, W, h};
            RECT src{0, 0, f->TitleMidInUse.Width(), f->TitleMidInUse.Height()};
            f->TitleMidInUse.StretchDraw(&mem, &dst, &src);
        } else {
            TileAcross(mem, f->TitleMidInUse, 0, W, 0, h);
        }
    }
    if (f->TitleLeftInUse.GetSafeHandle())
        f->TitleLeftInUse.DrawTransparent(&mem, 0, 0, kKey);
    if (f->TitleRightInUse.GetSafeHandle())
        f->TitleRightInUse.DrawTransparent(&mem, W - rw, 0, kKey);

    // Picks the image by state, with pressed winning over hover, and cuts the button's cell out of
    // it. The cell is the same in all three images.
    auto button = [&](int code, CRect& at, CRect& src) {
        CBitmapEx& image = m_nPressedHit == code ? f->SysBtnDownInUse
                           : m_nHoverHit == code ? f->SysBtnHoverInUse
                                                 : f->SysBtnNormalInUse;
        if (!image.GetSafeHandle() || at.IsRectEmpty())
            return;
        image.DrawTransparent(&mem, at.left, at.top, src.left, src.top, src.Width(), src.Height(), kKey);
    };
    if (m_bHasMinBox)
        button(HTMINBUTTON, m_rcMinButton, f->rcMinButton);
    if (m_bHasMaxBox) {
        // Restore goes under the maximize code too, since the hit test reports HTMAXBUTTON for
        // both.
        if (m_nWindowState == eFrameWindow_Maximized)
            button(HTMAXBUTTON, m_rcRestoreButton, f->rcRestoreButton);
        else
            button(HTMAXBUTTON, m_rcMaxButton, f->rcMaxButton);
    }
    button(HTCLOSE, m_rcCloseButton, f->rcCloseButton);

    if (f->Icon.GetSafeHandle())
        f->Icon.DrawPosIcon(&mem, 5, 5);

    wchar_t title[261] = {};
    GetWindowTextW(m_hHookedWnd, title, 261);
    if (title[0]) {
        // Measured anew at each paint, because the text may have changed since the last one.
        MeasureTitle();
        CRect text = m_rcText;
        // Absent buttons have collapsed rectangles, so the minimum is still the leftmost visible
        // edge. If that is 150, a title reaching 190 is cut at 146.
        const int buttonsLeft = std::min({m_rcMinButton.left, m_rcMaxButton.left, m_rcCloseButton.left});
        text.right = std::min<int>(text.right, buttonsLeft - 4);
        CFont* oldFont = f->TitleFont.GetSafeHandle() ? mem.SelectObject(&f->TitleFont) : nullptr;
        mem.SetBkMode(TRANSPARENT);
        mem.SetTextColor(f->TColor);
        // DT_NOPREFIX keeps an ampersand in the title from turning into an underline.
        if (text.right > text.left)
            mem.DrawText(CString(title), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_WORD_ELLIPSIS);
        if (oldFont)
            mem.SelectObject(oldFont);
    }
    // Top and both sides only; the lower edge stays open because the borders carry on from there.
    if (f->bEnableDrawFrameLine) {
        CPen* oldPen = mem.SelectObject(&m_penFrameLine);
        mem.MoveTo(0, 0);
        mem.LineTo(W - 1, 0);
        mem.LineTo(W - 1, ch);
        mem.MoveTo(0, 0);
        mem.LineTo(0, ch);
        mem.SelectObject(oldPen);
    }
}

void CQWFrameSkin::PaintFrame()
{
    const HWND hwnd = m_hHookedWnd;
    if (!hwnd || !IsWindow(hwnd))
        return;
    const CSize s = WindowSize();
    // Must precede PaintCaption, which draws at these rectangles.
    LayoutButtons(s.cx);
    HDC hdc = ::GetWindowDC(hwnd);
    if (!hdc)
        return;
    // FromHandle's wrapper does not own the DC, so the handle itself is released below.
    CDC* dc = CDC::FromHandle(hdc);
    PaintBorders(*dc, s.cx, s.cy);
    PaintCaption(*dc, s.cx);
    ::ReleaseDC(hwnd, hdc);
}

LRESULT CQWFrameSkin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND hwnd = m_hHookedWnd;
    if (!hwnd || !IsWindow(hwnd))
        return 0;
    switch (msg) {
    case WM_SIZE:
        CallDefault();
        if (wParam == SIZE_RESTORED) {
            m_nWindowState = eFrameWindow_Normal;
            m_nPrevWindowState = eFrameWindow_Normal;
        } else if (wParam == SIZE_MINIMIZED) {
            // Remembers what was minimized: from maximized, the previous state becomes maximized.
            m_nPrevWindowState = m_nWindowState;
            m_nWindowState = eFrameWindow_Minimized;
        } else if (wParam == SIZE_MAXIMIZED) {
            m_nPrevWindowState = m_nWindowState;
            m_nWindowState = eFrameWindow_Maximized;
        }
        // The default call may have destroyed the window, hence the second IsWindow test.
        if (m_pFrameResource && m_pFrameResource->bEnableRundleFrame && IsWindow(hwnd))
            RenewRegion();
        return 0;
    case WM_ACTIVATE:
        CallDefault();
        return 0;
    case WM_SETTEXT:
        CallDefault();
        PaintFrame();
        return 0;
    case WM_SHOWWINDOW:
        if (wParam) {
            // Changes neither place nor size; SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE,
            // so the client area takes the skin's borders.
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            // A window shown at the size it was made never hears WM_SIZE after skinning:
            // it takes its shape here.
            if (m_pFrameResource && m_pFrameResource->bEnableRundleFrame && IsWindow(hwnd))
                RenewRegion();
        }
        CallDefault();
        return 0;
    case WM_NCDESTROY:
        FreeTrackMouse();
        return 0;
    case WM_NCCALCSIZE: {
        // With wParam FALSE, lParam points to a single RECT and not to NCCALCSIZE_PARAMS.
        if (!wParam)
            return CallDefault();
        auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        // On entry this is the proposed window rectangle, on return the client area. With the
        // default metrics 100,100 to 500,400 becomes 103,129 to 497,395; the clamps below keep a
        // tiny window from giving an inverted one.
        RECT& r = p->rgrc[0];
        r.left += m_sizeLeftBorder.cx;
        r.top += m_nCaptionHeight;
        r.right -= m_sizeRightBorder.cx;
        r.bottom -= m_sizeBottom.cy;
        r.right = std::max(r.right, r.left);
        r.bottom = std::max(r.bottom, r.top);
        p->rgrc[1] = r;
        return 0;
    }
    case WM_NCHITTEST: {
        CRect wr;
        ::GetWindowRect(hwnd, &wr);
        // The point arrives in screen coordinates. The signed macros matter on a monitor left of
        // the primary one: a pointer at -790 over a window at -800 gives 10.
        const int hit = HitTest(CPoint(GET_X_LPARAM(lParam) - wr.left, GET_Y_LPARAM(lParam) - wr.top));
        // The other codes, edges and icon included, are left to the window's own procedure.
        if (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCAPTION)
            return hit;
        return CallDefault();
    }
    case WM_NCPAINT:
        PaintFrame();
        return 0;
    case WM_NCACTIVATE:
        // Answered without the default procedure, which would draw the system caption; TRUE lets a
        // deactivation go ahead.
        return wParam ? FALSE : TRUE;
    case WM_NCMOUSEMOVE:
        m_nHoverHit = int(wParam);
        m_nPressedHit = 0;
        // Repaints when the part under the pointer changes, not at each move.
        if (m_nHoverHit != m_nLastHoverHit) {
            m_nLastHoverHit = m_nHoverHit;
            PaintFrame();
        }
        if (!m_pTrackMouse) {
            m_pTrackMouse = TrackMouseLeave(hwnd, TME_NONCLIENT);
        }
        return 0;
    case WM_NCMOUSELEAVE:
        FreeTrackMouse();
        m_nLastHoverHit = m_nHoverHit = m_nPressedHit = 0;
        PaintFrame();
        return 0;
    case WM_NCLBUTTONDOWN: {
        const int hit = int(wParam);
        m_nPressedHit = m_nHoverHit = hit;
        // The default procedure runs the move and size loop for the caption and edges. It is kept
        // away from the buttons, which it would track and draw itself, and from a window that
        // fills the work area.
        if ((IsEdgeHit(hit) || hit == HTCAPTION) && m_nWindowState != eFrameWindow_Maximized && !IsFillWorkArea())
            CallDefault();
        else if (hit != HTSYSMENU)
            PaintFrame();
        return 0;
    }
    case WM_NCLBUTTONUP:
        switch (int(wParam)) {
        case HTCLOSE:
            // Returns at once, as closing may have destroyed the window.
            SysCommand(SC_CLOSE);
            return 0;
        case HTMINBUTTON:
            SysCommand(SC_MINIMIZE);
            break;
        case HTMAXBUTTON:
            SysCommand(m_nWindowState == eFrameWindow_Maximized ? SC_RESTORE : SC_MAXIMIZE);
            break;
        default:
            return 0;
        }
        // The command may have unhooked or destroyed the window; HookOf asks by handle, so no
        // member is touched until the hook is known to be still this one.
        if (HookOf(hwnd) == this) {
            m_nPressedHit = m_nHoverHit = 0;
            PaintFrame();
        }
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION && (m_bHasMaxBox || m_bSizable)) {
            SysCommand(m_nWindowState == eFrameWindow_Maximized ? SC_RESTORE : SC_MAXIMIZE);
            if (HookOf(hwnd) == this)
                m_nPressedHit = m_nHoverHit = 0;
        }
        return 0;
    case WM_INITMENUPOPUP:
        CallDefault();
        return 0;
    }
    return CallDefault();
}
