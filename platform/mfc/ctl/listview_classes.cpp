// CListCtrl and CHeaderCtrl: thin wrappers that send the controls' messages, plus the
// owner-draw virtuals the parent reflects to them.

#include "mfc/listview.h"

#include <vector>

// Arguments are packed into a list-view or header structure, sent as a message, and the answer is
// converted back, so rows, columns, selection and check marks live in the control and not in these
// objects. Handles the control answers with come back as pointers to member objects that merely
// view them; a later call for the same slot overwrites the view. The destructors empty those views
// first, because the handles belong to the control. Drawing runs the other way: WM_DRAWITEM
// reaches OnChildNotify, which passes it to the DrawItem virtual.
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

namespace {

// A view of an image list the control holds: the handle without ownership.
CImageList* ViewOf(CImageList& view, HIMAGELIST h)
{
    // A null handle leaves the view as it was and gives a null pointer, so a caller can tell "no
    // image list" from an empty one.
    if (!h)
        return nullptr;
    view.m_hImageList = h;
    return &view;
}

} // namespace

// --- CHeaderCtrl ------------------------------------------------------------------------------------

CHeaderCtrl::~CHeaderCtrl()
{
    // The member only borrowed this handle, so it is cleared before the member's own destructor
    // runs and finds anything to act on.
    m_imageList.m_hImageList = nullptr;
}

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_HEADERW, nullptr, dwStyle, rect, pParentWnd, nID);
}

CImageList* CHeaderCtrl::SetImageList(CImageList* pImageList)
{
    // The control answers with the list it used before. That handle, not the new one, goes into
    // the view, so the returned pointer shows the previous list until the next SetImageList or
    // GetImageList call replaces it.
    auto old = reinterpret_cast<HIMAGELIST>(
        SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList ? pImageList->GetSafeHandle() : nullptr)));
    return ViewOf(m_imageList, old);
}

CImageList* CHeaderCtrl::GetImageList() const
{
    return ViewOf(m_imageList, reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST)));
}

void CHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The answer is final here: after DrawItem the message does not go on to CWnd. A subclass that
    // overrides only DrawItem therefore needs no message handling of its own.
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// --- CListCtrl ----------------------------------------------------------------------------------------

CListCtrl::~CListCtrl()
{
    // These objects view handles that the control or the caller owns. Emptying them here keeps the
    // member destructors, which run right after this body, away from live windows and image lists.
    for (auto& l : m_imageLists)
        l.m_hImageList = nullptr;
    m_headerView.m_hWnd = nullptr;
    m_editView.m_hWnd = nullptr;
}

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_LISTVIEWW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::CreateEx(dwExStyle, WC_LISTVIEWW, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CListCtrl::InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMN col;
    col.mask = LVCF_TEXT | LVCF_FMT;
    col.pszText = const_cast<LPWSTR>(lpszColumnHeading);
    col.fmt = nFormat;
    // A width or subitem of -1 means "not given": its mask bit stays off, so the control does not
    // read the field. A width of 0 is a real value and is sent.
    if (nWidth != -1) {
        col.mask |= LVCF_WIDTH;
        col.cx = nWidth;
    }
    if (nSubItem != -1) {
        col.mask |= LVCF_SUBITEM;
        col.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &col);
}

BOOL CListCtrl::GetColumnOrderArray(LPINT piArray, int iCount) const
{
    // With -1 the count comes from the header, so piArray must have room for as many entries as
    // there are columns. Without a header the count is 0.
    if (iCount == -1) {
        CHeaderCtrl* h = GetHeaderCtrl();
        iCount = h ? h->GetItemCount() : 0;
    }
    return BOOL(SendMessage(LVM_GETCOLUMNORDERARRAY, WPARAM(iCount), reinterpret_cast<LPARAM>(piArray)));
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const
{
    auto h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (!h)
        return nullptr;
    // A program that attached its own CHeaderCtrl to the header window gets that object back, with
    // its overrides. Otherwise the shared view is pointed at the handle, and it stays valid as
    // long as this list object does.
    if (auto* own = dynamic_cast<CHeaderCtrl*>(CWnd::FromHandlePermanent(h)))
        return own;
    m_headerView.m_hWnd = h;
    return &m_headerView;
}

int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem)
{
    LVITEM it;
    it.mask = LVIF_TEXT;
    it.iItem = nItem;
    it.pszText = const_cast<LPWSTR>(lpszItem);
    return InsertItem(&it);
}

int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem, int nImage)
{
    LVITEM it;
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = nItem;
    it.pszText = const_cast<LPWSTR>(lpszItem);
    it.iImage = nImage;
    return InsertItem(&it);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam)
{
    LVITEM it;
    it.mask = nMask;
    it.iItem = nItem;
    it.pszText = const_cast<LPWSTR>(lpszItem);
    it.state = nState;
    it.stateMask = nStateMask;
    it.iImage = nImage;
    it.lParam = lParam;
    return InsertItem(&it);
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCWSTR lpszItem, int nImage, UINT nState,
                        UINT nStateMask, LPARAM lParam)
{
    LVITEM it;
    it.mask = nMask;
    it.iItem = nItem;
    it.iSubItem = nSubItem;
    it.pszText = const_cast<LPWSTR>(lpszItem);
    it.iImage = nImage;
    it.state = nState;
    it.stateMask = nStateMask;
    it.lParam = lParam;
    return SetItem(&it);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR lpszText)
{
    LVITEM it;
    // Only the subitem and the text travel in the structure; the row goes in wParam, so iItem and
    // the mask are left alone.
    it.iSubItem = nSubItem;
    it.pszText = const_cast<LPWSTR>(lpszText);
    return BOOL(SendMessage(LVM_SETITEMTEXT, WPARAM(nItem), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // The control answers at most 259 characters a call, as Windows' own buffer.
    std::vector<wchar_t> buf(1024, 0);
    LVITEM it;
    it.iSubItem = nSubItem;
    it.pszText = buf.data();
    it.cchTextMax = int(buf.size());
    SendMessage(LVM_GETITEMTEXT, WPARAM(nItem), reinterpret_cast<LPARAM>(&it));
    return CString(buf.data());
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPWSTR lpszText, int nLen) const
{
    LVITEM it;
    it.iSubItem = nSubItem;
    it.pszText = lpszText;
    // nLen is the buffer's size in characters, and the control's answer is passed back as the
    // text's length.
    it.cchTextMax = nLen;
    return int(SendMessage(LVM_GETITEMTEXT, WPARAM(nItem), reinterpret_cast<LPARAM>(&it)));
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    LVITEM it;
    it.mask = LVIF_PARAM;
    it.iItem = nItem;
    it.lParam = LPARAM(dwData);
    return SetItem(&it);
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEM it;
    it.mask = LVIF_PARAM;
    it.iItem = nItem;
    // A failed read gives 0, the same as an item whose data is 0, so callers that must tell them
    // apart need GetItem itself.
    return GetItem(&it) ? DWORD_PTR(it.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEM it;
    it.state = nState;
    it.stateMask = nMask;
    return BOOL(SendMessage(LVM_SETITEMSTATE, WPARAM(nItem), reinterpret_cast<LPARAM>(&it)));
}

BOOL CListCtrl::GetCheck(int nItem) const
{
    // The check mark is the state image number in bits 12 to 15. Image 2 is checked: 0x2000 >> 12
    // is 2, less 1 is 1, so TRUE. Image 1 is unchecked: 1 less 1 is 0, so FALSE. SetCheck writes
    // the same two numbers.
    return ((GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) - 1) > 0 ? TRUE : FALSE;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck)
{
    return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK);
}

// A position is the index of the next selected row plus one; null ends the walk.
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    int i = GetNextItem(-1, LVNI_SELECTED);
    return reinterpret_cast<POSITION>(static_cast<INT_PTR>(i + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    // The position already names the row to return, and the row after it is looked up now. With
    // rows 2 and 5 selected the walk starts at 3; this call returns 2 and leaves 6, the next
    // returns 5 and leaves 0, which is null. Deleting rows during the walk shifts the indexes it
    // holds.
    int i = int(reinterpret_cast<INT_PTR>(pos)) - 1;
    int next = GetNextItem(i, LVNI_SELECTED);
    pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(next + 1));
    return i;
}

CEdit* CListCtrl::EditLabel(int nItem)
{
    auto h = reinterpret_cast<HWND>(SendMessage(LVM_EDITLABEL, WPARAM(nItem)));
    if (!h)
        return nullptr;
    // Shares m_editView with GetEditControl, so both calls give the same object for the label's
    // edit window.
    m_editView.m_hWnd = h;
    return &m_editView;
}

CEdit* CListCtrl::GetEditControl() const
{
    auto h = reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL));
    if (!h)
        return nullptr;
    if (auto* own = dynamic_cast<CEdit*>(CWnd::FromHandlePermanent(h)))
        return own;
    m_editView.m_hWnd = h;
    return &m_editView;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    LVHITTESTINFO ht;
    ht.pt = pt;
    int i = HitTest(&ht);
    if (pFlags)
        *pFlags = ht.flags;
    return i;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    if (!lpRect)
        return FALSE;
    // The message reads which part of the item is wanted from the left field and then overwrites
    // the whole rectangle, so this must be set before sending.
    lpRect->left = LONG(nCode);
    return BOOL(SendMessage(LVM_GETITEMRECT, WPARAM(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const
{
    RECT r;
    // Two inputs ride in the rectangle: the subitem in top and the wanted area in left. A local is
    // used so that ref keeps its old value when the call fails.
    r.top = iSubItem;
    r.left = nArea;
    BOOL ok = BOOL(SendMessage(LVM_GETSUBITEMRECT, WPARAM(iItem), reinterpret_cast<LPARAM>(&r)));
    if (ok)
        ref = r;
    return ok;
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    // The type indexes m_imageLists, which is used with 0 to 2; other values are turned away
    // before anything is sent.
    if (nImageListType < 0 || nImageListType > 2)
        return nullptr;
    auto old = reinterpret_cast<HIMAGELIST>(SendMessage(
        LVM_SETIMAGELIST, WPARAM(nImageListType), reinterpret_cast<LPARAM>(pImageList ? pImageList->GetSafeHandle() : nullptr)));
    return ViewOf(m_imageLists[nImageListType], old);
}

CImageList* CListCtrl::GetImageList(int nImageList) const
{
    if (nImageList < 0 || nImageList > 2)
        return nullptr;
    return ViewOf(m_imageLists[nImageList], reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, WPARAM(nImageList))));
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}
void CListCtrl::MeasureItem(LPMEASUREITEMSTRUCT) {}

LRESULT CListCtrl::OnReflectedMeasureItem(WPARAM, LPARAM lParam)
{
    // The structure is filled in place by the MeasureItem override, through the pointer the parent
    // was sent.
    MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    return TRUE;
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}
