// CTreeCtrl and CTabCtrl: thin wrappers that send the controls' messages.

#include "mfc/treeview.h"

// Sends tree view and tab control messages and converts their results into typed values. The item
// calls with many parameters fill a TVITEMW, TVINSERTSTRUCTW or TCITEMW and pass it to the
// overload that takes the struct, where the mask decides which fields count. Image lists, tooltips
// and the label edit come back through member holder objects that are re-attached when the handle
// changes, so a returned pointer is good only until the next call that uses the same holder. The
// destructors detach those holders, because the handles belong elsewhere.
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {

// The wrapper object for a handle the control owns: attached, never destroyed by us.
CImageList* Wrap(CImageList& holder, HIMAGELIST h)
{
    // Detach lets go of the previous handle without destroying it. A pointer returned earlier is
    // this same object, so it now shows the new handle, or none when h is null.
    if (holder.m_hImageList != h) {
        holder.Detach();
        if (h)
            holder.Attach(h);
    }
    return h ? &holder : nullptr;
}

// Finds a C++ object for a control's helper window: an existing permanent object is preferred, and
// the holder is attached only when there is none.
template <class T>
T* WrapWindow(T& holder, HWND h)
{
    if (!h)
        return nullptr;
    // A permanent object of another class makes the cast fail, so the result can be null although
    // the window exists. If the object found is the holder itself, the code below handles it.
    if (CWnd* permanent = CWnd::FromHandlePermanent(h); permanent && permanent != &holder)
        return dynamic_cast<T*>(permanent);
    // The handle can differ between calls: a tree view creates a new edit window for each label
    // edit.
    if (holder.m_hWnd != h) {
        holder.Detach();
        holder.Attach(h);
    }
    return &holder;
}

} // namespace

// --- CTreeCtrl -------------------------------------------------------------------------------------------

CTreeCtrl::~CTreeCtrl()
{
    // Must happen before the members are destroyed, since the destructors of CImageList and CWnd
    // would otherwise destroy handles that are not theirs.
    m_normal.Detach();
    m_state.Detach();
    m_edit.Detach();
    m_tips.Detach();
}

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_TREEVIEWW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CTreeCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::CreateEx(dwExStyle, WC_TREEVIEWW, nullptr, dwStyle, rect, pParentWnd, nID);
}

CImageList* CTreeCtrl::GetImageList(int nImageList) const
{
    auto h = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, WPARAM(nImageList)));
    // Any type other than TVSIL_STATE shares the m_normal holder.
    return Wrap(nImageList == TVSIL_STATE ? m_state : m_normal, h);
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    // A null pImageList removes the list. The message returns the previous list, which goes into
    // the same holder that GetImageList uses, so read the result before asking for the current
    // list.
    auto old = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, WPARAM(nImageListType),
                                                        reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr)));
    return Wrap(nImageListType == TVSIL_STATE ? m_state : m_normal, old);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    TVITEMW item{};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = hItem;
    // cChildren is a flag and not a count, so it is only compared with zero. A failed query also
    // gives FALSE.
    return GetItem(&item) && item.cChildren != 0;
}

BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCWSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                        UINT nStateMask, LPARAM lParam)
{
    TVITEMW item{};
    item.mask = nMask;
    item.hItem = hItem;
    // The cast only satisfies the struct's type; the control reads the text when setting and does
    // not write to it.
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const
{
    return UINT(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), LPARAM(nStateMask)));
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask)
{
    // With TVIF_STATE alone in the mask, the null text and zero images are ignored and leave the
    // item as it was.
    return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = hItem;
    // On failure both output parameters keep the caller's values.
    if (!GetItem(&item))
        return FALSE;
    nImage = item.iImage;
    nSelectedImage = item.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage)
{
    return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0, 0);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    // Longer labels are read again with a larger buffer.
    for (int size = 256;; size *= 4) {
        // Zero-filled, so wcslen finds an end even if nothing is written into the buffer.
        std::vector<wchar_t> buf(size_t(size), 0);
        TVITEMW item{};
        item.mask = TVIF_HANDLE | TVIF_TEXT;
        item.hItem = hItem;
        item.pszText = buf.data();
        item.cchTextMax = size;
        if (!GetItem(&item))
            return CString();
        // Text that fills the buffer may have been cut, so it is read again: 254 characters are
        // accepted at size 256, while 255 lead to a second pass with 1024. Growth ends at 1048576
        // (256 times 4 six times), where the text is returned even if cut.
        if (int(wcslen(buf.data())) < size - 1 || size >= (1 << 20))
            return CString(buf.data());
    }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCWSTR lpszItem)
{
    return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_PARAM;
    item.hItem = hItem;
    // Zero means either a failed query or an item whose data is zero; callers can't tell them
    // apart.
    return GetItem(&item) ? DWORD_PTR(item.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
{
    return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, LPARAM(dwData));
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
{
    // The message reads the item handle from the start of the same RECT that receives the answer,
    // so the handle is written over the caller's data first. After a FALSE result the RECT holds
    // no usable rectangle.
    if (!lpRect)
        return FALSE;
    *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;
    return BOOL(SendMessage(TVM_GETITEMRECT, WPARAM(bTextOnly), reinterpret_cast<LPARAM>(lpRect)));
}

CEdit* CTreeCtrl::GetEditControl() const
{
    // The message gives a null handle while no label is being edited, and so the result is null.
    return WrapWindow(m_edit, reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL)));
}

CToolTipCtrl* CTreeCtrl::GetToolTips() const
{
    return WrapWindow(m_tips, reinterpret_cast<HWND>(SendMessage(TVM_GETTOOLTIPS)));
}

CToolTipCtrl* CTreeCtrl::SetToolTips(CToolTipCtrl* pWndTip)
{
    // As with SetImageList, the previous tooltip lands in the holder that GetToolTips also uses.
    auto old = reinterpret_cast<HWND>(SendMessage(TVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(pWndTip ? pWndTip->m_hWnd : nullptr)));
    return WrapWindow(m_tips, old);
}

BOOL CTreeCtrl::GetCheck(HTREEITEM hItem) const
{
    // Bits 12 to 15 hold the state image index, 1 for unchecked and 2 for checked. 0x2000 gives 2
    // - 1 = 1, so TRUE; 0x1000 gives 0. An item without a state image wraps to the largest UINT
    // and counts as unchecked.
    return ((GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) - 1) == 1;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM hItem, BOOL fCheck)
{
    // Index 2 becomes 0x2000 and index 1 becomes 0x1000. The mask limits the change to these bits,
    // so selection and expansion are kept.
    return SetItemState(hItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), TVIS_STATEIMAGEMASK);
}

HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCTW lpInsertStruct)
{
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(lpInsertStruct)));
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCWSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    TVINSERTSTRUCTW is{};
    is.hParent = hParent;
    is.hInsertAfter = hInsertAfter;
    is.item.mask = nMask;
    is.item.pszText = const_cast<LPWSTR>(lpszItem);
    is.item.iImage = nImage;
    is.item.iSelectedImage = nSelectedImage;
    is.item.state = nState;
    is.item.stateMask = nStateMask;
    is.item.lParam = lParam;
    return InsertItem(&is);
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    // Only the text is marked valid; the zeros merely fill the remaining parameters.
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter)
{
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0, hParent,
                      hInsertAfter);
}

CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem)
{
    return WrapWindow(m_edit, reinterpret_cast<HWND>(SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(hItem))));
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    TVHITTESTINFO hti{};
    hti.pt = pt;
    HTREEITEM h = HitTest(&hti);
    // The flags are useful even when no item is hit, as they tell where the point lies, so they
    // are stored regardless of h.
    if (pFlags)
        *pFlags = hti.flags;
    return h;
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem)
{
    auto h = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(hItem)));
    if (!h)
        return nullptr;
    // Unlike the lists from GetImageList, this object is new on each call and no member keeps it,
    // so the caller has to delete it.
    auto* list = new CImageList;
    list->Attach(h);
    return list;
}

// --- CTabCtrl -------------------------------------------------------------------------------------------

CTabCtrl::~CTabCtrl()
{
    m_images.Detach();
}

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_TABCONTROLW, nullptr, dwStyle, rect, pParentWnd, nID);
}

CImageList* CTabCtrl::GetImageList() const
{
    return Wrap(m_images, reinterpret_cast<HIMAGELIST>(SendMessage(TCM_GETIMAGELIST)));
}

CImageList* CTabCtrl::SetImageList(CImageList* pImageList)
{
    auto old = reinterpret_cast<HIMAGELIST>(
        SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr)));
    return Wrap(m_images, old);
}

CSize CTabCtrl::SetItemSize(CSize size)
{
    // Width and height travel as 16-bit words in both directions, and the result is the previous
    // size: 0x00140060 becomes a width of 96 and a height of 20.
    auto r = DWORD(SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy)));
    return CSize(LOWORD(r), HIWORD(r));
}

LONG CTabCtrl::InsertItem(int nItem, LPCWSTR lpszItem)
{
    return InsertItem(TCIF_TEXT, nItem, lpszItem, 0, 0);
}

LONG CTabCtrl::InsertItem(int nItem, LPCWSTR lpszItem, int nImage)
{
    return InsertItem(TCIF_TEXT | TCIF_IMAGE, nItem, lpszItem, nImage, 0);
}

LONG CTabCtrl::InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, int nImage, LPARAM lParam)
{
    TCITEMW item{};
    // Fields outside the mask are ignored, which is why the shorter overloads can pass 0 for the
    // image and lParam.
    item.mask = nMask;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(nItem, &item);
}

// Draws nothing; a derived class with owner-drawn tabs overrides it and is reached through
// OnChildNotify.
void CTabCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CTabCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // WM_DRAWITEM goes to the parent window, which hands it back here. Returning TRUE marks it as
    // handled, and pResult may be null when no result is wanted.
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}
