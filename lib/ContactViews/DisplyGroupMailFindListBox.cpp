/*
 * Keeps one heap record per list row and turns clicks, pointer moves and Enter into changes of
 * that record, a repaint of the row and a synchronous notice to the owner. Insert ties a record to
 * its row as item data, and painting and input fetch it again through GetItemData. Layout gives
 * the rectangles both for drawing and for hit testing, so the two agree. The chosen row is held
 * twice, as a record flag and as the list box selection, and the handlers change both together.
 */
#include "DisplyGroupMailFindListBox.h"

#include "ContactViewSupport.h"
#include "ControlFrame.h"
#include "GMPMTree.h"
#include "PickerSupport.h"
#include "SBaseTree.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDisplyGroupMailFindListBox, CRowListBox)

BEGIN_MESSAGE_MAP(CDisplyGroupMailFindListBox, CRowListBox)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kMask = RGB(255, 0, 255);
constexpr COLORREF kRowLine = RGB(154, 223, 254);

// A disabled box keeps eBtnDisabled in the same field as its hover and pressed states. The mouse
// code therefore has to skip such a box, since resetting it to normal would enable it.
bool Usable(const tagGMCheckBox& box)
{
    return box.shown && box.state != eBtnDisabled;
}

} // namespace

CDisplyGroupMailFindListBox::CDisplyGroupMailFindListBox()
{
    // The three pictures match the clamp of headIndex to 0..2 in PaintRow.
    LoadImageStrip(m_HeadImages, IDB_SBASETREE_HEADS, 3, kMask);
}

CDisplyGroupMailFindListBox::~CDisplyGroupMailFindListBox()
{
    // Has to run here: once the base destructor starts, the virtual call no longer reaches this
    // class's override.
    DestroyRecords();
}

void CDisplyGroupMailFindListBox::DestroyRecords()
{
    // Records of the derived detail type are deleted through this base type, which its virtual
    // destructor allows.
    DeleteRowRecords<tagGroupMailFindLBItemData>();
}

// The packet lives only for the length of the send, so a receiver must copy what it wants to keep.
// The record inside it stays the list's property.
void CDisplyGroupMailFindListBox::Notify(int code, int value, tagGroupMailFindLBItemData* record)
{
    if (!m_hNotifyWnd)
        return;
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
    return static_cast<tagGroupMailFindLBItemData*>(RowRecord(row));
}

// Takes the record over at once: every failure after the null check frees it, so a caller must not
// touch it after getting -1.
int CDisplyGroupMailFindListBox::Insert(int position, tagGroupMailFindLBItemData* record, bool sorted)
{
    if (!record)
        return -1;
    std::unique_ptr<tagGroupMailFindLBItemData> owned(record);
    if (!m_hWnd)
        return -1;
    // AddString places the row by its text only if the list box has the sort style. InsertString
    // ignores that style, and position -1 appends.
    const int row = sorted ? AddString(record->text) : InsertString(position, record->text);
    if (row < 0)
        return -1;
    record->index = row;
    // Released only now that the row exists; from here on the row's item data is the owner.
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
    // The records are freed while the rows still hold their pointers; deleting the rows first
    // would lose them.
    DestroyRecords();
    while (GetCount() > 0)
        DeleteString(0);
    m_nHover = m_nPressed = -1;
}

// Order matters to callers: ShowItemCheckBox and SetItemCheckBox put the state back to normal
// through ResetBox, so a box meant to be disabled must be disabled after them.
int CDisplyGroupMailFindListBox::EnableItemCheckBox(int row, int box, int flag)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record || box < 0 || box > 2)
        return 0;
    record->box[box].state = flag ? eBtnNormal : eBtnDisabled;
    return 1;
}

void CDisplyGroupMailFindListBox::ResetBox(int row, int box)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record || record->box[box].state == eBtnNormal)
        return;
    record->box[box].state = eBtnNormal;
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

CDisplyGroupMailFindListBox::RowParts CDisplyGroupMailFindListBox::Layout(const tagGroupMailFindLBItemData& d,
                                                                          const CRect& r) const
{
    RowParts p;
    const int R = r.right, T = r.top, H = r.Height();
    const int s = VerticalRangeSpans(m_hWnd, 10) ? 17 : 0;
    // In a row 300 wide and 28 high, without the 17-pixel shift, box 0 starts at 265, box 1 at 235
    // and box 2 at 205, all 6 pixels below the row's top. The text then ends at 203.
    const int first = R + s - 15 - 20;
    int x = first, leftmost = -1;
    for (int i = 0; i < 3; ++i) {
        // A hidden box leaves no gap: with box 1 hidden, box 2 takes the place at 235. Its own
        // rectangle stays empty, so no point hits it.
        if (!d.box[i].shown)
            continue;
        p.box[i] = CRect(CPoint(x, T + (H - 15) / 2), CSize(15, 15));
        leftmost = x;
        x -= 15 + 15;
    }
    p.head = CRect(CPoint(8, T + (H - 18) / 2), CSize(14, 18));
    const int textLeft = d.headShown ? 27 : 13;
    // With no box shown the text still stops 2 pixels before the first box's place, at 263 in a
    // row 300 wide.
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
    record->flags &= ~kGMFindRowChosen;
    if (GetCurSel() == row)
        SetCurSel(-1);
    InvalidateRow(row);
}

void CDisplyGroupMailFindListBox::EnterKeySendMsg()
{
    if (!m_hWnd || GetCount() <= 0)
        return;
    // Enter chooses the first visible row, not the selected one: a list scrolled so that row 7 is
    // on top chooses row 7.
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

void CDisplyGroupMailFindListBox::PaintRow(CDC* dc, int row, const CRect& r)
{
    tagGroupMailFindLBItemData* record = GetItemData(row);
    if (!record)
        return;
    const RowParts p = Layout(*record, r);
    // The chosen look is tested first, so the pointer does not change the background of a chosen
    // row.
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
        // The strip holds four states unticked, then the same four ticked: state 2 of a ticked box
        // is picture 6.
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
        // Notify returns only after the owner has handled the notice, and the window may be gone
        // by then. m_hWnd is therefore tested again before the next box is touched.
        for (int i = 0; i < 3 && m_hWnd; ++i) {
            tagGMCheckBox& b = record->box[i];
            if (!Usable(b))
                continue;
            if (p.box[i].PtInRect(point)) {
                hit = true;
                b.checked = b.checked ? 0 : 1;
                b.state = eBtnPressed;
                InvalidateRow(row);
                // A click on a box chooses the row as well, but the owner hears only of the tick;
                // eGMFind_Chosen is kept for clicks that hit no usable box, including those on a
                // disabled one.
                Notify(b.checked ? eGMFind_Ticked : eGMFind_Cleared, i, record);
            } else {
                b.state = eBtnNormal;
            }
        }
        if (!hit && m_hWnd)
            Notify(eGMFind_Chosen, 0, record);
    } else {
        // A click below the last row clears the choice without a notice.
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
            b.state = eBtnNormal;
    InvalidateRow(row);
}

void CDisplyGroupMailFindListBox::OnMouseMove(UINT flags, CPoint point)
{
    TrackLeave();
    const int row = ListRowAt(this, point);
    tagGroupMailFindLBItemData* record = GetItemData(row);
    CRect r;
    if (record && GetItemRect(row, &r) != LB_ERR) {
        const RowParts p = Layout(*record, r);
        for (int i = 0; i < 3; ++i) {
            tagGMCheckBox& b = record->box[i];
            if (!Usable(b))
                continue;
            // This also ends the pressed look: the first move after a click turns the box to hover
            // or normal.
            const int state = p.box[i].PtInRect(point) ? eBtnHover : eBtnNormal;
            if (b.state != state) {
                b.state = state;
                InvalidateRow(row);
            }
        }
        if (row != m_nHover) {
            LeaveRow(m_nHover);
            m_nHover = row;
            // The hover flag needs some other flag to be set already. Records start with
            // kGMFindRowOwned, so they pass; one whose flags were cleared to 0 gets no hover look.
            if (record->flags & ~kGMFindRowHover)
                record->flags |= kGMFindRowHover;
            // The hover picture of a box shows from the next move on.
            for (tagGMCheckBox& b : record->box)
                if (Usable(b))
                    b.state = eBtnNormal;
            InvalidateRow(row);
        }
    } else if (row < 0 && m_nHover >= 0) {
        LeaveRow(m_nHover);
        m_nHover = -1;
    }
    CListBox::OnMouseMove(flags, point);
}
