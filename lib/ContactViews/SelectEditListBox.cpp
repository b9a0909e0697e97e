/*
 * Keeps a list of rows whose buttons and check box are painted and hit-tested by hand, each row
 * backed by a record the list owns. The records hang on the list box rows, while m_rows mirrors
 * their order and m_byObject indexes them by object; the mirror is updated with each insertion and
 * deletion and rebuilt when its size differs from the list's count. Layout places the parts of a
 * row for painting and mouse handling alike. Clicks and removals are told to the owner by a sent
 * message, during which the owner may change the list or destroy the window, so rows are looked up
 * again afterwards. Deleted records wait in m_Released until DestroyRecords.
 */
#include "SelectEditListBox.h"

#include "ContactViewSupport.h"
#include "ControlFrame.h"
#include "GMPMTree.h"
#include "PickerSupport.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CSelectEditListBox, CRowListBox)

BEGIN_MESSAGE_MAP(CSelectEditListBox, CRowListBox)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kMask = RGB(255, 0, 255);
constexpr COLORREF kRowLine = RGB(154, 223, 254);

} // namespace

CSelectEditListBox::CSelectEditListBox()
{
    m_fontHint.CreateFont(14, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    // Each strip holds four pictures, one per button state; PaintRow picks them by delState and
    // editState.
    LoadImageStrip(m_DelImages, IDB_LIST_DELETE, 4, kMask);
    LoadImageStrip(m_EditImages, IDB_LIST_EDIT, 4, kMask);
}

CSelectEditListBox::~CSelectEditListBox()
{
    DestroyRecords();
}

// Frees the records of the rows and those parked by DeleteItem, then drops the mirror, which would
// otherwise hold dangling pointers. No record pointer obtained earlier may be used after this.
void CSelectEditListBox::DestroyRecords()
{
    DeleteRowRecords<tagSelectEdtLBItemDetailData>();
    m_Released.clear();
    ForgetRows();
}

void CSelectEditListBox::SetEnableInitShowItem(int on, LPCWSTR text)
{
    m_bHint = on;
    // A null text keeps the present hint, so the hint can be switched on or off alone.
    if (text)
        m_strHint = text;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CSelectEditListBox::Notify(int code, tagSelectEdtLBItemDetailData* record)
{
    if (!m_hNotifyWnd)
        return;
    // The message is sent, not posted, so the packet only has to live until the call returns. The
    // receiver must not keep the packet; the record in it stays the list's.
    auto packet = std::make_unique<tagSelectEditListNotify>();
    packet->code = code;
    packet->ctrlId = GetDlgCtrlID();
    packet->record = record;
    ::SendMessageW(m_hNotifyWnd, WM_SELECTEDITLIST_NOTIFY, WPARAM(code), reinterpret_cast<LPARAM>(packet.get()));
}

// --- rows --------------------------------------------------------------------------------------

tagSelectEdtLBItemDetailData* CSelectEditListBox::GetItemData(int row) const
{
    return static_cast<tagSelectEdtLBItemDetailData*>(RowRecord(row));
}

// Only the counts are compared. Code that changes rows without changing their number must
// therefore update m_rows and m_byObject itself.
bool CSelectEditListBox::RowsInStep() const
{
    return m_hWnd && int(m_rows.size()) == GetCount();
}

// Reads the rows back from the list box, which is the authority. It is const because lookups call
// it to refresh the mirror; rows without a record keep their place as null so that positions still
// match.
void CSelectEditListBox::RebuildRows() const
{
    m_rows.clear();
    m_byObject.clear();
    const int n = m_hWnd ? GetCount() : 0;
    for (int i = 0; i < n; ++i) {
        tagSelectEdtLBItemDetailData* record = GetItemData(i);
        m_rows.push_back(record);
        if (record && record->object)
            m_byObject.emplace(record->object, record);
    }
}

void CSelectEditListBox::ForgetRows()
{
    m_rows.clear();
    m_byObject.clear();
}

// `record` has just become row `row` of the list.
void CSelectEditListBox::TrackRow(int row, tagSelectEdtLBItemDetailData* record)
{
    // The list already has the new row and the mirror does not: with 5 rows now in the list, the
    // mirror must hold 4 and row must lie in 0 to 4. Anything else means the two had drifted
    // apart, and a full rebuild replaces the insertion.
    if (row < 0 || row > int(m_rows.size()) || int(m_rows.size()) + 1 != GetCount()) {
        RebuildRows();
        return;
    }
    m_rows.insert(m_rows.begin() + row, record);
    if (record && record->object)
        m_byObject.emplace(record->object, record);
}

// Row `row`, which held `record`, has just left the list.
void CSelectEditListBox::UntrackRow(int row, tagSelectEdtLBItemDetailData* record)
{
    // The reverse of TrackRow: with 4 rows left in the list, the mirror must still hold 5 and have
    // this record at the row.
    if (row < 0 || row >= int(m_rows.size()) || m_rows[size_t(row)] != record ||
        int(m_rows.size()) != GetCount() + 1) {
        RebuildRows();
        return;
    }
    m_rows.erase(m_rows.begin() + row);
    if (!record || !record->object)
        return;
    auto [first, last] = m_byObject.equal_range(record->object);
    // Several rows may share one object, so only the entry of this very record is erased.
    for (auto it = first; it != last; ++it)
        if (it->second == record) {
            m_byObject.erase(it);
            break;
        }
}

// Tries the position stored in the record first and searches the mirror only when that is out of
// date. It reads record->index, so the record must still be allocated; one taken out by DeleteItem
// is, and gives -1.
int CSelectEditListBox::RowOf(const tagSelectEdtLBItemDetailData* record) const
{
    if (!m_hWnd || !record)
        return -1;
    if (!RowsInStep())
        RebuildRows();
    const int at = record->index;
    if (at >= 0 && at < int(m_rows.size()) && m_rows[size_t(at)] == record)
        return at;
    const auto it = std::find(m_rows.begin(), m_rows.end(), record);
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

// Restores record->index from the given row to the end. Rows before it have not moved and keep
// their numbers.
void CSelectEditListBox::Renumber(int from)
{
    if (!RowsInStep())
        RebuildRows();
    for (size_t i = size_t(std::max(from, 0)); i < m_rows.size(); ++i)
        if (tagSelectEdtLBItemDetailData* record = m_rows[i])
            record->index = int(i);
}

// Takes ownership of the record at once: when there is no window or the list refuses the row, the
// record is freed and -1 returned, so the caller must not use it after a failure. The record's
// object should be set beforehand, because TrackRow indexes it by that value.
int CSelectEditListBox::InsertItem(int position, tagSelectEdtLBItemDetailData* record, int notify)
{
    if (!record)
        return -1;
    std::unique_ptr<tagSelectEdtLBItemDetailData> owned(record);
    if (!m_hWnd)
        return -1;
    const int row = InsertString(position, L"");
    if (row < 0)
        return -1;
    record->index = row;
    record->ctrlId = GetDlgCtrlID();
    // From here the row owns the record; release must come no earlier than this, or a failed
    // insertion would leak it.
    CListBox::SetItemDataPtr(row, owned.release());
    TrackRow(row, record);
    // Position -1 appends, so no later row has moved and the index set above is enough.
    if (position != -1)
        Renumber(row);
    // A passing row refreshes the list's scroll range.
    const int extra = AddString(L" ");
    if (extra >= 0)
        DeleteString(UINT(extra));
    if (notify)
        Notify(eSelEdit_Inserted, record);
    return row;
}

int CSelectEditListBox::AddSortItem(tagSelectEdtLBItemDetailData* record)
{
    if (!record)
        return -1;
    std::unique_ptr<tagSelectEdtLBItemDetailData> owned(record);
    if (!m_hWnd)
        return -1;
    // The list chooses the place, which may be in the middle, so all rows from there on are
    // renumbered below. Ownership passes as in InsertItem, but no notice is sent.
    const int row = AddString(record->text);
    if (row < 0)
        return -1;
    record->index = row;
    record->ctrlId = GetDlgCtrlID();
    CListBox::SetItemDataPtr(row, owned.release());
    TrackRow(row, record);
    Renumber(row);
    return row;
}

CString CSelectEditListBox::GetItemText(int row) const
{
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    return record ? record->text : CString();
}

BOOL CSelectEditListBox::SetItemText(int row, const CString& text)
{
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    if (!record)
        return FALSE;
    // Changes the record only; the list box's own string, the sort position and the screen are
    // left as they are.
    record->text = text;
    return TRUE;
}

// Places the parts from the right edge inwards: delete button, edit button, check box, then the
// text in what remains. A part that is not shown takes no room, and the next one anchors on its
// right-hand neighbour. With all three shown in a row 200 wide and 30 high at top 0, the delete
// button starts at x 181, the edit button at 163 and the check box at 140; the text runs from 8 to
// 140 and the hover frame from 2 to 138.
CSelectEditListBox::RowParts CSelectEditListBox::Layout(const tagSelectEdtLBItemData& d, const CRect& r)
{
    RowParts p;
    const int R = r.right, T = r.top, H = r.Height();
    if (d.delShown)
        p.del = CRect(CPoint(R - 14 - 5, T + (H - 14) / 2), CSize(14, 14));
    if (d.editShown) {
        const int anchor = d.delShown ? p.del.left : R;
        p.edit = CRect(CPoint(anchor - 13 - 5, T + (H - 13) / 2), CSize(13, 13));
    }
    if (d.checkShown) {
        const int anchor = d.editShown ? p.edit.left : d.delShown ? p.del.left : R;
        p.check = CRect(CPoint(anchor - 15 - 8, T + (H - 15) / 2), CSize(15, 15));
    }
    const int right = d.checkShown ? p.check.left : d.editShown ? p.edit.left : d.delShown ? p.del.left : R;
    p.text = CRect(8, T, right, r.bottom);
    p.hover = CRect(2, T + 1, right - 2, r.bottom - 1);
    return p;
}

BOOL CSelectEditListBox::GetItemTextRect(int row, CRect& rect)
{
    rect.SetRectEmpty();
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    CRect r;
    if (!record || GetItemRect(row, &r) == LB_ERR)
        return FALSE;
    rect = Layout(*record, r).text;
    return TRUE;
}

int CSelectEditListBox::FindItem(IDispatch* object) const
{
    if (!object || !m_hWnd)
        return -1;
    if (!RowsInStep())
        RebuildRows();
    // The first row of the object, as a walk down the list would find it.
    int first = -1;
    auto [from, to] = m_byObject.equal_range(object);
    for (auto it = from; it != to; ++it) {
        // The index keeps the object a record had when it was entered, so a record whose object
        // has changed since is passed over.
        if (it->second->object != object)
            continue;
        const int row = RowOf(it->second);
        if (row >= 0 && (first < 0 || row < first))
            first = row;
    }
    return first;
}

// A null object counts as present, so a caller that adds only what does not exist yet adds nothing
// for it.
int CSelectEditListBox::IsExist(IDispatch* object) const
{
    return !object || FindItem(object) >= 0 ? 1 : 0;
}

int CSelectEditListBox::IsExist(LPCWSTR text) const
{
    if (!text || !*text)
        return 1;
    if (!m_hWnd)
        return 0;
    if (!RowsInStep())
        RebuildRows();
    // Compares the record's address, not the text shown in the row, and ignores case. A null or
    // empty text has already been answered with 1, even without a window.
    for (const tagSelectEdtLBItemDetailData* record : m_rows)
        if (record && record->address.CompareNoCase(text) == 0)
            return 1;
    return 0;
}

int CSelectEditListBox::EnableItemCheckBox(int row, int flag)
{
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    if (!record)
        return 0;
    // A disabled part ignores hover and clicks until it is enabled again, which also drops any
    // hover or pressed look.
    record->checkState = flag ? eBtnNormal : eBtnDisabled;
    return 1;
}

int CSelectEditListBox::EnableItemEdtBtn(int row, int flag)
{
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    if (!record)
        return 0;
    record->editState = flag ? eBtnNormal : eBtnDisabled;
    return 1;
}

int CSelectEditListBox::EnableItemDelBtn(int row, int flag)
{
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    if (!record)
        return 0;
    record->delState = flag ? eBtnNormal : eBtnDisabled;
    return 1;
}

int CSelectEditListBox::ShowItemCtrl(int row, int check, int edit, int del)
{
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    if (!record)
        return 0;
    // Layout reads these flags, so they also decide how wide the text is and where the remaining
    // parts sit.
    record->checkShown = check;
    record->editShown = edit;
    record->delShown = del;
    return 1;
}

int CSelectEditListBox::DeleteItem(int row)
{
    if (!m_hWnd || row < 0 || row >= GetCount())
        return 0;
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    // Detaches the record first, so that nothing that runs while the row is being deleted can
    // reach it through the row.
    CListBox::SetItemDataPtr(row, nullptr);
    DeleteString(UINT(row));
    UntrackRow(row, record);
    // Keeps the hover on the same record: with row 4 hovered, deleting row 2 makes it row 3, while
    // deleting row 4 leaves no row hovered.
    if (m_nHover == row)
        m_nHover = -1;
    else if (m_nHover > row)
        --m_nHover;
    m_nPressed = -1;
    Renumber(row);
    // The record is parked instead of freed, because a caller further up, such as a click or
    // DeleteItemEx notifying the owner, may still hold the pointer.
    if (record)
        m_Released.emplace_back(record);
    return 1;
}

// Tells the owner first, then gives up one use of the record. The row goes only when the count
// reaches 0 or force is set: with useCount 2, the first call leaves the row and the second deletes
// it. The result is 1 in both cases, so it does not tell whether the row is gone.
int CSelectEditListBox::DeleteItemEx(int row, int force)
{
    if (!m_hWnd || row < 0 || row >= GetCount())
        return 0;
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    Notify(eSelEdit_Removing, record);
    if (!record)
        return 1;
    // The owner may have changed the list while it was told: the row is found again.
    row = m_hWnd ? RowOf(record) : -1;
    if (row < 0)
        return 1;
    if (force)
        return DeleteItem(row);
    if (InterlockedDecrement(&record->useCount) == 0)
        return DeleteItem(row);
    return 1;
}

void CSelectEditListBox::ResetContentEx()
{
    if (!m_hWnd) {
        DestroyRecords();
        return;
    }
    // The records are collected before anyone is told, since an owner that deletes rows in reply
    // would shift the row numbers. Records it removes through DeleteItem stay allocated until
    // DestroyRecords below.
    std::vector<tagSelectEdtLBItemDetailData*> rows;
    for (int i = 0, n = GetCount(); i < n; ++i)
        rows.push_back(GetItemData(i));
    for (tagSelectEdtLBItemDetailData* record : rows)
        Notify(eSelEdit_Removing, record);
    // The owner may have destroyed the window in reply to a notice.
    if (!m_hWnd)
        return;
    DestroyRecords();
    ResetContent();
    m_nHover = m_nPressed = -1;
}

// Looks only at whether the data are null and never reads them as records. Rows without data sort
// behind the others, and two rows with data count as equal, so the text plays no part in this
// order.
int CSelectEditListBox::CompareItem(LPCOMPAREITEMSTRUCT cis)
{
    if (!cis->itemData1)
        return 1;
    if (!cis->itemData2)
        return -1;
    return 0;
}

// --- painting ----------------------------------------------------------------------------------

// The grey hint of an empty list, under its own font.
void CSelectEditListBox::PaintOverRows(CDC* dc, const CRect& client, int rows)
{
    if (!m_bHint || rows != 0)
        return;
    dc->SelectObject(&m_fontHint);
    dc->SetTextColor(RGB(193, 193, 193));
    CRect hint(0, 20, client.right, 45);
    dc->DrawText(m_strHint, &hint, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc->FillSolidRect(CRect(8, 52, client.right - 8, 54), RGB(233, 233, 233));
}

void CSelectEditListBox::PaintRow(CDC* dc, int row, const CRect& r)
{
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    if (!record)
        return;
    const RowParts p = Layout(*record, r);
    // Ticked wins over hover, so a ticked row looks the same with or without the pointer on it.
    if (record->flags & kSelEditRowTicked)
        PaintListRowLook(dc, p.hover, kRowLine, RGB(241, 253, 254), RGB(255, 255, 255));
    else if (record->flags & kSelEditRowHover)
        PaintListRowLook(dc, p.hover, kRowLine, RGB(204, 239, 254), RGB(251, 253, 254));
    if (m_bLines)
        DrawDottedLine(dc, CPoint(5, r.bottom - 1), CPoint(r.Width() - 5, r.bottom - 1), RGB(200, 200, 200));
    if (record->delShown)
        DrawStripImage(dc, m_DelImages, std::clamp(record->delState, 0, 3), p.del.left, p.del.top);
    if (record->editShown)
        DrawStripImage(dc, m_EditImages, std::clamp(record->editState, 0, 3), p.edit.left, p.edit.top);
    // The check strip is read as eight pictures, four states unticked and then four ticked: state
    // 2 on a ticked row gives picture 6. The clamp keeps a stray state inside its own half.
    if (record->checkShown)
        DrawStripImage(dc, m_CheckImages, std::clamp(record->checkState, 0, 3) + 4 * (record->checkTicked ? 1 : 0),
                       p.check.left, p.check.top);
    CRect text = p.text;
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(record->text, &text, kRowTextFormat);
}

// --- mouse -------------------------------------------------------------------------------------

void CSelectEditListBox::InvalidateArea(const CRect& rect)
{
    if (m_hWnd && !rect.IsRectEmpty())
        InvalidateRect(&rect, FALSE);
}

// Takes the hover look off a row and returns its buttons to normal. Disabled buttons keep their
// state, and a ticked row's frame is not repainted because its look does not depend on hover.
void CSelectEditListBox::LeaveRow(int row)
{
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    CRect r;
    if (!record || GetItemRect(row, &r) == LB_ERR)
        return;
    const RowParts p = Layout(*record, r);
    record->flags &= ~kSelEditRowHover;
    if (!(record->flags & kSelEditRowTicked))
        InvalidateArea(p.hover);
    auto settle = [&](INT& state, const CRect& place) {
        if (state != eBtnNormal && state != eBtnDisabled) {
            state = eBtnNormal;
            InvalidateArea(place);
        }
    };
    settle(record->delState, p.del);
    settle(record->editState, p.edit);
    settle(record->checkState, p.check);
}

void CSelectEditListBox::OnMouseMove(UINT flags, CPoint point)
{
    TrackLeave();
    const int row = ListRowAt(this, point);
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    CRect r;
    if (record && GetItemRect(row, &r) != LB_ERR) {
        const RowParts p = Layout(*record, r);
        auto hover = [&](INT shown, INT& state, const CRect& place) {
            if (!shown || state == eBtnDisabled)
                return;
            const int now = place.PtInRect(point) ? eBtnHover : eBtnNormal;
            // Repaints only when the state changes, so moving within a button does not redraw it
            // each time. A pressed button turns to hover or normal here on the next move.
            if (state != now) {
                state = now;
                InvalidateArea(place);
            }
        };
        hover(record->delShown, record->delState, p.del);
        hover(record->editShown, record->editState, p.edit);
        hover(record->checkShown, record->checkState, p.check);
        if (m_nHover != row) {
            LeaveRow(m_nHover);
            m_nHover = row;
            if (record->flags & ~kSelEditRowHover) {
                record->flags |= kSelEditRowHover;
                if (!(record->flags & kSelEditRowTicked))
                    InvalidateArea(p.hover);
            }
        }
    } else if (!record && row < 0 && m_nHover >= 0) {
        LeaveRow(m_nHover);
        m_nHover = -1;
    }
    CListBox::OnMouseMove(flags, point);
}

// Tests the delete button, the edit button and the check box in that order. Each hit stores its
// new state before notifying, so the owner sees it in the record, and the window handle is checked
// after each notice because the owner may have closed the window.
void CSelectEditListBox::OnLButtonDown(UINT flags, CPoint point)
{
    m_nPressed = -1;
    const int row = ListRowAt(this, point);
    if (row < 0) {
        CListBox::OnLButtonDown(flags, point);
        return;
    }
    m_nPressed = row;
    SetCurSel(row);
    tagSelectEdtLBItemDetailData* record = GetItemData(row);
    CRect r;
    if (!record || GetItemRect(row, &r) == LB_ERR) {
        CListBox::OnLButtonDown(flags, point);
        return;
    }
    const RowParts p = Layout(*record, r);
    if (record->delShown && record->delState != eBtnDisabled) {
        if (p.del.PtInRect(point)) {
            record->delState = eBtnPressed;
            InvalidateArea(p.del);
            Notify(eSelEdit_Removing, record);
            if (!m_hWnd)
                return;
            // The record stays valid in the released-later list.
            DeleteItem(RowOf(record));
            Invalidate(FALSE);
            CListBox::OnLButtonDown(flags, point);
            return;
        }
        record->delState = eBtnNormal;
    }
    if (record->editShown && record->editState != eBtnDisabled) {
        if (p.edit.PtInRect(point)) {
            record->editState = eBtnPressed;
            InvalidateArea(p.edit);
            Notify(eSelEdit_Edit, record);
            if (!m_hWnd)
                return;
        } else {
            record->editState = eBtnNormal;
        }
    }
    // The owner may have removed the row while handling the edit notice, so the check box is
    // handled only if the row is still in the list.
    if (RowOf(record) >= 0 && record->checkShown && record->checkState != eBtnDisabled) {
        if (p.check.PtInRect(point)) {
            // The tick is kept twice: checkTicked selects the check picture and the flag selects
            // the row's look. Both must change together, and the whole frame is repainted along
            // with the box.
            record->checkTicked = record->checkTicked ? 0 : 1;
            if (record->checkTicked)
                record->flags |= kSelEditRowTicked;
            else
                record->flags &= ~kSelEditRowTicked;
            InvalidateArea(p.hover);
            record->checkState = eBtnPressed;
            InvalidateArea(p.check);
            Notify(record->checkTicked ? eSelEdit_Ticked : eSelEdit_Cleared, record);
            if (!m_hWnd)
                return;
        } else {
            record->checkState = eBtnNormal;
        }
    }
    CListBox::OnLButtonDown(flags, point);
}
