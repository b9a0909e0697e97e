/*
 * Keeps a record for each cell of a report list and hangs a row's records on the control's own
 * item data, so a lookup goes from row to item data to record. Inserting a row creates and
 * attaches its records; the cell setters find theirs through Cell, change it and mostly ask for a
 * repaint; deleting a row frees the records before the control drops the row. The owner's item
 * data therefore lives in the first record. Columns have to come before the first row, because a
 * row's records are counted when it is inserted.
 */
#include "XListCtrl.h"

#include "XCombo.h"
#include "XEdit.h"

#include <algorithm>

// Destroying a record does not free its psa array; FreeRecords and SetComboBox do that.
XLISTCTRLDATA::~XLISTCTRLDATA() = default;
XListRecords::~XListRecords() = default;

IMPLEMENT_DYNAMIC(CXListCore, CListCtrl)
IMPLEMENT_DYNCREATE(CXListCtrl, CXListCore)

BEGIN_MESSAGE_MAP(CXListCore, CListCtrl)
    ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
    ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, OnColumnClick)
    ON_WM_CREATE()
    ON_MESSAGE(WM_MEASUREITEM, OnMeasureItemMsg)
    ON_WM_MEASUREITEM_REFLECT()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_PAINT()
    ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChange)
    ON_WM_ERASEBKGND()
    ON_WM_KEYDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_NCLBUTTONDOWN()
    ON_WM_TIMER()
    ON_MESSAGE(WM_VSCROLL, OnScroll)
    ON_MESSAGE(WM_HSCROLL, OnScroll)
    ON_WM_NCPAINT()
    ON_WM_MOUSEMOVE()
    ON_REGISTERED_MESSAGE(WM_XCOMBOLIST_VK_ESCAPE, OnComboEscape)
    ON_REGISTERED_MESSAGE(WM_XCOMBOLIST_COMPLETE, OnComboComplete)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, OnToolTipTextMsg)
    ON_REGISTERED_MESSAGE(WM_XEDIT_KILL_FOCUS, OnXEditKillFocus)
    ON_REGISTERED_MESSAGE(WM_XEDIT_VK_ESCAPE, OnXEditEscape)
    ON_MESSAGE(WM_USER + 1, OnHeaderNotifyMessage)
END_MESSAGE_MAP()

namespace {

// Text longer than the limit loses its tail: with a limit of 255, 300 characters become 255.
// Callers refuse a negative limit before coming here.
CString Cut(const CString& text, int maxLength)
{
    return text.GetLength() >= maxLength ? text.Left(maxLength) : text;
}

} // namespace

// --- life cycle --------------------------------------------------------------------------------------------

CXListCore::CXListCore()
{
    // The colours must be known before the first row goes in, since InsertItem copies two of them
    // into each record.
    GetColors();
}

CXListCore::~CXListCore()
{
    DestroyCombo();
    DestroyEdit();
}

// Caches the system colours. Records hold their own copies of the window colours, so a refresh
// here does not recolour cells that already exist.
void CXListCore::GetColors()
{
    m_cr3DFace = ::GetSysColor(COLOR_3DFACE);
    m_cr3DHighLight = ::GetSysColor(COLOR_3DHIGHLIGHT);
    m_cr3DShadow = ::GetSysColor(COLOR_3DSHADOW);
    m_crActiveCaption = ::GetSysColor(COLOR_ACTIVECAPTION);
    m_crBtnFace = ::GetSysColor(COLOR_BTNFACE);
    m_crBtnShadow = ::GetSysColor(COLOR_BTNSHADOW);
    m_crBtnText = ::GetSysColor(COLOR_BTNTEXT);
    m_crGrayText = ::GetSysColor(COLOR_GRAYTEXT);
    m_crHighLight = ::GetSysColor(COLOR_HIGHLIGHT);
    m_crHighLightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    m_crInactiveCaption = ::GetSysColor(COLOR_INACTIVECAPTION);
    m_crInactiveCaptionText = ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
    m_crWindow = ::GetSysColor(COLOR_WINDOW);
    m_crWindowText = ::GetSysColor(COLOR_WINDOWTEXT);
}

void CXListCore::PreSubclassWindow()
{
    CListCtrl::PreSubclassWindow();
    m_hSkinWnd = m_hWnd;
    SubclassHeaderControl();
}

int CXListCore::OnCreate(LPCREATESTRUCT)
{
    // The control handles its own creation first; its header can only be fetched after that.
    // Returning -1 makes the window creation fail.
    if (Default() == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    SubclassHeaderControl();
    return 0;
}

// Reached both when the window is attached and when it is created. If the header does not exist
// yet, the flag stays FALSE and the later call tries again; once it is set, further calls do
// nothing.
void CXListCore::SubclassHeaderControl()
{
    if (m_bHeaderIsSubclassed)
        return;
    HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (!header || !m_HeaderCtrl.SubclassWindow(header))
        return;
    m_bHeaderIsSubclassed = TRUE;
    // The rows begin under the scaled header from now on.
    Remeasure();
}

// The order matters: the editors go while their cells still exist, and the rows go while the
// window is still valid, because DeleteAllItems does nothing without one and the records would
// leak. The control's own handling comes last.
void CXListCore::OnDestroy()
{
    DestroyCombo();
    DestroyEdit();
    UnlockUpdates();
    DeleteAllItems();
    m_bHeaderIsSubclassed = FALSE;
    Default();
}

LRESULT CXListCore::OnSysColorChange(WPARAM, LPARAM)
{
    Default();
    GetColors();
    return 0;
}

// The only place that picks the record type. A derived list returns its own kind here, and the
// rest of the code sees it through XListRecords.
XListRecords* CXListCore::NewRecords(int count)
{
    return new XListRecordsOf<XLISTCTRLDATA>(count);
}

CPoint& CXListCore::HoverMemory()
{
    // The value (-1, -1) matches no cell, since rows and columns count from 0.
    static CPoint memory(-1, -1);
    return memory;
}

// --- rows and records --------------------------------------------------------------------------------------

XListRecords* CXListCore::RecordsOf(int row)
{
    if (!m_hWnd || row < 0 || row >= GetItemCount())
        return nullptr;
    // The base class call is needed: this class's GetItemData returns the owner's value and itself
    // calls RecordsOf, so using it here would recurse without end.
    return reinterpret_cast<XListRecords*>(CListCtrl::GetItemData(row));
}

void CXListCore::SetRecordsOf(int row, XListRecords* records)
{
    // Goes to the base class because this class's SetItemData would write into the first record
    // instead of replacing the pointer.
    CListCtrl::SetItemData(row, reinterpret_cast<DWORD_PTR>(records));
}

// Checks against the columns the header has now; Cell checks as well that the row's records reach
// that far.
bool CXListCore::ValidCell(int row, int column)
{
    return m_hWnd && row >= 0 && row < GetItemCount() && column >= 0 && column < GetColumns();
}

// The common gate of the cell methods: null for a bad row or column, for a row without records, or
// for a column beyond those the row was inserted with. Callers turn null into FALSE or a default
// value.
XLISTCTRLDATA* CXListCore::Cell(int row, int column)
{
    if (!ValidCell(row, column))
        return nullptr;
    XListRecords* records = RecordsOf(row);
    if (!records || column >= records->Count())
        return nullptr;
    return &records->At(column);
}

void CXListCore::FreeRecords(int row)
{
    XListRecords* records = RecordsOf(row);
    if (!records)
        return;
    // The row lets go of the pointer before anything is deleted, so a lookup made meanwhile finds
    // no records rather than freed ones.
    SetRecordsOf(row, nullptr);
    // Each cell owns its drop-down array, so the arrays go before the records that point at them.
    for (int c = 0; c < records->Count(); ++c)
        delete records->At(c).psa;
    delete records;
}

int CXListCore::InsertColumn(int column, LPCWSTR heading, int format, int width, int subItem)
{
    // Existing rows have records for the old number of columns only, so a new column would have
    // cells without records.
    if (GetItemCount() > 0)
        return -1;
    return CListCtrl::InsertColumn(column, heading, format, width, subItem);
}

int CXListCore::InsertColumn(int column, const LVCOLUMN* col)
{
    if (GetItemCount() > 0)
        return -1;
    return CListCtrl::InsertColumn(column, col);
}

int CXListCore::InsertItem(const LVITEM* item)
{
    if (!item || item->iItem < 0)
        return -1;
    // The control may place the row elsewhere than asked: index 5 in a list of 3 rows becomes row
    // 3. The records are therefore attached to the returned index.
    const int row = CListCtrl::InsertItem(item);
    if (row < 0)
        return row;
    XListRecords* records = NewRecords(GetColumns());
    for (int c = 0; c < records->Count(); ++c) {
        records->At(c).crText = m_crWindowText;
        records->At(c).crBackground = m_crWindow;
    }
    // The owner's lParam moves to the first record because SetRecordsOf overwrites the control's
    // item data with the records pointer.
    if (records->Count() > 0) {
        records->At(0).nImage = item->iImage;
        records->At(0).dwItemData = DWORD_PTR(item->lParam);
    }
    SetRecordsOf(row, records);
    return row;
}

int CXListCore::InsertItem(int row, LPCWSTR text)
{
    // A null text becomes an empty one, and the row starts in the system window colours.
    return InsertItem(row, CString(text ? text : L""), m_crWindowText, m_crWindow, kMaxText);
}

int CXListCore::InsertItem(int row, const CString& text, COLORREF textColour, COLORREF background, int maxLength)
{
    if (row < 0 || maxLength < 0)
        return -1;
    const CString cut = Cut(text, maxLength);
    const int inserted = CListCtrl::InsertItem(row, cut);
    if (inserted < 0)
        return inserted;
    XListRecords* records = NewRecords(GetColumns());
    // Only the first cell takes the caller's colours; the others start with the window colours.
    for (int c = 0; c < records->Count(); ++c) {
        records->At(c).crText = m_crWindowText;
        records->At(c).crBackground = m_crWindow;
    }
    if (records->Count() > 0) {
        records->At(0).crText = textColour;
        records->At(0).crBackground = background;
        records->At(0).nImage = -1;
    }
    SetRecordsOf(inserted, records);
    return inserted;
}

// Returns -1 for a null item or a negative row, 0 when the control refuses the change and 1 on
// success.
int CXListCore::SetItem(const LVITEM* item)
{
    if (!item || item->iItem < 0)
        return -1;
    // The control's own item data holds the row's records: an owner's value goes to the
    // first record instead.
    LVITEM copy = *item;
    copy.mask &= ~LVIF_PARAM;
    if (!CListCtrl::SetItem(&copy))
        return 0;
    if (XLISTCTRLDATA* data = Cell(item->iItem, item->iSubItem))
        data->nImage = item->iImage;
    // The owner's value goes to the row's first record, whichever column the item names.
    if (item->mask & LVIF_PARAM)
        SetItemData(item->iItem, DWORD_PTR(item->lParam));
    UpdateSubItem(item->iItem, item->iSubItem);
    return 1;
}

BOOL CXListCore::SetItemImage(int row, int column, int image)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    data->nImage = image;
    UpdateSubItem(row, column);
    return TRUE;
}

BOOL CXListCore::SetItemText(int row, int column, LPCWSTR text, COLORREF textColour, COLORREF background)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    BOOL result = TRUE;
    // A null text leaves the cell's text alone, so this overload can change just the colours. A
    // text given here is not cut to a limit.
    if (text)
        result = CListCtrl::SetItemText(row, column, text);
    // The value 0xFFFFFFFF asks for the system window colour, for the text and the background
    // separately.
    data->crText = textColour == 0xFFFFFFFFu ? m_crWindowText : textColour;
    data->crBackground = background == 0xFFFFFFFFu ? m_crWindow : background;
    UpdateSubItem(row, column);
    return result;
}

// Changes only the text; the colours in the cell's record stay as they are.
BOOL CXListCore::SetItemText(int row, int column, const CString& text, int maxLength)
{
    // The control refuses a cell that is not there.
    if (!m_hWnd || maxLength < 0 || !CListCtrl::SetItemText(row, column, Cut(text, maxLength)))
        return FALSE;
    UpdateSubItem(row, column);
    return TRUE;
}

void CXListCore::WriteBack(int row, int column, const CString& text)
{
    SetItemText(row, column, text, kMaxText);
}

BOOL CXListCore::DeleteItem(int row)
{
    if (!m_hWnd || row < 0 || row >= GetItemCount())
        return FALSE;
    // The records are found through the row, so they have to be freed while it still exists.
    FreeRecords(row);
    return CListCtrl::DeleteItem(row);
}

BOOL CXListCore::DeleteAllItems()
{
    if (!m_hWnd)
        return FALSE;
    const int count = GetItemCount();
    // No row is removed during the loop, so the indexes stay put; the control drops all of them
    // together afterwards.
    for (int row = 0; row < count; ++row)
        FreeRecords(row);
    return CListCtrl::DeleteAllItems();
}

// --- cells -------------------------------------------------------------------------------------------------

BOOL CXListCore::SetEdit(int row, int column)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    data->bEdit = TRUE;
    return TRUE;
}

BOOL CXListCore::SetProgress(int row, int column, BOOL showText, LPCWSTR text)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    // A new bar starts at 0 percent, also when the cell already showed one.
    data->bShowProgress = TRUE;
    data->nProgressPercent = 0;
    data->bShowProgressMessage = showText;
    data->strProgressText = text ? text : L"";
    UpdateSubItem(row, column);
    return TRUE;
}

// Moves the bar without switching it on; SetProgress does that.
void CXListCore::UpdateProgress(int row, int column, int percent)
{
    if (XLISTCTRLDATA* data = Cell(row, column)) {
        data->nProgressPercent = percent;
        UpdateSubItem(row, column);
    }
}

void CXListCore::DeleteProgress(int row, int column)
{
    if (XLISTCTRLDATA* data = Cell(row, column)) {
        data->bShowProgress = FALSE;
        data->nProgressPercent = 0;
        UpdateSubItem(row, column);
    }
}

BOOL CXListCore::SetCheckbox(int row, int column, int state)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    data->nCheckedState = state;
    UpdateSubItem(row, column);
    // A header with a check box follows its column: with 5 rows it is unchecked at 4 checked cells
    // and checked at 5. A cell without a box counts as not checked, so one such row keeps the
    // header unchecked.
    if (GetHeaderCheckedState(column) > CXHeaderCtrl::eNoCheckBox)
        SetHeaderCheckedState(column, CountCheckedItems(column) == GetItemCount() ? CXHeaderCtrl::eChecked : CXHeaderCtrl::eUnchecked);
    return TRUE;
}

int CXListCore::GetCheckbox(int row, int column)
{
    XLISTCTRLDATA* data = Cell(row, column);
    return data ? data->nCheckedState : eXCellNoCheckBox;
}

// Unlike SetCheckbox, this leaves the header's box as it is.
void CXListCore::SetItemCheckedState(int row, int column, int state)
{
    if (XLISTCTRLDATA* data = Cell(row, column)) {
        data->nCheckedState = state;
        UpdateSubItem(row, column);
    }
}

int CXListCore::CountCheckedItems(int column)
{
    if (!m_hWnd || column < 0 || column >= GetColumns())
        return 0;
    int count = 0;
    for (int row = 0; row < GetItemCount(); ++row) {
        XLISTCTRLDATA* data = Cell(row, column);
        // A row without a record for this column adds nothing to the count.
        count += data && data->nCheckedState == eXCellChecked ? 1 : 0;
    }
    return count;
}

// Covers the boxes of all columns, not just one. Cells without a box stay without one, and the
// header boxes are not touched.
void CXListCore::SetCheckAllItem(int state)
{
    for (int row = 0; row < GetItemCount(); ++row) {
        XListRecords* records = RecordsOf(row);
        if (!records)
            continue;
        for (int c = 0; c < records->Count(); ++c) {
            if (records->At(c).nCheckedState != eXCellNoCheckBox) {
                records->At(c).nCheckedState = state;
                CRect rect;
                // Only invalidates, without UpdateWindow, so the many cells can be painted
                // together instead of one at a time.
                if (GetSubItemRect(row, c, LVIR_BOUNDS, rect))
                    InvalidateRect(&rect);
            }
        }
    }
}

// The header keeps its check box state in the item's image index, which is read back here; -1 also
// stands for a column that could not be read.
int CXListCore::GetHeaderCheckedState(int column)
{
    if (!m_hWnd || column < 0 || column >= GetColumns())
        return -1;
    HDITEM item;
    item.mask = HDI_IMAGE;
    if (!m_HeaderCtrl.GetSafeHwnd() || !m_HeaderCtrl.GetItem(column, &item))
        return -1;
    return item.iImage;
}

BOOL CXListCore::SetHeaderCheckedState(int column, int state)
{
    if (!m_hWnd || column < 0 || column >= GetColumns() || !m_HeaderCtrl.GetSafeHwnd())
        return FALSE;
    HDITEM item;
    item.mask = HDI_IMAGE;
    item.iImage = state;
    const BOOL ok = m_HeaderCtrl.SetItem(column, &item);
    m_HeaderCtrl.Invalidate();
    return ok;
}

// The enabled flag belongs to the whole row and is kept in its first record. A row without records
// counts as disabled.
BOOL CXListCore::GetEnabled(int row)
{
    XListRecords* records = RecordsOf(row);
    return records && records->Count() > 0 ? records->At(0).bEnabled : FALSE;
}

BOOL CXListCore::SetEnabled(int row, BOOL enabled)
{
    XListRecords* records = RecordsOf(row);
    if (!records || records->Count() == 0)
        return FALSE;
    records->At(0).bEnabled = enabled;
    CRect rect;
    // The whole row is repainted at once, since its single flag applies to all the cells.
    GetItemRect(row, &rect, LVIR_BOUNDS);
    InvalidateRect(&rect);
    UpdateWindow();
    return TRUE;
}

BOOL CXListCore::SetBold(int row, int column, BOOL bold)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    data->bBold = bold;
    UpdateSubItem(row, column);
    return TRUE;
}

BOOL CXListCore::GetBold(int row, int column)
{
    XLISTCTRLDATA* data = Cell(row, column);
    return data ? data->bBold : FALSE;
}

BOOL CXListCore::SetModified(int row, int column, BOOL modified)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    // Only a mark for the owner; the cell is not repainted.
    data->bModified = modified;
    return TRUE;
}

BOOL CXListCore::GetModified(int row, int column)
{
    XLISTCTRLDATA* data = Cell(row, column);
    return data ? data->bModified : FALSE;
}

BOOL CXListCore::SetItemColors(int row, int column, COLORREF text, COLORREF background)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    // Both colours are stored as given; 0xFFFFFFFF has no special meaning here, unlike in
    // SetItemText.
    data->crText = text;
    data->crBackground = background;
    CRect rect;
    if (GetSubItemRect(row, column, LVIR_BOUNDS, rect))
        InvalidateRect(&rect);
    return TRUE;
}

BOOL CXListCore::GetItemColors(int row, int column, COLORREF& text, COLORREF& background)
{
    // Cleared first, so the caller gets defined values even when the cell does not exist.
    text = background = 0;
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    text = data->crText;
    background = data->crBackground;
    return TRUE;
}

BOOL CXListCore::SetComboBox(int row, int column, BOOL on, CStringArray* strings, int listRows, int initialSel,
                             BOOL sort)
{
    XLISTCTRLDATA* data = Cell(row, column);
    // An array is needed even to turn the drop-down off. After this refusal nothing has changed
    // and the array is still the caller's.
    if (!data || !strings)
        return FALSE;
    // An index out of range falls back to the first choice: 5 with three strings becomes 0.
    if (initialSel < 0 || initialSel >= strings->GetSize())
        initialSel = 0;
    data->bCombo = on;
    // One rule: an array given with the drop-down on passes to the cell, one given with it off
    // stays the caller's. The cell owns at most one array: the one it held before goes when
    // another replaces it or the drop-down is turned off, unless the caller hands that very
    // array back with the drop-down off (then it is the caller's again).
    if (!on && data->psa == strings)
        data->psa = nullptr;
    else if (data->psa && (!on || data->psa != strings)) {
        delete data->psa;
        data->psa = nullptr;
    }
    // Turning the drop-down off leaves the cell's text as it was.
    if (!on)
        return TRUE;
    // Sorts the given array in place, ignoring case, before the initial choice is looked up. The
    // index therefore refers to the sorted order: with "pear" and "Apple", index 0 picks "Apple".
    if (sort) {
        std::vector<CString> items;
        for (INT_PTR i = 0; i < strings->GetSize(); ++i)
            items.push_back(strings->GetAt(i));
        std::sort(items.begin(), items.end(),
                  [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
        for (size_t i = 0; i < items.size(); ++i)
            strings->SetAt(INT_PTR(i), items[i]);
    }
    data->psa = strings;
    data->nComboListHeight = listRows;
    data->nInitialComboSel = initialSel;
    data->bSort = sort;
    // The initial choice becomes the cell's text, or an empty text when there are no choices. The
    // call is virtual, so a derived list decides how text is written.
    WriteBack(row, column, strings->GetSize() > 0 ? strings->GetAt(initialSel) : CString());
    return TRUE;
}

CString CXListCore::GetComboText(int row, int column)
{
    // The choice is the cell's own text in the control, not an entry read from the array.
    return ValidCell(row, column) ? GetItemText(row, column) : CString();
}

BOOL CXListCore::SetItemToolTipText(int row, int column, LPCWSTR text)
{
    XLISTCTRLDATA* data = Cell(row, column);
    if (!data)
        return FALSE;
    data->strToolTip = text ? text : L"";
    return TRUE;
}

CString CXListCore::GetItemToolTipText(int row, int column)
{
    XLISTCTRLDATA* data = Cell(row, column);
    return data ? data->strToolTip : CString();
}

void CXListCore::DeleteAllToolTips()
{
    for (int row = 0; row < GetItemCount(); ++row)
        if (XListRecords* records = RecordsOf(row))
            for (int c = 0; c < records->Count(); ++c)
                records->At(c).strToolTip.Empty();
}

DWORD_PTR CXListCore::GetItemData(int row)
{
    XListRecords* records = RecordsOf(row);
    // A result of 0 can mean either a stored 0 or a row without records.
    return records && records->Count() > 0 ? records->At(0).dwItemData : 0;
}

BOOL CXListCore::SetItemData(int row, DWORD_PTR data)
{
    XListRecords* records = RecordsOf(row);
    if (!records || records->Count() == 0)
        return FALSE;
    records->At(0).dwItemData = data;
    return TRUE;
}

// Returns the first match from the top, or -1. Rows whose data was never set hold 0, so a search
// for 0 finds them too.
int CXListCore::FindDataItem(DWORD_PTR data)
{
    for (int row = 0; row < GetItemCount(); ++row) {
        XListRecords* records = RecordsOf(row);
        if (records && records->Count() > 0 && records->At(0).dwItemData == data)
            return row;
    }
    return -1;
}

BOOL CXListCore::SetCurSel(int row, BOOL ensureVisible)
{
    // Sets the state of this row only; in a list that allows several selections, the other
    // selected rows stay selected.
    const BOOL ok = SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (ensureVisible)
        EnsureVisible(row, FALSE);
    return ok;
}

int CXListCore::GetCurSel()
{
    // The first selected row, or -1 when nothing is selected.
    return GetNextItem(-1, LVNI_SELECTED);
}

int CXListCore::GetColumns()
{
    // Uses the subclassed header once it is attached and asks the control for its header before
    // that; without a window or header the answer is 0. New rows get this many records.
    return m_hWnd && m_HeaderCtrl.GetSafeHwnd() ? m_HeaderCtrl.GetItemCount()
                                                : (m_hWnd && GetHeaderCtrl() ? GetHeaderCtrl()->GetItemCount() : 0);
}

void CXListCore::UpdateSubItem(int row, int column)
{
    // A row out of view has nothing to repaint (filling a long list stays cheap).
    CRect rect, client, shown;
    if (!m_hWnd || !CListCtrl::GetItemRect(row, &rect, LVIR_BOUNDS))
        return;
    GetClientRect(&client);
    // The two extra pixels apply to the visibility test too: in a client area 300 high, a row
    // starting at 301 still counts as shown, while one starting at 310 is skipped.
    rect.InflateRect(2, 2);
    if (!shown.IntersectRect(&rect, &client))
        return;
    if (!GetSubItemRect(row, column, LVIR_BOUNDS, rect))
        return;
    rect.InflateRect(2, 2);
    InvalidateRect(&rect);
    // Paints at once instead of waiting for the next paint message, so a progress bar moves even
    // while the owner is busy.
    UpdateWindow();
}

BOOL CXListCore::GetSubItemRect(int row, int column, int area, CRect& rect)
{
    if (!ValidCell(row, column) || !CListCtrl::GetSubItemRect(row, column, area, rect))
        return FALSE;
    const int columns = GetColumns();
    // For column 0 the control returns the bounds of the whole row, so the right edge is taken
    // from the next column with a width. With widths 100, 0 and 80, the search passes column 1 and
    // column 2 ends the cell at 100 instead of 180.
    if (column == 0 && columns > 1) {
        int next = 1;
        for (int c = 1; c < columns; ++c) {
            if (GetColumnWidth(c) > 0) {
                next = c;
                break;
            }
        }
        CRect later;
        if (CListCtrl::GetSubItemRect(row, next, area, later))
            rect.right = later.left;
    }
    return TRUE;
}

BOOL CXListCore::SetColumnWidth(int column, int width)
{
    // The first call lets the control turn a special value such as LVSCW_AUTOSIZE into pixels.
    // That width is read back and the header's spacing added on both sides: 100 with a spacing of
    // 4 becomes 108.
    CListCtrl::SetColumnWidth(column, width);
    const int set = GetColumnWidth(column);
    return CListCtrl::SetColumnWidth(column, set + 2 * m_HeaderCtrl.m_iSpacing);
}

void CXListCore::SetRowHeigt(int)
{
    Remeasure();
}

void CXListCore::Remeasure()
{
    if (!m_hWnd)
        return;
    CRect rect;
    GetWindowRect(&rect);
    WINDOWPOS pos{};
    pos.hwnd = m_hWnd;
    pos.cx = rect.Width();
    pos.cy = rect.Height();
    // SWP_NOSIZE is left out on purpose: the control takes the message as a size change and asks
    // for its row height again, though the size is the same. SWP_NOMOVE makes the zero position
    // meaningless.
    pos.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void CXListCore::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    if (mis)
        mis->itemHeight = kDefaultRowHeight;
}

// Handles WM_MEASUREITEM sent straight to the list; the one reflected by the parent ends in
// MeasureItem. Both give the same height, so rows do not depend on the route.
LRESULT CXListCore::OnMeasureItemMsg(WPARAM, LPARAM lParam)
{
    if (auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam))
        mis->itemHeight = kDefaultRowHeight;
    return Default();
}

void CXListCore::SetHeaderHeight(float factor)
{
    if (m_HeaderCtrl.GetSafeHwnd())
        m_HeaderCtrl.SetHeaderHeight(factor);
}

// Returns the former setting so that a caller can put it back. Nothing is repainted here.
BOOL CXListCore::SetEllipsis(BOOL on)
{
    const BOOL old = m_bUseEllipsis;
    m_bUseEllipsis = on;
    return old;
}

DWORD CXListCore::SetExtendedStyleX(DWORD style)
{
    const DWORD old = m_dwExtendedStyleX;
    m_dwExtendedStyleX = style;
    return old;
}

// --- the plain list ----------------------------------------------------------------------------------------

CXListCtrl::CXListCtrl() = default;
CXListCtrl::~CXListCtrl() = default;

// A static of its own keeps the plain lists' hovered cell apart from the one in CXListCore, so
// lists of different kinds do not overwrite each other's.
CPoint& CXListCtrl::HoverMemory()
{
    static CPoint memory(-1, -1);
    return memory;
}
