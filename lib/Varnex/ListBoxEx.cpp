/*
 * Paints the rows of a list box itself and keeps each row's state as bits in its item data. Mouse
 * moves, clicks and the one-row moves change those bits together with the list box's own selection
 * and then invalidate; OnPaint reads the bits to choose a fill. Painting also records whether a
 * row's text is too wide, and UpdateTip relies on that bit, so a row has to be painted before its
 * tip can appear. An owner's own value in the item data would be read as flags.
 */
#include "ListBoxEx.h"
#include "ControlFrame.h"

#include "ComboBoxExx.h"
#include "Painter.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CListBoxEx, CListBox)

BEGIN_MESSAGE_MAP(CListBoxEx, CListBox)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_NCPAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kHotFill = RGB(55, 143, 207);
constexpr COLORREF kHotCorner = RGB(106, 168, 214);
// Single line, vertically centred, no prefix, end ellipsis.
constexpr UINT kRowTextFormat = 34852;

} // namespace

CListBoxEx::CListBoxEx()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

CListBoxEx::~CListBoxEx()
{
    // TrackMouseLeave's block is owned here; it is still held if the window goes away with the
    // mouse inside.
    delete m_pTrackMouse;
}

void CListBoxEx::PreSubclassWindow()
{
    if (m_hWnd)
        m_hSkinWnd = m_hWnd;
    CListBox::PreSubclassWindow();
}

int CListBoxEx::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    if (m_hWnd)
        m_hSkinWnd = m_hWnd;
    return 0;
}

BOOL CListBoxEx::PreTranslateMessage(MSG* msg)
{
    // The tip control sees mouse messages only through this relay, and exists only once UpdateTip
    // has needed it.
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.RelayEvent(msg);
    return CListBox::PreTranslateMessage(msg);
}

int CListBoxEx::AddItem(LPCWSTR text)
{
    const int i = AddString(text);
    // Replaces the whole item data, so a new row starts without highlight. Negative results are
    // list box errors and go back to the caller as they are.
    if (i >= 0)
        SetItemData(i, kRowAdded);
    return i;
}

int CListBoxEx::InsertItem(int index, LPCWSTR text)
{
    const int i = InsertString(index, text);
    if (i >= 0)
        SetItemData(i, kRowAdded);
    return i;
}

void CListBoxEx::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = kRowHeight;
    m_nItemHeight = kRowHeight;
}

bool CListBoxEx::IsHighlighted(int index) const
{
    // The range test matters: item data of a missing row reads as LB_ERR, which is -1 with every
    // bit set, and would pass for highlighted.
    return index >= 0 && index < GetCount() && (Data(index) & kRowHighlighted);
}

void CListBoxEx::Highlight(int index, bool on)
{
    // Changes one bit and keeps the others. Neither the selection nor the screen follows, so
    // callers do both.
    const DWORD_PTR d = Data(index);
    SetItemData(index, on ? (d | kRowHighlighted) : (d & ~kRowHighlighted));
}

void CListBoxEx::InvalidateRow(int index, BOOL erase)
{
    CRect r;
    if (GetItemRect(index, &r) != LB_ERR)
        InvalidateRect(&r, erase);
}

void CListBoxEx::SetChosenItem(int index)
{
    const int sel = GetCurSel();
    if (sel >= 0 && sel != index && IsHighlighted(sel)) {
        Highlight(sel, false);
        SetCurSel(-1);
    }
    // Reset first, so an index outside the list, such as -1, ends with nothing chosen; the loop
    // sets it again only on a match.
    m_nChosen = -1;
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        if (i == index) {
            m_nChosen = i;
            if (!IsHighlighted(i)) {
                Highlight(i, true);
                SetCurSel(i);
                InvalidateRow(i, TRUE);
            }
        } else if (IsHighlighted(i)) {
            Highlight(i, false);
            InvalidateRow(i, TRUE);
        }
    }
}

// Starts at row 0 when nothing is selected and stops at the last row without wrapping: with 3 rows
// it goes 0, 1, 2 and stays there. The chosen row (m_nChosen) does not change.
void CListBoxEx::SelectNext()
{
    const int sel = GetCurSel();
    if (sel < 0) {
        if (GetCount() == 0)
            return;
        Highlight(0, true);
        SetCurSel(0);
    } else if (sel + 1 < GetCount()) {
        SetItemData(sel, Data(sel) & ~(kRowPaintedHot | kRowHighlighted));
        Highlight(sel + 1, true);
        SetCurSel(sel + 1);
    } else {
        return;
    }
    Invalidate(FALSE);
}

// The mirror of SelectNext: starts at the last row when nothing is selected and stops at row 0.
void CListBoxEx::SelectPrev()
{
    const int sel = GetCurSel();
    if (sel < 0) {
        const int last = GetCount() - 1;
        if (last < 0)
            return;
        Highlight(last, true);
        SetCurSel(last);
    } else if (sel >= 1) {
        SetItemData(sel, Data(sel) & ~(kRowPaintedHot | kRowHighlighted));
        Highlight(sel - 1, true);
        SetCurSel(sel - 1);
    } else {
        return;
    }
    Invalidate(FALSE);
}

// Counts from the top row until the heights reach the client height, so a partly visible last row
// counts too: a client height of 50 with 20-pixel rows gives sums of 20, 40 and 60, hence 3.
int CListBoxEx::GetVisibleCount()
{
    CRect c;
    GetClientRect(&c);
    const int top = GetTopIndex();
    int count = 0, sum = 0;
    for (int i = 0; i < GetCount() && sum < c.Height(); ++i) {
        if (i < top)
            continue;
        sum += GetItemHeight(i);
        ++count;
    }
    return count;
}

// Whole row heights are added, so the result can exceed the client area: 60 for a height of 50
// with 20-pixel rows. A list that ends earlier gives the smaller sum.
int CListBoxEx::GetVisibleHeight()
{
    CRect c;
    GetClientRect(&c);
    const int top = GetTopIndex();
    int sum = 0;
    for (int i = 0; i < GetCount() && sum < c.Height(); ++i)
        if (i >= top)
            sum += GetItemHeight(i);
    return sum;
}

void CListBoxEx::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    mem.FillSolidRect(&client, m_crBkgnd);

    const int n = GetCount();
    const int top = GetTopIndex();
    int painted = 0, sum = 0;
    // A row is painted only when more than 10 pixels of it fit. With 20-pixel rows, a client
    // height of 50 paints 2 rows and a height of 55 paints 3.
    for (int i = 0; i < n && sum < client.Height() - 10; ++i) {
        if (i < top)
            continue;
        PaintRow(&mem, i);
        sum += GetItemHeight(i);
        ++painted;
    }
    m_nPaintedRows = painted;
    const bool bar = painted > 0 && painted < n;
    // Switched only when the state differs: showing or hiding the bar changes the client area and
    // brings another paint, which would otherwise repeat the call.
    if (bool(GetStyle() & WS_VSCROLL) != bar)
        ::ShowScrollBar(m_hWnd, SB_VERT, bar);
}

void CListBoxEx::PaintRow(CDC* dc, int index)
{
    CRect r;
    if (GetItemRect(index, &r) == LB_ERR)
        return;
    DWORD_PTR data = Data(index);
    if (data & (kRowHighlighted | kRowPaintedHot)) {
        dc->FillSolidRect(&r, kHotFill);
        // Softens the four corners of the highlight. The rectangle's right and bottom lie outside
        // it, hence the -1 on those sides.
        dc->SetPixel(r.left, r.top, kHotCorner);
        dc->SetPixel(r.left, r.bottom - 1, kHotCorner);
        dc->SetPixel(r.right - 1, r.top, kHotCorner);
        dc->SetPixel(r.right - 1, r.bottom - 1, kHotCorner);
    } else {
        dc->FillSolidRect(&r, RGB(255, 255, 255));
    }
    CRect text = r;
    text.left += 5;
    CString s;
    GetText(index, s);
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(&m_font);
    const COLORREF oldColour = dc->SetTextColor(RGB(0, 0, 0));
    CSize ext;
    CPainter::GetStringRect(this, dc, nullptr, s, ext);
    // Must follow the selection of m_font, since the width depends on it. The comparison uses the
    // row width less the 5-pixel indent, and UpdateTip later reads the stored bit.
    data = ext.cx > text.Width() ? (data | kRowTooWide) : (data & ~kRowTooWide);
    SetItemData(index, data);
    dc->DrawText(s, &text, kRowTextFormat);
    dc->SetTextColor(oldColour);
    dc->SelectObject(oldFont);
}

void CListBoxEx::OnNcPaint()
{
    // Default handling comes first, as it would otherwise paint over the frame.
    Default();
    DrawEdgeFrame(m_hWnd, RGB(255, 0, 0));
}

void CListBoxEx::OnLButtonDown(UINT flags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    int sum = 0;
    for (int i = GetTopIndex(); i < GetCount() && sum <= client.Height(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        sum += r.Height();
        if (!r.PtInRect(point))
            continue;
        // Set before the highlight test because a mouse move has usually highlighted and selected
        // the row already; the click then only has to record it as chosen.
        m_nChosen = i;
        if (IsHighlighted(i))
            break;
        const int sel = GetCurSel();
        if (sel >= 0 && IsHighlighted(sel)) {
            Highlight(sel, false);
            SetSel(sel, FALSE);
        }
        Highlight(i, true);
        SetSel(i, TRUE);
        SetCurSel(i);
        Invalidate(FALSE);
        // Paints at once, so the new highlight is on screen before the base class handles the
        // press.
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        break;
    }
    // The combo box's parent repaints what the open list covered of it: an invalidation
    // stands for the WM_PAINT a Windows list would post there.
    auto* drop = dynamic_cast<CComboBoxDropWnd*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
    // With a parent of some other kind the cast gives null and this step is skipped.
    if (CComboBoxExx* combo = drop ? drop->GetNotifyComboBox() : nullptr)
        if (combo->GetSafeHwnd() && ::GetParent(combo->GetSafeHwnd()))
            ::InvalidateRect(::GetParent(combo->GetSafeHwnd()), nullptr, FALSE);
    CListBox::OnLButtonDown(flags, point);
}

void CListBoxEx::OnMouseMove(UINT flags, CPoint point)
{
    // One leave request lasts until WM_MOUSELEAVE arrives; OnMouseLeave then deletes the block,
    // and the next move asks again.
    if (!m_pTrackMouse) {
        m_pTrackMouse = TrackMouseLeave(m_hWnd);
    }
    CRect client;
    GetClientRect(&client);
    int sum = 0;
    for (int i = GetTopIndex(); i < GetCount() && sum <= client.Height(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        sum += r.Height();
        const DWORD_PTR data = Data(i);
        if (r.PtInRect(point)) {
            if (!(data & kRowHighlighted)) {
                Highlight(i, true);
                const int sel = GetCurSel();
                if (sel >= 0 && sel != i) {
                    Highlight(sel, false);
                    InvalidateRow(sel, TRUE);
                }
                SetCurSel(i);
                InvalidateRow(i, TRUE);
            }
            // The value read before the highlight change still serves, because only its too-wide
            // bit is used.
            UpdateTip(i, data);
        } else if (data & kRowHighlighted) {
            // Visible rows away from the mouse lose a leftover highlight, for instance one set by
            // SelectNext.
            Highlight(i, false);
            InvalidateRow(i, TRUE);
        }
    }
    CListBox::OnMouseMove(flags, point);
}

void CListBoxEx::UpdateTip(int index, DWORD_PTR data)
{
    if ((data & kRowTooWide) && m_bToolTip) {
        // The tip window is made on first need, so lists whose texts fit do without one.
        if (!m_toolTip.GetSafeHwnd()) {
            EnableToolTips(TRUE);
            m_toolTip.Create(this, 0);
        }
        GetText(index, m_strTip);
        m_toolTip.Activate(TRUE);
        m_toolTip.AddTool(this, m_strTip);
    } else if (m_toolTip.GetSafeHwnd()) {
        m_toolTip.DelTool(this, 0);
        m_toolTip.Activate(FALSE);
    }
}

void CListBoxEx::OnMouseLeave()
{
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
    for (int i = 0; i < GetCount(); ++i) {
        const DWORD_PTR d = Data(i);
        // Only the painted-hot bit is cleared. The highlight bit stays, so the last row under the
        // mouse remains highlighted and selected after the mouse has gone.
        if (d & kRowPaintedHot) {
            SetItemData(i, d & ~kRowPaintedHot);
            InvalidateRow(i, TRUE);
        }
    }
}
