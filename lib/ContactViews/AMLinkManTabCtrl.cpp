/*
 * Draws and drives a strip of tabs in one of two styles: fixed-width page tabs, or equal-width
 * tabs that scroll under a pair of arrows. The selection lives in each page's nState, while
 * m_rcSelected, m_strSelCaption and m_nDownPos are copies refreshed when it changes. Layout turns
 * the page list and m_nFirstShown into rectangles, and painting and hit testing work from those,
 * so a change to the pages or the scroll position needs a new layout before the next paint or
 * click. A newly selected page is announced by posting its nIndex to m_hNotifyWnd.
 */
#include "AMLinkManTabCtrl.h"

#include "ContactRows.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CAMLinkManTabCtrl, CWnd)

BEGIN_MESSAGE_MAP(CAMLinkManTabCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kLineColour = RGB(103, 201, 245);
// Type 0: 44-pixel tabs with 5-pixel gaps.
constexpr int kTab0Step = 49;
// Tab i spans 49*i+5 to 49*(i+1): tab 0 covers 5 to 49 and tab 1 covers 54 to 98.
constexpr int kTab0Gap = 5;
// Single line, centred both ways, no prefix.
constexpr UINT kCaptionFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;

} // namespace

CAMLinkManTabCtrl::CAMLinkManTabCtrl()
{
    contactrows::CreateLabelFont(m_font);
}

CAMLinkManTabCtrl::~CAMLinkManTabCtrl() = default;

void CAMLinkManTabCtrl::PostNcDestroy()
{
    m_pages.clear();
    CWnd::PostNcDestroy();
}

int CAMLinkManTabCtrl::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_bmpBkgnd.LoadBitmapEx(m_nBkgndId);
    m_bmpSelected.LoadBitmapEx(IDB_AMTAB_SELECTED);
    m_bmpLeft.LoadBitmapEx(IDB_AMTAB_LEFTARROW);
    m_bmpRight.LoadBitmapEx(IDB_AMTAB_RIGHTARROW);
    m_nFirstShown = 0;
    m_bScrolled = FALSE;
    m_bArrowsShown = FALSE;
    return 0;
}

void CAMLinkManTabCtrl::SetBkColor(COLORREF colour)
{
    // COLORREF(-1) means "keep the present colour". No repaint is asked for here.
    if (colour != COLORREF(-1))
        m_crBkgnd = colour;
}

void CAMLinkManTabCtrl::SetTextColor(COLORREF colour)
{
    if (colour != COLORREF(-1))
        m_crText = colour;
}

void CAMLinkManTabCtrl::SetBkngdBitmap(UINT bitmapId)
{
    // The id is kept because OnCreate loads m_nBkgndId, so a bitmap chosen before the window
    // exists is still used.
    m_nBkgndId = bitmapId;
    m_bmpBkgnd.LoadBitmapEx(bitmapId);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CAMLinkManTabCtrl::AddPage(const CString& caption, int state)
{
    tagAMTabContrlPage page;
    // Pages are appended, so nIndex equals the position in m_pages; it is the number the owner
    // receives in the notices.
    page.nIndex = int(m_pages.size());
    page.strCaption = caption;
    page.nState = state;
    if (state == eAMTabPage_Selected)
        m_strSelCaption = caption;
    // Measuring needs a window's DC, so a page added before creation leaves m_nTabWidth as it was.
    if (GetSafeHwnd()) {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_font);
        CRect r(0, 0, 0, 0);
        dc.DrawText(caption, &r, DT_CALCRECT | DT_SINGLELINE);
        dc.SelectObject(old);
        // The scrolling tabs share one width, that of the widest caption measured: 40, then 62,
        // then 51 leaves 62, unless the width was already larger.
        m_nTabWidth = std::max(m_nTabWidth, r.Width());
    }
    m_pages.push_back(page);
    if (GetSafeHwnd()) {
        Layout();
        Invalidate(FALSE);
    }
}

// The pointer leads into m_pages, so the next AddPage may invalidate it. Null when no page is
// selected.
tagAMTabContrlPage* CAMLinkManTabCtrl::FindDownItem()
{
    for (tagAMTabContrlPage& p : m_pages)
        if (p.nState == eAMTabPage_Selected)
            return &p;
    return nullptr;
}

int CAMLinkManTabCtrl::SelectedIndex() const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].nState == eAMTabPage_Selected)
            return int(i);
    return -1;
}

void CAMLinkManTabCtrl::RepaintTab(int index)
{
    if (GetSafeHwnd() && index >= 0 && index < int(m_pages.size()))
        InvalidateRect(&m_pages[size_t(index)].rcTab, FALSE);
}

// The other pages are reset before the index is checked, so -1 or an index past the end clears the
// selection without a notice. Choosing the page that is already selected posts nothing either.
// Unlike Select, this does not consult m_bSendNotify.
void CAMLinkManTabCtrl::SetCurrentSelPage(int index)
{
    bool wasSelected = false;
    for (int i = 0; i < int(m_pages.size()); ++i) {
        tagAMTabContrlPage& p = m_pages[size_t(i)];
        if (i == index) {
            wasSelected = p.nState == eAMTabPage_Selected;
            continue;
        }
        if (p.nState != eAMTabPage_Normal) {
            p.nState = eAMTabPage_Normal;
            RepaintTab(i);
        }
    }
    if (index < 0 || index >= int(m_pages.size()) || wasSelected)
        return;
    tagAMTabContrlPage& page = m_pages[size_t(index)];
    page.nState = eAMTabPage_Selected;
    m_strSelCaption = page.strCaption;
    m_nDownPos = index;
    m_rcSelected = page.rcTab;
    if (GetSafeHwnd())
        Invalidate(FALSE);
    if (m_hNotifyWnd)
        ::PostMessageW(m_hNotifyWnd, WM_AMTAB_SELCHANGE, WPARAM(page.nIndex), 0);
}

// Places the tabs side by side from firstShown on. Pages scrolled off to the left get empty
// rectangles, so no click can hit them.
void CAMLinkManTabCtrl::LayoutFrom(int firstShown)
{
    CRect client;
    GetClientRect(&client);
    m_rcRightArrow = CRect(client.right - 10 - kArrowSize, client.top + 8, client.right - 10, client.top + 8 + kArrowSize);
    m_rcLeftArrow = m_rcRightArrow;
    m_rcLeftArrow.OffsetRect(-kArrowSize, 0);
    int x = 0;
    int lastRight = 0;
    for (int i = 0; i < int(m_pages.size()); ++i) {
        tagAMTabContrlPage& p = m_pages[size_t(i)];
        if (i < firstShown) {
            p.rcTab.SetRectEmpty();
            continue;
        }
        p.rcTab = CRect(x, client.top + 1, x + m_nTabWidth, client.bottom);
        x += m_nTabWidth;
        lastRight = p.rcTab.right;
    }
    m_rcFree = CRect(lastRight, client.top, client.right, client.bottom);
    // The total width is known only when every tab is laid out, hence the test for firstShown 0.
    // With two 16-pixel arrow bitmaps, four 70-pixel tabs need 312 and bring up the arrows in a
    // 300-pixel window. Later layouts do not take the arrows away again.
    if (firstShown == 0 && x + m_bmpLeft.Width() + m_bmpRight.Width() >= client.Width() && client.Width() > 50)
        m_bArrowsShown = TRUE;
    const int sel = SelectedIndex();
    m_rcSelected = sel >= 0 ? m_pages[size_t(sel)].rcTab : CRect();
    // OnPaint leaves out a tab that reaches under the arrows, so the gap in the base line must go
    // with it.
    m_bSelLineShown = !(sel >= 0 && m_rcSelected.right > m_rcLeftArrow.left);
}

// Scrolls forward one tab at a time until the selected one ends left of the arrows. With the left
// arrow at 250 and 80-pixel tabs, page 3 ends at 320, then at 240 after one step, and the loop
// stops. The try count bounds the loop.
void CAMLinkManTabCtrl::PlaceSelected()
{
    const int sel = SelectedIndex();
    LayoutFrom(m_nFirstShown);
    for (size_t tries = 0; sel >= 0 && tries < m_pages.size(); ++tries) {
        if (m_pages[size_t(sel)].rcTab.right <= m_rcLeftArrow.left)
            break;
        ++m_nFirstShown;
        LayoutFrom(m_nFirstShown);
    }
    // LayoutFrom decides on the arrows only from position 0; once tabs are hidden on the left, the
    // arrows are the way back to them.
    if (m_nFirstShown > 0)
        m_bArrowsShown = TRUE;
}

void CAMLinkManTabCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    if (m_nTabType == eAMTabType_Pages) {
        CRect client;
        GetClientRect(&client);
        for (int i = 0; i < int(m_pages.size()); ++i)
            m_pages[size_t(i)].rcTab =
                CRect(kTab0Step * i + kTab0Gap, client.top + 1, kTab0Step * (i + 1), client.bottom);
        const int sel = SelectedIndex();
        m_rcSelected = sel >= 0 ? m_pages[size_t(sel)].rcTab : CRect();
        return;
    }
    // Done once per request. If it ran at each layout, the one that follows an arrow click would
    // pull the strip back to the selected tab.
    if (m_bPlaceSelected) {
        m_bPlaceSelected = 0;
        PlaceSelected();
    }
    LayoutFrom(m_nFirstShown);
}

void CAMLinkManTabCtrl::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    Layout();
    Invalidate(FALSE);
}

// OnPaint fills the whole client area, so erasing first would only add flicker.
BOOL CAMLinkManTabCtrl::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CAMLinkManTabCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    {
        CMemDC mem(&paint, client);
        mem.FillSolidRect(&client, m_crBkgnd);
        m_bmpBkgnd.DrawRangeImage(&mem, &client, eFillRangeHorz);
        CFont* oldFont = mem.SelectObject(&m_font);
        mem.SetBkMode(TRANSPARENT);

        if (m_nTabType == eAMTabType_Pages) {
            for (tagAMTabContrlPage& p : m_pages) {
                if (p.nState == eAMTabPage_Selected)
                    m_bmpSelected.DrawPosImage(&mem, p.rcTab.left, p.rcTab.top);
                CRect r = p.rcTab;
                mem.DrawText(p.strCaption, &r, kCaptionFormat);
            }
        } else {
            CPen line(PS_SOLID, 1, kLineColour);
            CBrush white(RGB(255, 255, 255));
            CBrush pattern;
            if (m_bmpBkgnd.GetSafeHandle())
                pattern.CreatePatternBrush(&m_bmpBkgnd);
            for (int i = m_nFirstShown; i < int(m_pages.size()); ++i) {
                tagAMTabContrlPage& p = m_pages[size_t(i)];
                // A tab that would run under the left arrow is left out whole, not clipped.
                if (p.rcTab.right > m_rcLeftArrow.left)
                    continue;
                CRect r = p.rcTab;
                if (p.nState == eAMTabPage_Selected) {
                    r.top += 2;
                    r.bottom -= 3;
                    CPen* oldPen = mem.SelectObject(&line);
                    CBrush* oldBrush = mem.SelectObject(&white);
                    mem.RoundRect(r.left, r.top, r.right, r.bottom, 5, 5);
                    // The old brush and pen go back before the local ones are destroyed, as GDI
                    // objects must not be deleted while selected.
                    mem.SelectObject(oldBrush);
                    mem.SelectObject(oldPen);
                } else {
                    r.top += 2;
                    if (pattern.GetSafeHandle())
                        mem.FillRect(&r, &pattern);
                }
                mem.DrawText(p.strCaption, &r, kCaptionFormat);
            }
            if (m_bArrowsShown) {
                m_bmpLeft.DrawPosImage(&mem, m_rcLeftArrow.left, m_rcLeftArrow.top, kArrowSize, kArrowSize, 0, 0);
                m_bmpRight.DrawPosImage(&mem, m_rcRightArrow.left, m_rcRightArrow.top, kArrowSize, kArrowSize, 0, 0);
            }
            const int y = client.bottom - 5;
            CPen* oldPen = mem.SelectObject(&line);
            mem.MoveTo(client.left, y);
            mem.LineTo(client.right, y);
            mem.SelectObject(oldPen);
            const int sel = SelectedIndex();
            // Opens the selected tab towards the page below. In a client area 40 high the base
            // line is row 35 and the box's lower edge row 36; the two-row white strip covers both.
            // Starting one pixel in and ending one short keeps the side borders.
            if (sel >= m_nFirstShown && m_bSelLineShown && !m_rcSelected.IsRectEmpty())
                mem.FillSolidRect(m_rcSelected.left + 1, y, m_rcSelected.Width() - 2, 2, RGB(255, 255, 255));
        }

        mem.SelectObject(oldFont);
    }

    if (m_bScrolled) {
        // Cleared before the window is hidden and shown, because showing it brings another paint
        // that would otherwise repeat this without end.
        m_bScrolled = FALSE;
        if (m_hNotifyWnd) {
            ShowWindow(SW_HIDE);
            ShowWindow(SW_SHOW);
        }
    }
}

// The index is not checked here; OnLButtonDown passes the position of a page it has just hit and
// found unselected.
void CAMLinkManTabCtrl::Select(int index, UINT message)
{
    const int old = SelectedIndex();
    if (old >= 0) {
        m_pages[size_t(old)].nState = eAMTabPage_Normal;
        RepaintTab(old);
    }
    tagAMTabContrlPage& page = m_pages[size_t(index)];
    page.nState = eAMTabPage_Selected;
    m_strSelCaption = page.strCaption;
    m_rcSelected = page.rcTab;
    m_nDownPos = index;
    RepaintTab(index);
    Invalidate(FALSE);
    if (m_hNotifyWnd && m_bSendNotify)
        ::PostMessageW(m_hNotifyWnd, message, WPARAM(page.nIndex), 0);
}

void CAMLinkManTabCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    CWnd::OnLButtonDown(flags, point);
    if (m_nTabType == eAMTabType_Pages) {
        for (int i = 0; i < int(m_pages.size()); ++i)
            if (m_pages[size_t(i)].rcTab.PtInRect(point)) {
                if (m_pages[size_t(i)].nState != eAMTabPage_Selected)
                    Select(i, WM_AMTAB_SELCHANGE);
                return;
            }
        return;
    }
    // Arrows are tested before tabs because tab rectangles run on beneath them. They also work
    // while m_bTabsClickable is off.
    if (m_bArrowsShown && (m_rcRightArrow.PtInRect(point) || m_rcLeftArrow.PtInRect(point))) {
        if (m_rcRightArrow.PtInRect(point)) {
            // Scrolling stops once the last tab is clear of the arrows: with the left arrow at 250
            // and five 80-pixel tabs, its right edge goes 400, 320, 240, and a third click changes
            // nothing.
            if (!m_pages.empty() && m_pages.back().rcTab.right > m_rcLeftArrow.left)
                ++m_nFirstShown;
        } else if (m_nFirstShown > 0) {
            --m_nFirstShown;
        }
        m_bScrolled = TRUE;
        CRect client;
        GetClientRect(&client);
        // The size is unchanged; the message makes OnSize lay out the tabs from the new
        // m_nFirstShown. Posted messages are handled before WM_PAINT, so the repaint sees the new
        // rectangles.
        PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
        Invalidate(FALSE);
        return;
    }
    if (!m_bTabsClickable || m_rcFree.PtInRect(point))
        return;
    for (int i = m_nFirstShown; i < int(m_pages.size()); ++i)
        if (m_pages[size_t(i)].rcTab.PtInRect(point)) {
            // Scrolling tabs report WM_AMTAB_SELCHANGE2 on a click, page tabs WM_AMTAB_SELCHANGE,
            // so an owner must handle the one for its style.
            if (m_pages[size_t(i)].nState != eAMTabPage_Selected)
                Select(i, WM_AMTAB_SELCHANGE2);
            return;
        }
}

BOOL CAMLinkManTabCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_nTabType != eAMTabType_Pages && m_bArrowsShown) {
        CPoint p;
        ::GetCursorPos(&p);
        ScreenToClient(&p);
        if (m_rcLeftArrow.PtInRect(p) || m_rcRightArrow.PtInRect(p)) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            // TRUE ends the handling; passing the message on would let the default cursor replace
            // the hand.
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}
