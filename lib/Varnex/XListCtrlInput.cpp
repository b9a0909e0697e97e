// How the report lists answer the mouse and the keys: check boxes toggle, drop-down cells
// open their choice, editable cells their in-place edit, disabled rows ignore clicks and are
// stepped over by the arrows; the cell under the mouse is posted to the owner; tips show a
// cell's own text.
#include "XListCtrl.h"

#include "XCombo.h"
#include "XEdit.h"

#include <algorithm>

// Finds the cell under a client point. The row comes from the control's own hit test and counts
// only when the point is on the item label. The column comes from comparing the point with each
// column's bounds, so the result can be true with column still -1, and callers have to handle
// that.
bool CXListCore::HitCell(CPoint point, int& row, int& column)
{
    row = column = -1;
    LVHITTESTINFO ht;
    ht.pt = point;
    SubItemHitTest(&ht);
    if (!(ht.flags & LVHT_ONITEMLABEL) || ht.iItem < 0)
        return false;
    row = ht.iItem;
    for (int c = 0; c < GetColumns(); ++c) {
        CRect rect;
        if (GetSubItemRect(row, c, LVIR_BOUNDS, rect) && rect.PtInRect(point)) {
            column = c;
            break;
        }
    }
    return true;
}

// Sends synchronously, so the owner's handler has finished before the calling method goes on.
// Without a parent the message goes to the owner window, and with neither it is dropped.
void CXListCore::SendToOwner(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND target = ::GetParent(m_hWnd);
    if (!target)
        target = ::GetWindow(m_hWnd, GW_OWNER);
    if (target && ::IsWindow(target))
        ::SendMessageW(target, message, wParam, lParam);
}

// Flips one check box and then brings the header's box into line. The owner gets the row in the
// low word, the column in the high word and the new state as lParam. This happens before the
// header changes, so a handler that reads the header still sees its old state.
void CXListCore::ToggleCheck(int row, int column, XLISTCTRLDATA* data)
{
    data->nCheckedState = data->nCheckedState == eXCellUnchecked ? eXCellChecked : eXCellUnchecked;
    data->bModified = TRUE;
    m_bListModified = TRUE;
    UpdateSubItem(row, column);
    SendToOwner(WM_XLIST_CHECK_CLICKED, MAKELONG(row, column), data->nCheckedState);
    // The header box is checked only when the count equals the number of rows: with 5 rows, 4
    // checked leave it unchecked and the fifth checks it. A column without a header box is left
    // alone.
    if (GetHeaderCheckedState(column) > CXHeaderCtrl::eNoCheckBox)
        SetHeaderCheckedState(column, CountCheckedItems(column) == GetItemCount() ? CXHeaderCtrl::eChecked : CXHeaderCtrl::eUnchecked);
}

// Routes a click by what the cell holds, in a fixed order: check box, then drop-down, then edit.
// Default() runs before a drop-down or edit opens, so the control has finished its own click
// handling by the time the new window appears.
void CXListCore::OnLButtonDown(UINT, CPoint point)
{
    int row = -1, column = -1;
    if (!HitCell(point, row, column)) {
        if (m_pCombo)
            OnComboEscape(0, 0);
        Default();
        return;
    }
    XListRecords* records = RecordsOf(row);
    // Returning without Default() keeps the click from the control, so a disabled row is neither
    // selected nor focused. The flag of the row's first record stands for the whole row.
    if (!records || records->Count() == 0 || !records->At(0).bEnabled)
        return;
    if (column < 0) {
        if (m_pCombo)
            OnComboEscape(0, 0);
        Default();
        return;
    }
    XLISTCTRLDATA* data = Cell(row, column);
    if (data && data->nCheckedState >= eXCellUnchecked) {
        ToggleCheck(row, column, data);
        Default();
    } else if (data && data->bCombo) {
        Default();
        DrawComboBox(row, column);
    } else if (data && data->bEdit) {
        Default();
        // A click while an edit is still open only finishes that edit; it takes another click to
        // open one here.
        if (m_pEdit && m_pEdit->GetSafeHwnd())
            HandleEditSubItemFinished();
        else
            DrawEdit(row, column);
    } else {
        Default();
    }
}

// Only a click on a disabled row's label is swallowed. Clicks beside the labels still reach the
// control.
void CXListCore::OnRButtonDown(UINT, CPoint point)
{
    int row = -1, column = -1;
    if (HitCell(point, row, column)) {
        XListRecords* records = RecordsOf(row);
        if (!records || records->Count() == 0 || !records->At(0).bEnabled)
            return;
    }
    Default();
}

void CXListCore::OnNcLButtonDown(UINT, CPoint)
{
    // A press on a scroll bar arrives here. The edit is finished first because OnScroll drops
    // scrolling for as long as an edit window exists.
    if (m_pEdit)
        OnXEditKillFocus(0, 0);
    Default();
}

// While an edit is open the list stays put: DrawEdit computes the edit's rectangle once, and
// nothing here moves it along with its cell.
LRESULT CXListCore::OnScroll(WPARAM, LPARAM)
{
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        return 0;
    return Default();
}

BOOL CXListCore::OnClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    return FALSE;
}

// Flips the header's check box and gives every row that has a box in this column the same state.
// Disabled rows are included, and the owner gets no WM_XLIST_CHECK_CLICKED for the rows changed
// this way.
BOOL CXListCore::OnColumnClick(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    const int column = nm ? nm->iSubItem : -1;
    const int state = GetHeaderCheckedState(column);
    if (state <= CXHeaderCtrl::eNoCheckBox)
        return FALSE;
    const int now = state == CXHeaderCtrl::eUnchecked ? CXHeaderCtrl::eChecked : CXHeaderCtrl::eUnchecked;
    SetHeaderCheckedState(column, now);
    // Paints the header now, ahead of a loop that may run over many rows.
    m_HeaderCtrl.UpdateWindow();
    for (int row = 0; row < GetItemCount(); ++row) {
        XLISTCTRLDATA* data = Cell(row, column);
        if (!data || data->nCheckedState == eXCellNoCheckBox)
            continue;
        data->nCheckedState = now == CXHeaderCtrl::eChecked ? eXCellChecked : eXCellUnchecked;
        data->bModified = TRUE;
        m_bListModified = TRUE;
        UpdateSubItem(row, column);
    }
    return FALSE;
}

LRESULT CXListCore::OnHeaderNotifyMessage(WPARAM, LPARAM lParam)
{
    SetCheckAllItem(int(lParam));
    return 0;
}

// Looks for an enabled row onward in the key's direction, then from the end of the list the key
// was heading for. With rows 0 and 1 disabled, Up from row 2 lands on 1, finds nothing above it,
// scans down from 0 and returns 2. Other keys, such as Home, give back the previous row, as does a
// list with no enabled row.
int CXListCore::FindEnabledRow(int start, int previous, UINT key)
{
    const int count = GetItemCount();
    if (key == VK_PRIOR || key == VK_UP) {
        for (int row = start - 1; row >= 0; --row)
            if (GetEnabled(row))
                return row;
        for (int row = 0; row < count; ++row)
            if (GetEnabled(row))
                return row;
        return previous;
    }
    if (key == VK_NEXT || key == VK_DOWN) {
        for (int row = start + 1; row < count; ++row)
            if (GetEnabled(row))
                return row;
        for (int row = count - 1; row >= 0; --row)
            if (GetEnabled(row))
                return row;
        return previous;
    }
    return previous;
}

void CXListCore::OnKeyDown(UINT key, UINT, UINT)
{
    // Has to be read before Default(), which moves the selection.
    const int previous = GetCurSel();
    Default();
    int row = GetCurSel();
    if (row < 0)
        return;
    if (!GetEnabled(row)) {
        const int target = FindEnabledRow(row, previous, key);
        // The disabled row the key landed on keeps no selection beside the row chosen; with
        // nothing selected before and nothing enabled to go to, nothing stays selected.
        SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
        if (target < 0)
            return;
        row = target;
    }
    SetCurSel(row, TRUE);
}

void CXListCore::OnMouseMove(UINT, CPoint point)
{
    LVHITTESTINFO ht;
    ht.pt = point;
    SubItemHitTest(&ht);
    if (ht.iItem == -1)
        return;
    const int row = ht.iItem, column = ht.iSubItem;
    // The remembered cell keeps its row in x and its column in y. It is fetched through a virtual
    // method, so a derived list can supply its own.
    CPoint& memory = HoverMemory();
    HWND parent = ::GetParent(m_hWnd);
    if (row >= 0 && column >= 0 && row <= GetItemCount() && column <= GetColumns() &&
        (memory.x != row || memory.y != column)) {
        memory = CPoint(row, column);
        ::PostMessageW(parent, WM_XLIST_CELL_HOVER, MAKELONG(row, column), 0);
    }
    if (row == memory.x || column == memory.y)
        ::PostMessageW(parent, WM_XLIST_CELL_HOVER, MAKELONG(row, column), 0);
    Default();
}

// --- the drop-down -----------------------------------------------------------------------------------------

void CXListCore::LockUpdates()
{
    if (m_bUpdatesLocked || !m_hWnd)
        return;
    m_bUpdatesLocked = true;
    SetRedraw(FALSE);
}

// Invalidates the whole list, because changes made while redraw was off have not been painted. The
// flag is cleared even if the window has gone.
void CXListCore::UnlockUpdates()
{
    if (!m_bUpdatesLocked)
        return;
    m_bUpdatesLocked = false;
    if (m_hWnd) {
        SetRedraw(TRUE);
        Invalidate();
    }
}

// Clears the member before destroying the window, so a message handled during DestroyWindow finds
// no combo and cannot destroy it a second time.
void CXListCore::DestroyCombo()
{
    CXCombo* combo = m_pCombo;
    m_pCombo = nullptr;
    if (!combo)
        return;
    if (combo->GetSafeHwnd())
        combo->DestroyWindow();
    delete combo;
}

// Throws the edit away without saving its text; HandleEditSubItemFinished is the path that saves.
// Notification goes off first because destroying a focused edit takes its focus, which would
// otherwise be reported as a normal end of editing.
void CXListCore::DestroyEdit()
{
    CWnd* edit = m_pEdit;
    m_pEdit = nullptr;
    if (!edit)
        return;
    if (auto* x = dynamic_cast<CXEdit*>(edit))
        x->SetNotify(FALSE);
    if (edit->GetSafeHwnd())
        edit->DestroyWindow();
    delete edit;
}

// Opens the drop-down over a cell, replacing one already open. The cell's text may be changed at
// this point, before the user picks anything: by a pending initial choice, or by the first entry
// if the cell is empty.
void CXListCore::DrawComboBox(int row, int column)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data || GetColumnWidth(column) < 5 || !GetEnabled(row))
        return;
    DestroyCombo();
    m_pCombo = new CXCombo(this);
    m_nComboItem = row;
    m_nComboSubItem = column;
    CRect rect;
    GetSubItemRect(row, column, LVIR_BOUNDS, rect);
    rect.top -= 1;
    // The combo is a popup window, so its rectangle must be in screen coordinates.
    ClientToScreen(&rect);
    rect.left += 1;
    m_rectComboList = rect;
    if (!m_pCombo->Create(WS_POPUP | WS_VISIBLE | CBS_DROPDOWNLIST, rect, this, 0)) {
        delete m_pCombo;
        m_pCombo = nullptr;
        return;
    }
    m_pCombo->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // The list stays undrawn until kTimerUnlock fires 50 ms later, or until the combo closes if
    // that comes first.
    LockUpdates();
    // Empty choices are left out, so combo indexes can differ from array indexes. With "A", "",
    // "B" the combo holds two entries, and an initial selection of 1 means "B".
    if (data->psa)
        for (INT_PTR i = 0; i < data->psa->GetSize(); ++i)
            if (!data->psa->GetAt(i).IsEmpty())
                m_pCombo->AddString(data->psa->GetAt(i));
    m_pCombo->SetMaxVisibleItems(data->nComboListHeight);
    CString text;
    bool taken = false;
    if (data->psa && data->nInitialComboSel >= 0 && data->nInitialComboSel < m_pCombo->GetCount()) {
        m_pCombo->GetLBText(data->nInitialComboSel, text);
        SetItemText(row, column, text, kMaxText);
        // The initial choice is used up, so the next opening starts from the cell's own text.
        data->nInitialComboSel = -1;
        taken = true;
    }
    if (!taken)
        text = GetItemText(row, column);
    int select = 0;
    if (text.IsEmpty()) {
        if (m_pCombo->GetCount() > 0)
            m_pCombo->GetLBText(0, text);
        SetItemText(row, column, text, kMaxText);
    } else {
        // A text that is not among the choices gives -1, which becomes 0, the first entry.
        select = std::max(0, m_pCombo->FindStringExact(-1, text));
    }
    m_pCombo->SetCurSel(select);
    // Keeps the text the combo starts with; OnTimer compares the final choice with it.
    m_pCombo->GetLBText(select, m_strInitialString);
    SetTimer(kTimerUnlock, 50, nullptr);
    m_pCombo->Invalidate();
    m_pCombo->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    m_pCombo->BringWindowToTop();
}

// Closing is left to OnTimer, so the combo is not deleted while one of its own messages may still
// be running.
LRESULT CXListCore::OnComboEscape(WPARAM, LPARAM)
{
    SetTimer(kTimerComboCancel, 50, nullptr);
    return 0;
}

LRESULT CXListCore::OnComboComplete(WPARAM, LPARAM)
{
    SetTimer(kTimerComboDone, 50, nullptr);
    return 0;
}

// Each timer is used as a one-shot and killed first. If both a cancel and a completion are
// pending, the first to fire destroys the combo and the second finds none.
void CXListCore::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kTimerUnlock:
        KillTimer(id);
        UnlockUpdates();
        break;
    case kTimerComboCancel:
        KillTimer(id);
        if (m_pCombo) {
            UpdateSubItem(m_nComboItem, m_nComboSubItem);
            DestroyCombo();
            UnlockUpdates();
        }
        break;
    case kTimerComboDone:
        KillTimer(id);
        if (m_pCombo) {
            const int sel = m_pCombo->GetCurSel();
            // Without a selection nothing is written or reported, but the combo still closes.
            if (sel != -1) {
                CString text;
                m_pCombo->GetLBText(sel, text);
                if (XLISTCTRLDATA* data = Cell(m_nComboItem, m_nComboSubItem)) {
                    WriteBack(m_nComboItem, m_nComboSubItem, text);
                    if (text != m_strInitialString) {
                        data->bModified = TRUE;
                        m_bListModified = TRUE;
                    }
                }
                // Sent even if the choice is unchanged. The cell already has its new text, while
                // the combo still exists until the handler returns.
                SendToOwner(WM_XLIST_COMBO_DONE, MAKELONG(m_nComboItem, m_nComboSubItem), 0);
            }
            DestroyCombo();
            // Needed here too, since the combo may close before kTimerUnlock has fired.
            UnlockUpdates();
        }
        break;
    default:
        break;
    }
    Default();
}

// --- the in-place edit -------------------------------------------------------------------------------------

CRect CXListCore::EditRect(int row, int column, int& offset)
{
    offset = 0;
    for (int c = 0; c < column; ++c)
        offset += GetColumnWidth(c);
    CRect rowRect;
    GetItemRect(row, &rowRect, LVIR_BOUNDS);
    CRect client;
    GetClientRect(&client);
    if (offset + rowRect.left < 0 || offset + rowRect.left > client.right) {
        const CSize size(offset + rowRect.left, 0);
        Scroll(size);
        rowRect.left -= size.cx;
    }
    CRect rect;
    rect.top = rowRect.top;
    rect.bottom = rowRect.bottom + 1;
    // Leaves 2 pixels free on each side: a cell 100 wide that starts at 0 gives 2 to 98, cut off
    // at the client's right edge.
    rect.left = rowRect.left + offset + 2;
    rect.right = std::min<int>(rect.left + GetColumnWidth(column) - 4, client.right);
    return rect;
}

void CXListCore::DrawEdit(int row, int column)
{
    // The width must exceed the 4 pixels EditRect takes off. The row is brought into view first
    // because EditRect measures its current position.
    if (!Cell(row, column) || GetColumnWidth(column) <= 4 || !GetEnabled(row) || !EnsureVisible(row, TRUE))
        return;
    int offset = 0;
    const CRect rect = EditRect(row, column, offset);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
    LVCOLUMN col;
    col.mask = LVCF_FMT;
    GetColumn(column, &col);
    if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER)
        style |= ES_CENTER;
    else if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT)
        style |= ES_RIGHT;
    // Text in an edit that is still open is discarded here, not written back.
    DestroyEdit();
    m_strInitialString = GetItemText(row, column);
    auto* edit = new CXEdit(this, m_strInitialString);
    m_pEdit = edit;
    m_nEditItem = row;
    m_nEditSubItem = column;
    const BOOL created = edit->Create(style, CRect(0, 0, 0, 0), this, kEditId);
    // After a failed Create m_pEdit stays set without a window. The other methods test the handle,
    // and the next DestroyEdit deletes the object.
    if (!created)
        return;
    edit->ModifyStyleEx(0, WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, SWP_FRAMECHANGED);
    edit->MoveWindow(&rect);
    edit->SetFocus();
}

// Commits the edit: reads the text, removes the window, writes the cell and tells the owner. The
// cell counts as modified only if the text differs from the one at opening, but WM_XLIST_EDIT_DONE
// is sent either way.
void CXListCore::HandleEditSubItemFinished()
{
    CWnd* edit = m_pEdit;
    if (!edit || !edit->GetSafeHwnd())
        return;
    if (auto* x = dynamic_cast<CXEdit*>(edit))
        x->SetNotify(FALSE);
    CString text;
    edit->GetWindowText(text);
    // Cleared before DestroyWindow, so a nested call caused by the loss of focus returns at the
    // check above.
    m_pEdit = nullptr;
    edit->DestroyWindow();
    delete edit;
    const int row = m_nEditItem, column = m_nEditSubItem;
    if (XLISTCTRLDATA* data = Cell(row, column)) {
        WriteBack(row, column, text);
        if (text != m_strInitialString) {
            data->bModified = TRUE;
            m_bListModified = TRUE;
        }
    }
    UpdateSubItem(row, column);
    SendToOwner(WM_XLIST_EDIT_DONE, MAKELONG(row, column), 0);
}

LRESULT CXListCore::OnXEditKillFocus(WPARAM, LPARAM)
{
    HandleEditSubItemFinished();
    return 0;
}

// Puts back the text from the time of opening. The modified flags stay as they were and the owner
// gets no WM_XLIST_EDIT_DONE.
LRESULT CXListCore::OnXEditEscape(WPARAM, LPARAM)
{
    DestroyEdit();
    WriteBack(m_nEditItem, m_nEditSubItem, m_strInitialString);
    UpdateSubItem(m_nEditItem, m_nEditSubItem);
    return 0;
}

// --- tips --------------------------------------------------------------------------------------------------

INT_PTR CXListCore::OnToolHitTest(CPoint point, TOOLINFOW* info) const
{
    auto* self = const_cast<CXListCore*>(this);
    LVHITTESTINFO ht;
    ht.pt = point;
    self->SubItemHitTest(&ht);
    if (!(ht.flags & LVHT_ONITEMLABEL) || ht.iItem < 0)
        return -1;
    // Gives each cell its own id so that the tip changes from cell to cell: row 2, column 3 gives
    // 2004. The 1 added keeps the first cell from being 0, and ids stay distinct below 1000
    // columns.
    const INT_PTR id = INT_PTR(ht.iItem) * 1000 + ht.iSubItem + 1;
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = UINT_PTR(id);
        // Makes the tip ask for its text when it is shown; OnToolTipText supplies it.
        info->lpszText = LPSTR_TEXTCALLBACKW;
        CRect client;
        GetClientRect(&client);
        info->rect = client;
    }
    return id;
}

BOOL CXListCore::OnToolTipTextMsg(UINT id, NMHDR* hdr, LRESULT* result)
{
    return OnToolTipText(id, hdr, result);
}

BOOL CXListCore::OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result)
{
    if (id == 0)
        return TRUE;
    if (result)
        *result = 0;
    const DWORD pos = ::GetMessagePos();
    // The cell is found from the mouse position, not from the id. The casts to short keep negative
    // screen coordinates, which occur on monitors left of or above the primary one.
    CPoint point(short(LOWORD(pos)), short(HIWORD(pos)));
    ScreenToClient(&point);
    LVHITTESTINFO ht;
    ht.pt = point;
    SubItemHitTest(&ht);
    if (!(ht.flags & LVHT_ONITEMLABEL) || ht.iItem < 0)
        return FALSE;
    const CString tip = GetItemToolTipText(ht.iItem, ht.iSubItem);
    if (tip.IsEmpty() || !hdr)
        return FALSE;
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
    // szText holds 80 characters including the terminator, so a longer tip is cut to 79.
    const int n = std::min(tip.GetLength(), 79);
    std::copy_n(static_cast<LPCWSTR>(tip), n, info->szText);
    info->szText[n] = 0;
    return FALSE;
}
