// The MFC classes of the list and combo boxes and the common controls.

#include "mfc/afxcmn.h"

#include <functional>

// Wraps the list box, combo box and common control window classes as CWnd objects. The Create
// methods hand a window class name to CWnd, and the other methods pack their arguments into a
// message and unpack its reply. List and combo boxes also receive owner-draw requests through
// OnChildNotify, which passes them to OwnerDrawNotify and from there to the object's own item
// handlers. The tool tip methods share the helper Tool, so that adding, changing and removing a
// tool identify it in the same way.
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHotKeyCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CMonthCalCtrl, CWnd)

namespace {

// The owner-draw requests a parent reflects to a list or combo box.
template <class Ctl>
BOOL OwnerDrawNotify(Ctl* self, UINT message, LPARAM lParam, LRESULT* pResult)
{
    // A template because the two control classes are handled through their own handler methods of
    // the same names. Messages outside these four return FALSE, which sends the caller on to
    // CWnd::OnChildNotify.
    switch (message) {
    case WM_DRAWITEM:
        self->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        break;
    case WM_MEASUREITEM:
        self->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        break;
    case WM_COMPAREITEM: {
        // The result here is the sort order of two items, so it must go back as it is and not be
        // replaced by TRUE as for the other requests.
        int r = self->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = r;
        return TRUE;
    }
    case WM_DELETEITEM:
        self->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        break;
    default:
        return FALSE;
    }
    if (pResult)
        *pResult = TRUE;
    return TRUE;
}

CString TextOf(int len, const std::function<void(LPWSTR)>& get)
{
    CString s;
    // Error replies such as LB_ERR are negative, so a bad index ends here with an empty string and
    // get is not called.
    if (len <= 0)
        return s;
    // One extra character leaves room for the terminator. For a length of 5 the buffer holds 6,
    // and ReleaseBuffer cuts the string back to the 5 that were written.
    LPWSTR buf = s.GetBuffer(len + 1);
    // If get writes nothing, the result is an empty string.
    buf[0] = 0;
    get(buf);
    s.ReleaseBuffer();
    return s;
}

} // namespace

// --- CListBox -------------------------------------------------------------------------------------------

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_LISTBOXW, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CListBox::GetText(int i, CString& s) const
{
    // The call inside the lambda picks the overload that takes a raw buffer, not this one. The old
    // content of s is replaced even when there is no text to fetch.
    s = TextOf(GetTextLen(i), [&](LPWSTR buf) { GetText(i, buf); });
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const
{
    // The reply packs two values: the item index in the low word and a non-zero high word when the
    // point lies outside the client area.
    auto v = DWORD(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    bOutside = HIWORD(v) != 0;
    return LOWORD(v);
}

// The empty handlers still count as handled, because OwnerDrawNotify returns TRUE after calling
// them; an owner-drawn list shows its items only if DrawItem is overridden.
void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT)
{
    // Zero says that the two items rank equal, so no order is imposed without an override.
    return 0;
}
void CListBox::DeleteItem(LPDELETEITEMSTRUCT) {}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A handled owner-draw request stops here and does not reach the base class.
    if (OwnerDrawNotify(this, message, lParam, pResult))
        return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// --- CComboBox ------------------------------------------------------------------------------------------

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(WC_COMBOBOXW, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int i, CString& s) const
{
    // Works like CListBox::GetText: the length comes first, then the raw-buffer overload fills the
    // string.
    s = TextOf(GetLBTextLen(i), [&](LPWSTR buf) { GetLBText(i, buf); });
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT)
{
    return 0;
}
void CComboBox::DeleteItem(LPDELETEITEMSTRUCT) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (OwnerDrawNotify(this, message, lParam, pResult))
        return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// --- the common controls --------------------------------------------------------------------------------

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(PROGRESS_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    PBRANGE r;
    // The structure receives both limits in one call, so the message's own return value, which
    // carries a single limit, is not used.
    SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&r));
    nLower = r.iLow;
    nUpper = r.iHigh;
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(UPDOWN_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* p)
{
    // A null p sends a null handle. The reply is the previous buddy's handle, turned back into a
    // CWnd pointer.
    auto old = reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(p ? p->m_hWnd : nullptr)));
    return CWnd::FromHandle(old);
}

BOOL CHotKeyCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(HOTKEY_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CHotKeyCtrl::GetHotKey(WORD& wVirtualKeyCode, WORD& wModifiers) const
{
    DWORD v = GetHotKey();
    // The key sits in the low byte and the modifier flags in the next one: 0x0341 splits into key
    // 0x41 (the letter A) and modifiers 0x03 (Shift and Ctrl).
    wVirtualKeyCode = LOBYTE(LOWORD(v));
    wModifiers = HIBYTE(LOWORD(v));
}

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(DATETIMEPICK_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CDateTimeCtrl::SetRange(const SYSTEMTIME* pMin, const SYSTEMTIME* pMax)
{
    // Slot 0 is the minimum and slot 1 the maximum, whichever of them is given. A null pointer
    // leaves its slot zeroed and its flag unset, so the control can tell a missing limit from a
    // real date.
    SYSTEMTIME both[2]{};
    DWORD flags = 0;
    if (pMin) {
        both[0] = *pMin;
        flags |= GDTR_MIN;
    }
    if (pMax) {
        both[1] = *pMax;
        flags |= GDTR_MAX;
    }
    return BOOL(SendMessage(DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(both)));
}

BOOL CMonthCalCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(MONTHCAL_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CMonthCalCtrl::SetRange(const SYSTEMTIME* pMin, const SYSTEMTIME* pMax)
{
    // Same layout as CDateTimeCtrl::SetRange; only the message differs.
    SYSTEMTIME both[2]{};
    DWORD flags = 0;
    if (pMin) {
        both[0] = *pMin;
        flags |= GDTR_MIN;
    }
    if (pMax) {
        both[1] = *pMax;
        flags |= GDTR_MAX;
    }
    return BOOL(SendMessage(MCM_SETRANGE, flags, reinterpret_cast<LPARAM>(both)));
}

// --- CToolTipCtrl -----------------------------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    // No size until a tip shows (the tip fits itself to its text then): a pop-up given the
    // default size would hold a 640 x 480 surface, and a window with many tools makes many tips.
    return CWnd::CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | dwStyle, 0, 0, 0, 0, pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr);
}

namespace {

TOOLINFO Tool(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT rect)
{
    TOOLINFO ti;
    ti.hwnd = pWnd ? pWnd->m_hWnd : nullptr;
    // Two kinds of tool exist. With no id and no rectangle the tool is a whole window, identified
    // by its handle; otherwise it is an area of pWnd, identified by nIDTool.
    if (nIDTool == 0 && !rect) {
        // The window itself is the tool.
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.uId = reinterpret_cast<UINT_PTR>(ti.hwnd);
        // The handle has moved into uId, so hwnd now names the owner: the parent if there is one,
        // else the window itself.
        ti.hwnd = ti.hwnd ? ::GetParent(ti.hwnd) ? ::GetParent(ti.hwnd) : ti.hwnd : nullptr;
    } else {
        ti.uFlags = TTF_SUBCLASS;
        ti.uId = nIDTool;
    }
    // Without a rectangle the tool covers the client area of pWnd.
    if (rect)
        ti.rect = *rect;
    else if (pWnd)
        ::GetClientRect(pWnd->m_hWnd, &ti.rect);
    return ti;
}

} // namespace

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCWSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    TOOLINFO ti = Tool(pWnd, nIDTool, lpRectTool);
    // The structure's text field is not const, but adding a tool only reads the text.
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    return BOOL(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    TOOLINFO ti = Tool(pWnd, nIDTool, lpRectTool);
    ti.hinst = AfxGetResourceHandle();
    // The string's resource id travels in the pointer field, and hinst tells which module to load
    // it from.
    ti.lpszText = reinterpret_cast<LPWSTR>(uintptr_t(nIDText));
    return BOOL(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    // No rectangle is passed, so id 0 refers to the whole-window tool; a tool covering an area is
    // reached by its non-zero id.
    TOOLINFO ti = Tool(pWnd, nIDTool, nullptr);
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCWSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFO ti = Tool(pWnd, nIDTool, nullptr);
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect)
{
    TOOLINFO ti = Tool(pWnd, nIDTool, lpRect);
    SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&ti));
}

BOOL CToolTipCtrl::GetToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const
{
    ti = Tool(pWnd, nIDTool, nullptr);
    // A null text pointer asks for the tool's data without its text, so no buffer is needed.
    ti.lpszText = nullptr;
    return BOOL(SendMessage(TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const
{
    TOOLINFO ti = Tool(pWnd, nIDTool, nullptr);
    // The buffer starts zeroed, so str becomes empty if the control writes nothing. The 1024 sent
    // with the message is its size in characters and must match the array.
    WCHAR buf[1024] = {};
    ti.lpszText = buf;
    SendMessage(TTM_GETTEXT, 1024, reinterpret_cast<LPARAM>(&ti));
    str = buf;
}
