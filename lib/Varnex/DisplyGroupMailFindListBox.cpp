/*
 * Runs a list box whose rows each own a heap record holding a text, a head picture and three check
 * boxes, and paints those rows itself. The records hang on the list's item data, so the code
 * reaches them by row number through GetItemData and frees them while the window still exists.
 * Painting and mouse handling both take their rectangles from Layout, so a click lands on the box
 * that was drawn. Mouse handlers change flags and box states in the record, invalidate the row and
 * leave the drawing to OnPaint. Choosing a row or toggling a box is reported synchronously to
 * m_hNotifyWnd.
 */
#include "DisplyGroupMailFindListBox.h"

#include "ContactViewSupport.h"
#include "ControlFrame.h"
#include "GMPMTree.h"
#include "PickerSupport.h"
#include "SBaseTree.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDisplyGroupMailFindListBox, CListBox)

BEGIN_MESSAGE_MAP(CDisplyGroupMailFindListBox, CListBox)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_NCPAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kMask = RGB(255, 0, 255);
constexpr COLORREF kRowLine = RGB(154, 223, 254);

// A box reacts to the pointer only when it is shown and not in state 3. The states are 0 idle, 1
// pointer over it, 2 just clicked and 3 disabled.
bool Usable(const tagGMCheckBox& box)
{
    return box.shown && box.state != 3;
}

} // namespace

CDisplyGroupMailFindListBox::CDisplyGroupMailFindListBox()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    // The eight check images are four states unticked followed by the same four ticked; PaintRow
    // computes its index from that order.
    LoadImageStrip(m_CheckImages, IDB_PICKER_CHECK, 8, kMask);
    LoadImageStrip(m_HeadImages, IDB_SBASETREE_HEADS, 3, kMask);
}

CDisplyGroupMailFindListBox::~CDisplyGroupMailFindListBox()
{
    delete m_pTrackMouse;
    DestroyRecords();
}

void CDisplyGroupMailFindListBox::PreSubclassWindow()
{
    // Set here as well as in OnCreate, because an existing dialog control that is subclassed gets
    // no WM_CREATE through this class.
    m_hSkinWnd = m_hWnd;
    ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
    CListBox::PreSubclassWindow();
}

int CDisplyGroupMailFindListBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CDisplyGroupMailFindListBox::OnDestroy()
{
    DestroyRecords();
    CListBox::OnDestroy();
}

void CDisplyGroupMailFindListBox::DestroyRecords()
{
    // The records can be reached only through the list window, so without one there is nothing to
    // walk. After OnDestroy has freed them, the destructor's call normally ends here.
    if (!m_hWnd)
        return;
    for (int i = 0, n = GetCount(); i < n; ++i) {
        delete GetItemData(i);
        // Clearing the pointer makes a repeated call harmless and lets a repaint in between see a
        // row without a record instead of a freed one.
        CListBox::SetItemDataPtr(i, nullptr);
    }
}

void CDisplyGroupMailFindListBox::Notify(int code, int value, tagGroupMailFindLBItemData* record)
{
    if (!m_hNotifyWnd)
        return;
    // SendMessageW returns only after the receiver has handled the message, and the packet is
    // freed right after that. The receiver must not keep the packet pointer; the record inside it
    // still belongs to the list.
    auto packet = std::make_unique<tagGroupMailFindNotify>();
    packet->code = code;
    packet->value = value;
    packet->ctrlValue = m_nCtrlValue;
    packet->record = record;
    ::SendMessageW(m_hNotifyWnd, WM_FINDLMLIST_NOTIFY, WPARAM(code), reinterpret_cast<LPARAM>(packet.get()));
}

// --- rows --------------------------------------------------------------------------------------

tagGroupMailFindLBItemData* CDisplyGroupMailFindListBox::GetItemData(int row) const
{
    // Hides the base class method of the same name and gives null for a bad row, a missing window
    // or a row without a record. Callers can therefore pass -1, such as an unset hover row, and
    // test only the result.
    if (!m_hWnd || row < 0 || row >= GetCount())
        return nullptr;
    const DWORD_PTR data = CListBox::GetItemData(row);
    if (data == DWORD_PTR(LB_ERR))
        return nullptr;
    return reinterpret_cast<tagGroupMailFindLBItemData*>(data);
}

int CDisplyGroupMailFindListBox::Insert(int position, tagGroupMailFindLBItemData* record, bool sorted)
{
    if (!record)
        return -1;
    // Takes ownership at once: each failing return below deletes the record, so the caller must
    // not touch it after getting -1.
    std::unique_ptr<tagGroupMailFindLBItemData> owned(record);
    if (!m_hWnd)
        return -1;
    // AddString lets a list with the sort style pick the position, while InsertString ignores that
    // style and appends when the position is -1.
    const int row = sorted ? AddString(record->text) : InsertString(position, record->text);
    if (row < 0)
        return -1;
    record->index = row;
    // Ownership passes to the item data only now that the row exists; from here DestroyRecords
    // frees the record.
    CListBox::SetItemDataPtr(row, owned.release());
    return row;
}

int CDisplyGroupMailFindListBox::AddItem(tagGroupMailFindLBItemData* record)
{
    return Insert(-1, record, true);
}

int CDisplyGroupMailFindListBox::AppendItem(tagGroupMailFindLBItemData* record)
{
    return Insert(-1, record, false);
}

void CDisplyGroupMailFindListBox::ResetContentEx()
{
    if (!m_hWnd)
        return;
    DestroyRecords();
    while (GetCount() > 0)
        DeleteString(0);
    // The stored row numbers refer to the old content and would otherwise point at unrelated rows
    // once the list is refilled.
    m_nHover = m_nPressed = -1;
}

void CDisplyGroupMailFindListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = kRowHeight;
}

int CDisplyGroupMailFindListBox::EnableItemCheckBox(int row, int box, int flag)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record || box < 0 || box > 2)
        return 0;
    // ShowItemCheckBox and SetItemCheckBox put the state back to 0 through ResetBox, so a box that
    // has to stay disabled must be disabled after those calls.
    record->box[box].state = flag ? 0 : 3;
    return 1;
}

// Puts a box back to idle, including one that was disabled. The box index is not checked here;
// callers must keep it within 0 to 2.
void CDisplyGroupMailFindListBox::ResetBox(int row, int box)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record || record->box[box].state == 0)
        return;
    record->box[box].state = 0;
    InvalidateRow(row);
}

int CDisplyGroupMailFindListBox::ShowItemCheckBox(int row, int box, int shown)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record || box < 0 || box > 2)
        return 0;
    record->box[box].shown = shown;
    ResetBox(row, box);
    return 1;
}

int CDisplyGroupMailFindListBox::SetItemCheckBox(int row, int box, int ticked)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record || box < 0 || box > 2)
        return 0;
    record->box[box].checked = ticked;
    ResetBox(row, box);
    return 1;
}

// Computes the rectangles of one row from its record. Boxes are placed from the right edge
// leftwards, 30 pixels apart, and a hidden box takes no space. With a right edge of 200 and no bar
// allowance, three shown boxes start at 165, 135 and 105 and the text ends at 103; with none shown
// the text ends at 163.
CDisplyGroupMailFindListBox::RowParts CDisplyGroupMailFindListBox::Layout(const tagGroupMailFindLBItemData& d,
                                                                          const CRect& r) const
{
    RowParts p;
    const int R = r.right, T = r.top, H = r.Height();
    // The allowance keeps the columns in place when the row is narrower by 17: a right edge of 183
    // plus 17 gives the same first box position, 165, as a right edge of 200 without it.
    const int s = VerticalRangeSpans(m_hWnd, 10) ? 17 : 0;
    const int first = R + s - 15 - 20;
    int x = first, leftmost = -1;
    for (int i = 0; i < 3; ++i) {
        if (!d.box[i].shown)
            continue;
        p.box[i] = CRect(CPoint(x, T + (H - 15) / 2), CSize(15, 15));
        leftmost = x;
        x -= 15 + 15;
    }
    p.head = CRect(CPoint(8, T + (H - 18) / 2), CSize(14, 18));
    const int textLeft = d.headShown ? 27 : 13;
    p.text = CRect(textLeft, T, (leftmost >= 0 ? leftmost : first) - 2, r.bottom);
    p.hover = CRect(r.left, T + 1, R, r.bottom - 1);
    return p;
}

void CDisplyGroupMailFindListBox::InvalidateRow(int row)
{
    CRect r;
    if (m_hWnd && row >= 0 && GetItemRect(row, &r) != LB_ERR)
        InvalidateRect(&r, FALSE);
}

// The row loses its chosen flag and the selection.
void CDisplyGroupMailFindListBox::Unchoose(int row)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record)
        return;
    // The chosen look is painted from this flag and not from the list's own selection, so both
    // have to be cleared together.
    record->flags &= ~kGMFindRowChosen;
    if (GetCurSel() == row)
        SetCurSel(-1);
    InvalidateRow(row);
}

void CDisplyGroupMailFindListBox::EnterKeySendMsg()
{
    if (!m_hWnd || GetCount() <= 0)
        return;
    // Acts on the first visible row, whatever row is selected at the moment, and reports it just
    // as a click on its text would.
    const int top = std::max(GetTopIndex(), 0);
    tagGroupMailFindLBItemData* record = GetItemData(top);
    if (!record)
        return;
    const int previous = GetCurSel();
    if (previous >= 0 && previous != top)
        Unchoose(previous);
    SetCurSel(top);
    record->flags |= kGMFindRowChosen;
    InvalidateRow(top);
    Notify(eGMFind_Chosen, 0, record);
}

// --- painting ----------------------------------------------------------------------------------

BOOL CDisplyGroupMailFindListBox::OnEraseBkgnd(CDC*)
{
    // Claims the background as erased, since OnPaint fills the whole client area in a memory
    // bitmap; erasing on screen first would flicker.
    return TRUE;
}

void CDisplyGroupMailFindListBox::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, std::max(1, client.Width()), std::max(1, client.Height()));
    CBitmap* oldBitmap = mem.SelectObject(&bitmap);
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.FillSolidRect(&client, m_crBkgnd);
    mem.SetBkMode(TRANSPARENT);
    const int n = GetCount();
    int painted = 0;
    // Stops once the painted rows exceed the client height: with 20 pixel rows and a height of 50,
    // three rows are drawn, the last one cut off.
    for (int i = std::max(GetTopIndex(), 0); i < n && painted <= client.Height(); ++i) {
        CRect r;
        if (GetItemRect(i, &r) == LB_ERR)
            break;
        PaintRow(&mem, i, r);
        painted += r.Height();
    }
    ShowBarWhenRowsOverflow(this, client.Height());
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC when the method ends, and GDI cannot delete a
    // bitmap that is still selected, so the old objects go back first.
    mem.SelectObject(oldFont);
    mem.SelectObject(oldBitmap);
}

void CDisplyGroupMailFindListBox::PaintRow(CDC* dc, int row, const CRect& r)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record)
        return;
    const RowParts p = Layout(*record, r);
    // The chosen look wins over the hover look when a row carries both flags.
    if (record->flags & kGMFindRowChosen)
        PaintListRowLook(dc, p.hover, kRowLine, RGB(241, 253, 254), RGB(255, 255, 255));
    else if (record->flags & kGMFindRowHover)
        PaintListRowLook(dc, p.hover, kRowLine, RGB(204, 239, 254), RGB(251, 253, 254));
    else
        dc->FillSolidRect(&r, RGB(255, 255, 255));
    if (m_bLines)
        DrawDottedLine(dc, CPoint(5, r.bottom - 1), CPoint(r.Width() - 5, r.bottom - 1), RGB(0, 0, 0));
    for (int i = 0; i < 3; ++i) {
        const tagGMCheckBox& b = record->box[i];
        // A ticked box in state 2 uses image 2 + 4 = 6. The clamp keeps a stray state inside its
        // group of four.
        if (b.shown)
            DrawStripImage(dc, m_CheckImages, std::clamp(b.state, 0, 3) + 4 * (b.checked ? 1 : 0), p.box[i].left,
                           p.box[i].top);
    }
    if (record->headShown)
        DrawStripImage(dc, m_HeadImages, std::clamp(record->headIndex, 0, 2), p.head.left, p.head.top);
    CRect text = p.text;
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(record->text, &text, kRowTextFormat);
}

// --- mouse -------------------------------------------------------------------------------------

void CDisplyGroupMailFindListBox::OnLButtonDown(UINT flags, CPoint point)
{
    m_nPressed = -1;
    const int row = ListRowAt(this, point);
    tagGroupMailFindLBItemData* record = GetItemData(row);
    CRect r;
    if (record && GetItemRect(row, &r) != LB_ERR) {
        const int previous = GetCurSel();
        if (previous >= 0 && previous != row)
            Unchoose(previous);
        m_nPressed = row;
        SetCurSel(row);
        record->flags |= kGMFindRowChosen;
        InvalidateRow(row);
        const RowParts p = Layout(*record, r);
        bool hit = false;
        // Notify runs the receiver before it returns. If that destroys this window, OnDestroy
        // frees the record, so the window is tested again before each box is touched.
        for (int i = 0; i < 3 && m_hWnd; ++i) {
            tagGMCheckBox& b = record->box[i];
            if (!Usable(b))
                continue;
            if (p.box[i].PtInRect(point)) {
                hit = true;
                b.checked = b.checked ? 0 : 1;
                b.state = 2;
                InvalidateRow(row);
                Notify(b.checked ? eGMFind_Ticked : eGMFind_Cleared, i, record);
            } else {
                b.state = 0;
            }
        }
        // A click on a usable box sends only the tick or clear code with the box index, although
        // the row is still marked as chosen; a click elsewhere in the row sends the chosen code.
        if (!hit && m_hWnd)
            Notify(eGMFind_Chosen, 0, record);
    } else {
        const int selected = GetCurSel();
        if (selected >= 0)
            Unchoose(selected);
    }
    if (m_hWnd)
        CListBox::OnLButtonDown(flags, point);
}

void CDisplyGroupMailFindListBox::LeaveRow(int row)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record)
        return;
    record->flags &= ~kGMFindRowHover;
    for (tagGMCheckBox& b : record->box)
        if (Usable(b))
            b.state = 0;
    InvalidateRow(row);
}

void CDisplyGroupMailFindListBox::OnMouseMove(UINT flags, CPoint point)
{
    // A non-null pointer means a leave request is pending. Windows drops the request once it has
    // sent WM_MOUSELEAVE, so OnMouseLeave clears the pointer and the next move asks again.
    if (!m_pTrackMouse)
        m_pTrackMouse = TrackMouseLeave(m_hWnd);
    const int row = ListRowAt(this, point);
    tagGroupMailFindLBItemData* record = GetItemData(row);
    CRect r;
    if (record && GetItemRect(row, &r) != LB_ERR) {
        const RowParts p = Layout(*record, r);
        for (int i = 0; i < 3; ++i) {
            tagGMCheckBox& b = record->box[i];
            if (!Usable(b))
                continue;
            const int state = p.box[i].PtInRect(point) ? 1 : 0;
            // Repaints only on a change, not on each move. A box just clicked goes from state 2 to
            // 1 on the next move inside it.
            if (b.state != state) {
                b.state = state;
                InvalidateRow(row);
            }
        }
        if (row != m_nHover) {
            // On the first entry m_nHover is -1, for which LeaveRow does nothing.
            LeaveRow(m_nHover);
            m_nHover = row;
            if (record->flags & ~kGMFindRowHover)
                record->flags |= kGMFindRowHover;
            // The hover picture of a box shows from the next move on.
            for (tagGMCheckBox& b : record->box)
                if (Usable(b))
                    b.state = 0;
            InvalidateRow(row);
        }
    } else if (row < 0 && m_nHover >= 0) {
        LeaveRow(m_nHover);
        m_nHover = -1;
    }
    CListBox::OnMouseMove(flags, point);
}

void CDisplyGroupMailFindListBox::OnMouseLeave()
{
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
    if (m_nHover >= 0)
        LeaveRow(m_nHover);
    m_nHover = -1;
}
