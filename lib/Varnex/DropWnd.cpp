/*
 * Builds and runs the combo's drop-down from three cooperating windows. The frame window's
 * OnCreate makes the scroll bar, then the list that points to it, works out size and place, fills
 * the list and only then gives the bar its range. Mouse input follows the capture: a child that
 * sees the pointer outside its client area sends WM_DROPWND_CAPTURE to the frame, whose
 * OnMouseMove hands the capture on. Choices and requests to close go to the combo as posted
 * messages.
 */
#include "DropWnd.h"

#include "UxThemeLibrary.h"

#include <algorithm>

namespace {

int VScrollWidth() { return ::GetSystemMetrics(SM_CXVSCROLL); }
int VScrollHeight() { return ::GetSystemMetrics(SM_CYVSCROLL); }

} // namespace

// --- the scroll bar ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDropScrollBar, CScrollBar)

BEGIN_MESSAGE_MAP(CDropScrollBar, CScrollBar)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_DROPWND_CAPTURE, OnCapture)
    ON_MESSAGE(WM_DROPWND_RELEASE, OnRelease)
END_MESSAGE_MAP()

void CDropScrollBar::SetListBox(CDropListBox* listBox)
{
    m_pListBox = listBox;
    if (!listBox || !GetSafeHwnd())
        return;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // With 20 items and 8 visible rows this gives nMax 19 and nPage 8, so Windows stops the thumb
    // at 19 - 8 + 1 = 12, the top row that puts item 19 on the last line.
    si.nMax = listBox->GetCount() - 1;
    si.nPage = UINT(std::max(0, listBox->GetBottomIndex() - listBox->GetTopIndex()));
    si.nPos = 0;
    SetScrollInfo(&si, TRUE);
}

LRESULT CDropScrollBar::OnCapture(WPARAM, LPARAM)
{
    SetCapture();
    return 0;
}

LRESULT CDropScrollBar::OnRelease(WPARAM, LPARAM)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    return 0;
}

// Returns the capture to the parent once the pointer is outside the client area; the parent's next
// mouse message decides who gets it.
void CDropScrollBar::GiveBackCapture(CPoint point)
{
    CRect c;
    GetClientRect(&c);
    if (c.PtInRect(point))
        return;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (CWnd* drop = GetParent())
        drop->SendMessage(WM_DROPWND_CAPTURE);
}

void CDropScrollBar::OnMouseMove(UINT flags, CPoint point)
{
    GiveBackCapture(point);
    CScrollBar::OnMouseMove(flags, point);
}

void CDropScrollBar::OnLButtonDown(UINT flags, CPoint point)
{
    GiveBackCapture(point);
    CScrollBar::OnLButtonDown(flags, point);
}

// Windows sends WM_VSCROLL to the parent and MFC reflects it here, so the bar handles its own
// scrolling. TRUE marks the message as handled.
BOOL CDropScrollBar::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_VSCROLL)
        return CScrollBar::OnChildNotify(message, wParam, lParam, result);
    Scroll(LOWORD(wParam), int(short(HIWORD(wParam))));
    if (result)
        *result = 0;
    return TRUE;
}

void CDropScrollBar::Scroll(UINT code, int thumb)
{
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    if (!m_pListBox || !::GetScrollInfo(m_hWnd, SB_CTL, &si))
        return;
    int pos = si.nPos;
    bool move = true;
    switch (code) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= int(si.nPage); break;
    case SB_PAGEDOWN: pos += int(si.nPage); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumb; break;
    // The end of a scroll moves nothing. The parent is told by a posted message, so it takes the
    // capture after this notification has returned.
    case SB_ENDSCROLL:
        move = false;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        if (CWnd* drop = GetParent())
            drop->PostMessage(WM_DROPWND_CAPTURE);
        break;
    default: move = false; break;
    }
    if (move) {
        // std::clamp needs ordered bounds, and an empty list asks for an nMax of -1, hence the
        // inner max. A page up from 5 with a page of 8 gives -3 and ends at 0.
        pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax));
        si.nPos = pos;
        // FALSE because SetScrollInfo below already moves the bar.
        m_pListBox->SetTopIdx(pos, FALSE);
    }
    si.fMask = SIF_ALL;
    SetScrollInfo(&si, TRUE);
}

// --- the list ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDropListBox, CListBox)

BEGIN_MESSAGE_MAP(CDropListBox, CListBox)
    ON_WM_CREATE()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_MESSAGE(WM_DROPWND_CAPTURE, OnCapture)
    ON_MESSAGE(WM_DROPWND_RELEASE, OnRelease)
END_MESSAGE_MAP()

CDropListBox::CDropListBox(CAdvComboBox* combo, CDropScrollBar* scrollBar) : m_pCombo(combo), m_pScrollBar(scrollBar)
{
}

// The font is set during creation, so the row height that CDropWnd::OnCreate asks for afterwards
// already belongs to the combo's font.
int CDropListBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    if (m_pCombo && m_pCombo->GetComboFont())
        SetFont(m_pCombo->GetComboFont(), FALSE);
    return 0;
}

// Each row owns a heap copy of its item, released in DestroyWindow. If AddString fails, nothing is
// allocated and its negative code is returned.
int CDropListBox::AddListItem(const ComboItem& item)
{
    const int i = AddString(item.text);
    if (i >= 0)
        SetItemDataPtr(i, new ComboItem(item));
    return i;
}

const ComboItem* CDropListBox::ItemAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return static_cast<const ComboItem*>(GetItemDataPtr(index));
}

// Skips disabled rows in the direction of travel from the current selection: with 2 selected, 3
// disabled and 4 enabled, asking for 3 selects 4. Running off either end returns -1. Asking for
// the current row while it is disabled returns it unchanged.
int CDropListBox::SelectNearest(int index)
{
    const int s = GetCurSel();
    if (index < s) {
        while (ItemAt(index) && ItemAt(index)->disabled)
            --index;
    } else if (index > s) {
        while (ItemAt(index) && ItemAt(index)->disabled)
            ++index;
    }
    if (ItemAt(index) && ItemAt(index)->disabled)
        return index;
    if (SetCurSel(index) == LB_ERR && !ItemAt(index))
        index = -1;
    if (m_pScrollBar && m_pScrollBar->GetSafeHwnd())
        m_pScrollBar->SetScrollPos(GetTopIndex());
    return index;
}

// m_nTopIndex records the requested row, but the list box may settle on a smaller one near its
// end; OnMouseMove notices the difference and corrects the bar.
void CDropListBox::SetTopIdx(int index, BOOL moveScrollBar)
{
    m_nTopIndex = index;
    SetTopIndex(index);
    if (moveScrollBar && m_pScrollBar && m_pScrollBar->GetSafeHwnd())
        m_pScrollBar->SetScrollPos(GetTopIndex());
}

int CDropListBox::GetVisibleCount()
{
    CRect c;
    GetClientRect(&c);
    // GetItemHeight can return LB_ERR, which is -1, so the max keeps the divisor positive. Only
    // whole rows count: 100 pixels at 16 per row give 6.
    const int h = std::max(1, GetItemHeight(0));
    return c.Height() / h;
}

int CDropListBox::GetBottomIndex()
{
    return GetTopIndex() + GetVisibleCount();
}

void CDropListBox::GetTextSize(LPCWSTR text, int length, CSize& size)
{
    CClientDC dc(this);
    CFont* font = m_pCombo ? m_pCombo->GetComboFont() : nullptr;
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    size = dc.GetTextExtent(text, length);
    if (old)
        dc.SelectObject(old);
    if (m_dwComboStyle & ACBS_CHECKED)
        size.cx += 14;
}

// Must run while the rows still exist, since they hold the pointers to the item copies. Each
// pointer is cleared after its delete, so ItemAt yields null from then on.
BOOL CDropListBox::DestroyWindow()
{
    for (int i = 0; i < GetCount(); ++i) {
        delete static_cast<ComboItem*>(GetItemDataPtr(i));
        SetItemDataPtr(i, nullptr);
    }
    return CListBox::DestroyWindow();
}

LRESULT CDropListBox::OnCapture(WPARAM, LPARAM)
{
    SetCapture();
    return 0;
}

LRESULT CDropListBox::OnRelease(WPARAM, LPARAM)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    return 0;
}

void CDropListBox::GiveBackCapture()
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (CWnd* drop = GetParent())
        drop->SendMessage(WM_DROPWND_CAPTURE);
}

// Negative y is refused first because integer division would turn -5 / 16 into 0 and name the top
// row. With 16-pixel rows and top row 10, y 35 gives 2 + 10 = 12. The result can lie past the last
// item, for which ItemAt returns null.
int CDropListBox::ItemUnder(CPoint point)
{
    const int h = std::max(1, GetItemHeight(0));
    if (point.y < 0)
        return -1;
    return point.y / h + GetTopIndex();
}

void CDropListBox::OnMouseMove(UINT flags, CPoint point)
{
    CRect c;
    GetClientRect(&c);
    if (!c.PtInRect(point)) {
        GiveBackCapture();
    } else {
        const int i = ItemUnder(point);
        if (ItemAt(i) && i != GetCurSel() && !ItemAt(i)->disabled)
            SelectNearest(i);
        // Catches scrolling that did not go through SetTopIdx, such as SetCurSel bringing a row
        // into view.
        if (GetTopIndex() != m_nTopIndex) {
            m_nTopIndex = GetTopIndex();
            if (m_pScrollBar && m_pScrollBar->GetSafeHwnd())
                m_pScrollBar->SetScrollPos(m_nTopIndex);
        }
    }
    CWnd::OnMouseMove(flags, point);
}

void CDropListBox::OnLButtonUp(UINT flags, CPoint point)
{
    CRect c;
    GetClientRect(&c);
    const int under = c.PtInRect(point) ? ItemUnder(point) : -1;
    if (ItemAt(under) && ItemAt(under)->disabled)
        return;
    const int sel = GetCurSel();
    if (ItemAt(sel) && ItemAt(sel)->disabled)
        return;
    // The current selection is sent, not the row under the pointer; hovering normally keeps the
    // two equal. The choice is posted before the request to close, so the combo retrieves it
    // first, and posting lets this handler finish before either is handled.
    if (sel >= 0) {
        HWND combo = m_pCombo ? m_pCombo->GetSafeHwnd() : nullptr;
        if (combo)
            ::PostMessageW(combo, WM_SELECTED_ITEM, WPARAM(sel), 0);
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        if (combo)
            ::PostMessageW(combo, WM_DESTROY_DROPLIST, 0, 0);
    } else if (!c.PtInRect(point)) {
        GiveBackCapture();
    }
    CWnd::OnLButtonUp(flags, point);
}

// --- the drop window -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDropWnd, CWnd)

BEGIN_MESSAGE_MAP(CDropWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_ACTIVATEAPP()
    ON_MESSAGE(WM_DROPWND_CAPTURE, OnCapture)
    ON_MESSAGE(WM_DROPWND_RELEASE, OnRelease)
END_MESSAGE_MAP()

CDropWnd::CDropWnd(CAdvComboBox* combo, const ComboItemList& items, DWORD comboStyle)
    : m_pCombo(combo), m_list(items), m_dwComboStyle(comboStyle)
{
}

CDropWnd::~CDropWnd()
{
    delete m_pScrollBar;
    delete m_pListBox;
    m_list.clear();
}

// The list is destroyed explicitly and first: Windows takes child windows down without calling
// their MFC DestroyWindow override, which is where the item copies are freed. The destructor
// deletes just the C++ objects.
BOOL CDropWnd::DestroyWindow()
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    if (m_pListBox && m_pListBox->GetSafeHwnd())
        m_pListBox->DestroyWindow();
    return CWnd::DestroyWindow();
}

LRESULT CDropWnd::OnCapture(WPARAM, LPARAM)
{
    SetCapture();
    return 0;
}

LRESULT CDropWnd::OnRelease(WPARAM, LPARAM)
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    return 0;
}

int CDropWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    const CRect create(cs->x, cs->y, cs->x + cs->cx, cs->y + cs->cy);
    CRect client;
    GetClientRect(&client);

    m_rcScroll.SetRect(client.right - VScrollWidth(), client.top, client.right, client.bottom - VScrollHeight());
    // The list takes the bar's pointer in its constructor, so the bar is made first.
    m_pScrollBar = new CDropScrollBar;
    m_pScrollBar->Create(WS_CHILD | SBS_VERT | SBS_RIGHTALIGN, m_rcScroll, this, kScrollBarId);

    m_rcList.SetRect(0, 0, create.Width() - VScrollWidth(), create.Height());
    m_pListBox = new CDropListBox(m_pCombo, m_pScrollBar);
    m_pListBox->Create(WS_CHILD | LBS_NOINTEGRALHEIGHT, m_rcList, this, kListBoxId);
    // GetTextSize reads this style, so it is set before the width is measured.
    m_pListBox->SetComboStyle(m_dwComboStyle);
    m_pListBox->ShowWindow(SW_SHOW);

    // Height: under the combo, or above it when too few rows fit below.
    const int h = std::max(1, m_pListBox->GetItemHeight(0));
    const int n = int(m_list.size());
    const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
    const int y = create.top;
    const int max = m_pCombo ? m_pCombo->GetMaxVisibleItems() : -1;
    // With -1, or fewer items than the limit, the height follows the item count: 10 rows of 16
    // pixels want 162, the extra 2 matching the one-pixel edge OnSize leaves around the list.
    const bool unlimited = max == -1 || n < max;
    const int wanted = n * h + 2;
    int top = y, height = 0;
    const int minVisible = m_pCombo ? m_pCombo->GetMinVisibleItems() : 5;
    // On a 1080-pixel screen with y 1040 and 16-pixel rows, 40 / 16 leaves 2 rows, so a minimum of
    // 5 sends the drop-down above. A 24-pixel combo puts its lower edge at 1016; a limit of 8 rows
    // then gives top 886 and height 130.
    if ((screenH - y) / h < minVisible) {
        CRect combo;
        if (m_pCombo)
            m_pCombo->GetWindowRect(&combo);
        const int a = y - combo.Height();
        if (unlimited) {
            top = std::max(0, a - wanted);
            height = a - top;
        } else {
            top = std::max(0, a - max * h - 2);
            height = a - top;
        }
    } else if (unlimited) {
        // Cut off at the bottom of the screen, otherwise at least one arrow height, so that an
        // empty list still has room for the grip.
        height = wanted;
        if (y + height > screenH)
            height = screenH - y;
        else
            height = std::max(height, VScrollHeight());
    } else {
        height = std::min(max * h, screenH - y) + 2;
    }

    // Width: the widest text, the scroll bar and a margin, at least the combo's width.
    int widest = 0;
    for (const ComboItem& item : m_list) {
        CSize s;
        m_pListBox->GetTextSize(item.text, item.text.GetLength(), s);
        widest = std::max(widest, int(s.cx));
    }
    int width = widest + VScrollWidth() + 8;
    if (m_pCombo) {
        CRect combo;
        m_pCombo->GetWindowRect(&combo);
        width = std::max(width, combo.Width());
    }
    const int screenW = ::GetSystemMetrics(SM_CXSCREEN);
    // Slides left before shrinking: on a 1920-pixel screen, left 1800 with width 200 becomes 1720.
    // Only a drop-down wider than the screen is narrowed.
    int left = create.left;
    if (left + width > screenW)
        left = std::max(0, screenW - width);
    if (left == 0 && width > screenW)
        width = screenW;

    m_nMaxWidth = width + 100;
    m_nMaxHeight = height + 100;
    SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    GetClientRect(&client);
    m_rcSizeHandle.SetRect(client.right - VScrollWidth(), client.bottom - VScrollHeight(), client.right,
                           client.bottom);

    for (const ComboItem& item : m_list)
        m_pListBox->AddListItem(item);
    // Comes after sizing and filling, as the range is taken from the item count and the page from
    // the visible rows.
    m_pScrollBar->SetListBox(m_pListBox);
    m_pScrollBar->ShowWindow(SW_SHOW);
    // While the frame holds the capture, presses outside it reach OnLButtonDown, which asks the
    // combo to close it.
    SetCapture();
    return 0;
}

void CDropWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (!m_pListBox || !m_pListBox->GetSafeHwnd() || !m_pScrollBar || !m_pScrollBar->GetSafeHwnd())
        return;
    // The bar stops short of the bottom to leave the corner for the grip. A 200 by 150 client with
    // 17-pixel bar metrics puts the list at x 1 to 182 and the bar at x 184 to 199, y 1 to 132.
    m_rcList.SetRect(0, 0, cx - VScrollWidth(), cy);
    m_rcList.DeflateRect(1, 1);
    m_pListBox->MoveWindow(&m_rcList);
    m_rcScroll.SetRect(cx - VScrollWidth(), 0, cx, cy - VScrollHeight());
    m_rcScroll.DeflateRect(1, 1);
    m_pScrollBar->MoveWindow(&m_rcScroll);
    {
        CClientDC dc(this);
        CBrush frame(::GetSysColor(COLOR_3DDKSHADOW));
        CRect all(0, 0, cx, cy);
        dc.FrameRect(&all, &frame);
    }
    m_rcSizeHandle.SetRect(cx - VScrollWidth(), cy - VScrollHeight(), cx, cy);
    m_rcSizeHandle.DeflateRect(1, 1);
    InvalidateRect(&m_rcSizeHandle);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_PAGE;
    si.nPage = UINT(std::max(0, m_pListBox->GetBottomIndex() - m_pListBox->GetTopIndex()));
    m_pScrollBar->SetScrollInfo(&si, TRUE);
}

void CDropWnd::OnPaint()
{
    CPaintDC dc(this);
    if (g_uxThemeLibrary.UseThemedDrawing()) {
        HTHEME theme = g_uxThemeLibrary.OpenThemeData(m_hWnd, L"SCROLLBAR");
        g_uxThemeLibrary.DrawThemeBackground(theme, dc, SBP_LOWERTRACKVERT, 1, &m_rcSizeHandle, nullptr);
        g_uxThemeLibrary.DrawThemeBackground(theme, dc, SBP_SIZEBOX, 1, &m_rcSizeHandle, nullptr);
        g_uxThemeLibrary.CloseThemeData(theme);
    } else {
        CRect grip = m_rcSizeHandle;
        dc.DrawFrameControl(&grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
}

void CDropWnd::OnMouseMove(UINT flags, CPoint point)
{
    if (m_bResizing) {
        CRect w;
        GetWindowRect(&w);
        CRect combo;
        if (m_pCombo)
            m_pCombo->GetWindowRect(&combo);
        // The top left corner stays fixed. Adding the offset stored at the press turns the pointer
        // into a width: pressed at 190 of 200 the offset is 10, so dragging to 240 asks for 250,
        // bounded by the combo's width and m_nMaxWidth.
        CRect r = w;
        if (point.x + m_nResizeDX < combo.Width())
            r.right = w.left + combo.Width();
        else if (point.x + m_nResizeDX > m_nMaxWidth)
            r.right = w.left + m_nMaxWidth;
        else
            r.right = w.left + point.x + m_nResizeDX;
        if (point.y + m_nResizeDY < VScrollHeight())
            r.bottom = w.top + VScrollWidth() + 1;
        else if (point.y + m_nResizeDY > m_nMaxHeight)
            r.bottom = w.top + m_nMaxHeight;
        else
            r.bottom = w.top + point.y + m_nResizeDY + 2;
        MoveWindow(&r);
        return;
    }
    // Both other windows let go of the capture before the list takes it. Moves then go to the list
    // until it gives the capture back.
    if (m_rcList.PtInRect(point) && m_pListBox) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        m_pScrollBar->SendMessage(WM_DROPWND_RELEASE);
        m_pListBox->SetFocus();
        m_pListBox->SendMessage(WM_DROPWND_CAPTURE);
        return;
    }
    if (m_rcScroll.PtInRect(point) && m_pScrollBar) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        m_pScrollBar->SetFocus();
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        m_pListBox->SendMessage(WM_DROPWND_RELEASE);
        m_pScrollBar->SendMessage(WM_DROPWND_CAPTURE);
        return;
    }
    ::SetCursor(::LoadCursorW(nullptr, m_rcSizeHandle.PtInRect(point) ? IDC_SIZENWSE : IDC_ARROW));
    // Over the grip or outside both children the frame keeps the capture, so a drag can continue
    // beyond its edges.
    SetCapture();
    CWnd::OnMouseMove(flags, point);
}

void CDropWnd::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_rcSizeHandle.PtInRect(point)) {
        CRect c;
        GetClientRect(&c);
        m_bResizing = true;
        m_nResizeDX = c.Width() - point.x;
        m_nResizeDY = c.Height() - point.y;
        return;
    }
    CRect c;
    GetClientRect(&c);
    HWND combo = m_pCombo ? m_pCombo->GetSafeHwnd() : nullptr;
    // The request to close is posted and so waits in the queue, while the press itself is sent on
    // to the combo at once, whether it fell inside or outside.
    if (!c.PtInRect(point)) {
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        if (combo)
            ::PostMessageW(combo, WM_DESTROY_DROPLIST, 0, 0);
    }
    if (combo)
        ::SendMessageW(combo, WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
    CWnd::OnLButtonDown(flags, point);
}

void CDropWnd::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_bResizing) {
        m_bResizing = false;
        if (m_pListBox && m_pListBox->GetSafeHwnd())
            m_pListBox->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    CWnd::OnLButtonUp(flags, point);
}

void CDropWnd::OnActivateApp(BOOL active, DWORD threadId)
{
    CWnd::OnActivateApp(active, threadId);
    // Switching to another application closes the drop-down, whichever of its windows holds the
    // capture.
    if (!active && m_pCombo && m_pCombo->GetSafeHwnd())
        m_pCombo->PostMessage(WM_DESTROY_DROPLIST);
}
