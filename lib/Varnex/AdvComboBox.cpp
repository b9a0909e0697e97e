/*
 * Implements a combo box that paints itself and keeps its own items, selection and text instead of
 * relying on the system control. m_list, m_nCurSel and m_strEdit hold that state; styles with an
 * edit part also own a child edit, whose text then counts as current. The drop-down window exists
 * only while the list is open, so m_pDropWnd serves as the open test. Mouse, keys and private
 * messages lead either to a move in the closed list or to opening, choosing and closing, and the
 * result goes to the notify window as CBN_ codes in WM_COMMAND.
 */
#include "AdvComboBox.h"

#include "DropWnd.h"
#include "UxThemeLibrary.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr wchar_t kClassName[] = L"SuperComboBox";
// Keeps the append completion from running again while it sets the edit text.
bool g_appending = false;

// Each constructor comes through here, so a class that is already registered is left as it is.
void RegisterSuperComboBox()
{
    WNDCLASSW wc{};
    if (::GetClassInfoW(AfxGetInstanceHandle(), kClassName, &wc))
        return;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    wc.lpszClassName = kClassName;
    if (!AfxRegisterClass(&wc))
        throw std::runtime_error("the SuperComboBox window class cannot be registered");
}

// Case counts, and an empty prefix fits every text, which is why Complete tests for empty input
// itself.
bool BeginsWith(const CString& text, const CString& prefix)
{
    return text.GetLength() >= prefix.GetLength() && text.Left(prefix.GetLength()) == prefix;
}

} // namespace

IMPLEMENT_DYNAMIC(CAdvComboBox, CWnd)

BEGIN_MESSAGE_MAP(CAdvComboBox, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_MOUSEWHEEL()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_ENABLE()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_MESSAGE(WM_CHILDACTIVATE, OnChildActivate)
    ON_MESSAGE(WM_SELECTED_ITEM, OnSelectedItem)
    ON_MESSAGE(WM_DESTROY_DROPLIST, OnDestroyDropList)
    ON_MESSAGE(WM_ON_DROPDOWN_BUTTON, OnDropDownButton)
END_MESSAGE_MAP()

CAdvComboBox::CAdvComboBox(CWnd* notifyWnd)
    : m_pNotifyWnd(notifyWnd), m_hNotifyWnd(notifyWnd ? notifyWnd->GetSafeHwnd() : nullptr)
{
    RegisterSuperComboBox();
}

CAdvComboBox::~CAdvComboBox()
{
    delete m_pFont;
    if (m_pDropWnd) {
        if (m_pDropWnd->GetSafeHwnd()) {
            m_pDropWnd->ShowWindow(SW_HIDE);
            m_pDropWnd->DestroyWindow();
        }
        delete m_pDropWnd;
    }
    if (m_pEdit) {
        if (m_pEdit->GetSafeHwnd())
            m_pEdit->DestroyWindow();
        delete m_pEdit;
    }
}

BOOL CAdvComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    m_rcCombo = rect;
    // Must be set before CWnd::Create, because PreSubclassWindow and OnCreate run inside it and
    // would otherwise take the style from the window.
    m_bCodeCreate = true;
    m_dwComboStyle |= ACBS_STANDARD;
    m_dwStyle = style;
    // The control id doubles as the id of a string resource with the items.
    LoadItemsFromResource(id);
    if (!CWnd::Create(nullptr, L"", style, rect, parent, id))
        return FALSE;
    // The window layer sends no WM_CHILDACTIVATE when a child appears; the edit part waits
    // for it, so it comes from here.
    if (!m_pEdit)
        SendMessage(WM_CHILDACTIVATE);
    return TRUE;
}

// Each line of the string is one item: "Red\nBlue" gives two, and a final newline gives an empty
// last item. Id 0 stands for the control's own id once the window exists.
void CAdvComboBox::LoadItemsFromResource(UINT id)
{
    if (id == 0 && GetSafeHwnd())
        id = UINT(GetDlgCtrlID());
    if (id == 0)
        return;
    std::vector<wchar_t> buffer(4096);
    const int n = ::LoadStringW(AfxGetResourceHandle(), id, buffer.data(), int(buffer.size()));
    if (n <= 0)
        return;
    // Cleared only when a string was found, so items added by code survive otherwise. Create and
    // PreSubclassWindow both load, and clearing keeps the items from doubling.
    m_list.clear();
    const CString all(buffer.data(), n);
    int start = 0;
    while (start <= all.GetLength()) {
        int end = all.Find(L'\n', start);
        if (end < 0)
            end = all.GetLength();
        ComboItem item;
        item.text = all.Mid(start, end - start);
        m_list.push_back(item);
        start = end + 1;
    }
}

// --- items ---------------------------------------------------------------------------------------

int CAdvComboBox::AddString(LPCWSTR text)
{
    ComboItem item;
    item.text = text ? text : L"";
    m_list.push_back(item);
    return int(m_list.size()) - 1;
}

int CAdvComboBox::InsertString(int index, LPCWSTR text)
{
    if (index < 0 || index >= GetCount())
        return AddString(text);
    ComboItem item;
    item.text = text ? text : L"";
    m_list.insert(m_list.begin() + index, item);
    // Keeps the selection on the same item: with item 2 selected, inserting at 1 makes it 3.
    if (m_nCurSel >= index)
        ++m_nCurSel;
    return index;
}

int CAdvComboBox::DeleteString(int index)
{
    if (index < 0 || index >= GetCount())
        return CB_ERR;
    m_list.erase(m_list.begin() + index);
    return GetCount();
}

void CAdvComboBox::ResetContent()
{
    m_list.clear();
    m_strEdit.Empty();
    if (GetSafeHwnd())
        Invalidate();
}

// Looks the current text up in the list and does not read m_nCurSel, so a typed text equal to an
// item counts as selected. Of equal texts the first is returned.
int CAdvComboBox::GetCurSel()
{
    CString current;
    GetWindowText(current);
    for (int i = 0; i < GetCount(); ++i)
        if (m_list[size_t(i)].text == current)
            return i;
    return CB_ERR;
}

// Sends no notification. -1 clears the selection and the text, and CB_ERR is its normal result.
int CAdvComboBox::SetCurSel(int index)
{
    if (index == -1) {
        m_nCurSel = -1;
        m_strEdit.Empty();
        if (GetSafeHwnd())
            Invalidate();
        return CB_ERR;
    }
    // The index is remembered for items added later; OnPaint takes the text once the list reaches
    // that far.
    if (m_list.empty()) {
        m_nCurSel = index;
        return CB_ERR;
    }
    if (index < 0 || index >= GetCount())
        return CB_ERR;
    m_nCurSel = index;
    m_strEdit = m_list[size_t(index)].text;
    // The edit part is not written here; the next OnPaint copies the text into it.
    m_bSyncEdit = true;
    if (GetSafeHwnd())
        Invalidate();
    return index;
}

int CAdvComboBox::GetLBText(int index, LPWSTR buffer) const
{
    if (index < 0 || index >= GetCount() || !buffer)
        return CB_ERR;
    const CString& t = m_list[size_t(index)].text;
    std::copy(t.GetString(), t.GetString() + t.GetLength(), buffer);
    buffer[t.GetLength()] = 0;
    // Counts the terminator, as GetLBTextLen does: "abc" gives 4, which is also the buffer size
    // needed.
    return t.GetLength() + 1;
}

void CAdvComboBox::GetLBText(int index, CString& text) const
{
    text = (index >= 0 && index < GetCount()) ? m_list[size_t(index)].text : CString();
}

int CAdvComboBox::GetLBTextLen(int index) const
{
    if (index < 0 || index >= GetCount())
        return CB_ERR;
    return m_list[size_t(index)].text.GetLength() + 1;
}

// The search includes `start` itself, does not wrap round, and takes -1 as 0.
int CAdvComboBox::FindString(int start, LPCWSTR text) const
{
    const CString wanted(text ? text : L"");
    for (int i = std::max(start, 0); i < GetCount(); ++i)
        if (BeginsWith(m_list[size_t(i)].text, wanted))
            return i;
    return CB_ERR;
}

int CAdvComboBox::FindStringExact(int start, LPCWSTR text) const
{
    if (start > GetCount())
        return CB_ERR;
    const CString wanted(text ? text : L"");
    for (int i = std::max(start, 0); i < GetCount(); ++i)
        if (m_list[size_t(i)].text == wanted)
            return i;
    return CB_ERR;
}

int CAdvComboBox::SelectString(int start, LPCWSTR text)
{
    const int i = FindStringExact(start, text);
    if (i >= 0)
        SetCurSel(i);
    return i;
}

int CAdvComboBox::SetItemData(int index, DWORD_PTR data)
{
    if (index < 0 || index >= GetCount())
        return CB_ERR;
    m_list[size_t(index)].data = data;
    return 0;
}

DWORD_PTR CAdvComboBox::GetItemData(int index) const
{
    if (index < 0 || index >= GetCount())
        return DWORD_PTR(CB_ERR);
    return m_list[size_t(index)].data;
}

void* CAdvComboBox::GetItemDataPtr(int index) const
{
    return reinterpret_cast<void*>(GetItemData(index));
}

int CAdvComboBox::SetItemDisabled(int index, BOOL disabled)
{
    if (index < 0 || index >= GetCount())
        return CB_ERR;
    m_list[size_t(index)].disabled = disabled != FALSE;
    return 0;
}

int CAdvComboBox::IsItemDisabled(int index) const
{
    if (index < 0 || index >= GetCount())
        return CB_ERR;
    return m_list[size_t(index)].disabled ? 1 : 0;
}

int CAdvComboBox::SetItemChecked(int index, BOOL checked)
{
    if (index < 0 || index >= GetCount())
        return CB_ERR;
    m_list[size_t(index)].checked = checked != FALSE;
    return 0;
}

int CAdvComboBox::IsItemChecked(int index) const
{
    if (index < 0 || index >= GetCount())
        return CB_ERR;
    return m_list[size_t(index)].checked ? 1 : 0;
}

int CAdvComboBox::GetIdealDropWidth()
{
    CClientDC dc(this);
    // Without the combo's font the device context would measure in its default one.
    CFont* old = GetComboFont() ? dc.SelectObject(GetComboFont()) : nullptr;
    int widest = 0;
    for (const ComboItem& item : m_list)
        widest = std::max(widest, int(dc.GetTextExtent(item.text).cx));
    TEXTMETRICW tm{};
    dc.GetTextMetrics(&tm);
    if (old)
        dc.SelectObject(old);
    // Leaves room for one average character, the scroll bar, both edges and 5 pixels. A 100-pixel
    // text with a 7-pixel character, a 17-pixel bar and 2-pixel edges gives 100 + 7 + 17 + 4 + 5 =
    // 133.
    return widest + tm.tmAveCharWidth + ::GetSystemMetrics(SM_CXVSCROLL) + 2 * ::GetSystemMetrics(SM_CXEDGE) + 5;
}

int CAdvComboBox::SetItemHeight(int index, UINT height)
{
    if (index != -1 || height < 10 || height > 50)
        return CB_ERR;
    CRect c;
    GetClientRect(&c);
    m_rcDropButton.left = c.right - ::GetSystemMetrics(SM_CXHSCROLL);
    return 0;
}

// --- text and state ------------------------------------------------------------------------------

int CAdvComboBox::GetWindowText(LPWSTR buffer, int max)
{
    CString text;
    GetWindowText(text);
    if (!buffer || max <= 0)
        return text.GetLength();
    // `max` includes the terminator: with 4, "hello" becomes "hel" and 3 is returned.
    const int n = std::min(text.GetLength(), max - 1);
    std::copy(text.GetString(), text.GetString() + n, buffer);
    buffer[n] = 0;
    return n;
}

void CAdvComboBox::GetWindowText(CString& text)
{
    // Typing changes only the edit part, so m_strEdit can be behind it.
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->GetWindowText(text);
    else
        text = m_strEdit;
}

void CAdvComboBox::SetWindowText(LPCWSTR text)
{
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->SetWindowText(text);
    // Kept as well because CreateEditPart fills a new edit from it.
    m_strEdit = text ? text : L"";
}

DWORD CAdvComboBox::GetEditSel()
{
    if (!DropDownStyle() || !m_pEdit || !m_pEdit->GetSafeHwnd())
        return DWORD(CB_ERR);
    return m_pEdit->GetSel();
}

int CAdvComboBox::SetEditSel(int start, int end)
{
    if (!DropDownStyle() || !m_pEdit || !m_pEdit->GetSafeHwnd())
        return CB_ERR;
    m_pEdit->SetSel(start, end, TRUE);
    return 1;
}

int CAdvComboBox::LimitText(int count)
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd())
        return CB_ERR;
    m_pEdit->LimitText(count == 0 ? 65535 : count);
    return 1;
}

void CAdvComboBox::ShowDropDown(BOOL show)
{
    // The button message toggles, so the state is tested first; showing an open list would close
    // it.
    if (show && !m_bDropListVisible)
        SendMessage(WM_ON_DROPDOWN_BUTTON);
    else if (!show && m_bDropListVisible)
        SendMessage(WM_DESTROY_DROPLIST);
    if (GetSafeHwnd())
        Invalidate();
}

void CAdvComboBox::GetDroppedControlRect(LPRECT rect)
{
    if (rect && m_bDropListVisible && m_pDropWnd && m_pDropWnd->GetSafeHwnd())
        m_pDropWnd->GetWindowRect(rect);
}

int CAdvComboBox::GetTopIndex()
{
    if (m_bDropListVisible && m_pDropWnd && m_pDropWnd->GetListBox())
        return m_pDropWnd->GetListBox()->GetTopIndex();
    return CB_ERR;
}

int CAdvComboBox::SetTopIndex(int index)
{
    if (m_bDropListVisible && m_pDropWnd && m_pDropWnd->GetListBox())
        return m_pDropWnd->GetListBox()->SetTopIndex(index);
    return CB_ERR;
}

void CAdvComboBox::ModifyComboStyle(DWORD remove, DWORD add)
{
    if (add & ACBS_FLAT)
        remove |= ACBS_STANDARD;
    else if (add & ACBS_STANDARD)
        remove |= ACBS_FLAT;
    m_dwComboStyle = (m_dwComboStyle & ~remove) | add;
    if (GetSafeHwnd())
        Invalidate();
}

// --- the window ----------------------------------------------------------------------------------

LRESULT CAdvComboBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Answers the system's combo box messages from the item list, so code that sends these CB_
    // messages works although the window is not a system combo box.
    switch (message) {
    case CB_ADDSTRING:
        return AddString(reinterpret_cast<LPCWSTR>(lParam));
    case CB_SETCURSEL:
        return SetCurSel(int(wParam));
    case CB_GETCURSEL:
        return GetCurSel();
    case CB_SELECTSTRING:
        return SetCurSel(FindStringExact(int(wParam), reinterpret_cast<LPCWSTR>(lParam)));
    case CB_GETCOUNT:
        return GetCount();
    case CB_GETLBTEXT:
        return GetLBText(int(wParam), reinterpret_cast<LPWSTR>(lParam));
    case CB_GETLBTEXTLEN:
        return GetLBTextLen(int(wParam));
    case CB_GETTOPINDEX:
        return GetTopIndex();
    case CB_SETTOPINDEX:
        return SetTopIndex(int(wParam));
    case CB_RESETCONTENT:
        // The text lives in three places, m_strEdit, the window text and the edit part, and all
        // are emptied together with the selection.
        m_list.clear();
        m_strEdit.Empty();
        m_nCurSel = -1;
        CWnd::SetWindowText(L"");
        if (m_pEdit && m_pEdit->GetSafeHwnd())
            m_pEdit->SetWindowText(L"");
        Invalidate();
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

// Sent, not posted: the handler runs before this returns and may change or destroy the control, so
// callers that go on must test the handle again. The notify window may be gone already, hence
// IsWindow.
void CAdvComboBox::Notify(UINT code)
{
    if (m_hNotifyWnd && ::IsWindow(m_hNotifyWnd) && GetSafeHwnd())
        ::SendMessageW(m_hNotifyWnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code),
                       reinterpret_cast<LPARAM>(m_hWnd));
}

// Called at several stages of creation because the parent may get its font late; once m_pFont
// exists further calls do nothing.
void CAdvComboBox::CopyNotifyFont()
{
    if (m_pFont || !m_hNotifyWnd)
        return;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hNotifyWnd, WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    if (!font || !::GetObjectW(font, sizeof(lf), &lf))
        return;
    // A copy of its own, since the other font is not this control's and may be deleted first.
    m_pFont = new CFont;
    m_pFont->CreateFontIndirect(&lf);
    SetFont(m_pFont, TRUE);
}

void CAdvComboBox::CreateEditPart()
{
    CRect r;
    GetClientRect(&r);
    // Leaves the button's width free on the right. For a client area of 100 by 22, a 17-pixel
    // button and the standard frame, the edit goes from (3, 4) to (81, 20).
    r.right -= ::GetSystemMetrics(SM_CXHSCROLL);
    if (m_dwComboStyle & ACBS_STANDARD) {
        r.DeflateRect(2, 2);
        r.left += 1;
        r.top += 2;
    }
    m_pEdit = new CAdvComboEdit;
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (m_dwStyle & CBS_AUTOHSCROLL)
        style |= ES_AUTOHSCROLL;
    m_pEdit->Create(style, r, this, kEditId);
    if (m_pFont)
        m_pEdit->SetFont(m_pFont);
    m_pEdit->SetWindowText(m_strEdit);
}

void CAdvComboBox::PreSubclassWindow()
{
    if (!m_hNotifyWnd) {
        m_hNotifyWnd = ::GetParent(m_hWnd);
        m_pNotifyWnd = CWnd::FromHandlePermanent(m_hNotifyWnd);
    }
    // Create has stored the style already; a control from a dialog template has it only in the
    // window.
    if (!m_bCodeCreate)
        m_dwStyle = GetStyle();
    LoadItemsFromResource(0);
    CopyNotifyFont();
    // A template control already exists at this point. One made by Create is still being created,
    // so its edit waits for OnChildActivate.
    if (!m_bCodeCreate && DropDownStyle() && !m_pEdit)
        CreateEditPart();
    CWnd::PreSubclassWindow();
}

int CAdvComboBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_hNotifyWnd)
        m_hNotifyWnd = ::GetParent(m_hWnd);
    if (!m_bCodeCreate)
        m_dwStyle = cs->style;
    CopyNotifyFont();
    return 0;
}

LRESULT CAdvComboBox::OnChildActivate(WPARAM, LPARAM)
{
    Default();
    CopyNotifyFont();
    // The message can arrive many times, but only one edit may be made.
    if (m_bCodeCreate && DropDownStyle() && !m_pEdit)
        CreateEditPart();
    return 0;
}

BOOL CAdvComboBox::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing first would only flicker.
    return TRUE;
}

void CAdvComboBox::OnPaint()
{
    CPaintDC dc(this);
    // Painting also refreshes the text from the selected item. The edit is overwritten only when
    // SetCurSel asked for it, or each repaint would wipe out what the user typed.
    if (m_nCurSel != -1 && m_nCurSel < GetCount()) {
        m_strEdit = m_list[size_t(m_nCurSel)].text;
        if (m_bSyncEdit && m_pEdit && m_pEdit->GetSafeHwnd()) {
            m_pEdit->SetWindowText(m_strEdit);
            m_pEdit->EnableWindow(IsWindowEnabled());
            m_bSyncEdit = false;
        }
    }
    CRect client;
    GetClientRect(&client);
    const bool enabled = IsWindowEnabled();
    // Recomputed at each paint because clicks and hovering are tested against this rectangle.
    m_rcDropButton = client;
    m_rcDropButton.left = client.right - ::GetSystemMetrics(SM_CXHSCROLL);

    dc.FillSolidRect(&client, ::GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    if (g_uxThemeLibrary.UseThemedDrawing()) {
        HTHEME theme = g_uxThemeLibrary.OpenThemeData(m_hWnd, L"COMBOBOX");
        COLORREF border = RGB(0, 0, 0);
        if (g_uxThemeLibrary.GetThemeColor(theme, CP_DROPDOWNBUTTON, enabled ? CBXS_NORMAL : CBXS_DISABLED,
                                           TMT_BORDERCOLOR, &border) != S_OK)
            border = RGB(0, 0, 0);
        CPen pen(PS_SOLID, 1, border);
        CPen* oldPen = dc.SelectObject(&pen);
        dc.SelectStockObject(WHITE_BRUSH);
        dc.Rectangle(&client);
        dc.SelectObject(oldPen);
        // Moves the button inside the one-pixel frame: with a width of 100 and a 17-pixel bar, 83
        // to 100 becomes 82 to 99.
        m_rcDropButton.DeflateRect(0, 1);
        m_rcDropButton.left -= 1;
        m_rcDropButton.right -= 1;
        if (!enabled) {
            COLORREF fill = RGB(255, 255, 255);
            if (g_uxThemeLibrary.GetThemeColor(theme, CP_DROPDOWNBUTTON, CBXS_DISABLED, TMT_FILLCOLOR, &fill) != S_OK)
                fill = RGB(255, 255, 255);
            CRect left = client;
            left.DeflateRect(1, 1);
            left.right = m_rcDropButton.left;
            CPen fillPen(PS_SOLID, 1, fill);
            CBrush face(::GetSysColor(COLOR_BTNFACE));
            oldPen = dc.SelectObject(&fillPen);
            CBrush* oldBrush = dc.SelectObject(&face);
            dc.Rectangle(&left);
            dc.SelectObject(oldBrush);
            dc.SelectObject(oldPen);
        }
        const int state = m_bDropListVisible ? CBXS_PRESSED
                          : !enabled         ? CBXS_DISABLED
                          : m_bHotButton     ? CBXS_HOT
                                             : CBXS_NORMAL;
        g_uxThemeLibrary.DrawThemeBackground(theme, dc, CP_DROPDOWNBUTTON, state, &m_rcDropButton, nullptr);
        g_uxThemeLibrary.CloseThemeData(theme);
    } else {
        dc.Draw3dRect(&client, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        CRect inner = client;
        inner.DeflateRect(1, 1);
        dc.Draw3dRect(&inner, ::GetSysColor(COLOR_3DDKSHADOW), ::GetSysColor(COLOR_3DLIGHT));
        m_rcDropButton.DeflateRect(0, 2);
        m_rcDropButton.left -= 2;
        m_rcDropButton.right -= 2;
        UINT state = DFCS_SCROLLCOMBOBOX;
        if (!enabled)
            state |= DFCS_INACTIVE;
        if (m_bDropListVisible)
            state |= DFCS_PUSHED | DFCS_FLAT;
        dc.DrawFrameControl(&m_rcDropButton, DFC_SCROLL, state);
    }

    // Without an edit part the text is painted here; the highlight marks focus only while the list
    // is closed.
    if (!DropDownStyle()) {
        CRect t(client.left + 2, client.top + 1, client.right - ::GetSystemMetrics(SM_CXHSCROLL) - 2,
                client.bottom - 1);
        CFont* oldFont = m_pFont ? dc.SelectObject(m_pFont) : nullptr;
        dc.SetBkMode(TRANSPARENT);
        if (m_bHasFocus && !m_bDropListVisible) {
            dc.FillSolidRect(&t, ::GetSysColor(enabled ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            dc.SetTextColor(::GetSysColor(enabled ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
        } else {
            dc.FillSolidRect(&t, ::GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
            dc.SetTextColor(::GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        }
        dc.DrawText(m_strEdit, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        if (oldFont)
            dc.SelectObject(oldFont);
    } else if (m_pEdit && m_pEdit->GetSafeHwnd() && m_pFont) {
        m_pEdit->SetFont(m_pFont, TRUE);
    }
}

void CAdvComboBox::OnLButtonDown(UINT flags, CPoint point)
{
    if (::GetFocus() != m_hWnd)
        SetFocus();
    CRect client;
    GetClientRect(&client);
    // With an edit part only the button opens the list; without one the whole control does.
    if ((DropDownStyle() && m_rcDropButton.PtInRect(point)) || (!DropDownStyle() && client.PtInRect(point))) {
        SendMessage(WM_ON_DROPDOWN_BUTTON);
        Invalidate();
    }
    CWnd::OnLButtonDown(flags, point);
}

// Uses the same areas as OnLButtonDown, so what lights up is what opens the list.
bool CAdvComboBox::HotAt(CPoint point) const
{
    if (DropDownStyle())
        return m_rcDropButton.PtInRect(point) != FALSE;
    CRect client;
    GetClientRect(&client);
    return client.PtInRect(point) != FALSE;
}

void CAdvComboBox::OnMouseMove(UINT flags, CPoint point)
{
    const bool hot = HotAt(point);
    if (hot != m_bHotButton) {
        m_bHotButton = hot;
        // No mouse message comes once the pointer has left the window, so a 50 ms timer watches
        // for that.
        if (!m_bHotTimer) {
            SetTimer(kHoverTimer, 50, nullptr);
            m_bHotTimer = true;
        }
        InvalidateRect(&m_rcDropButton, FALSE);
    }
    CWnd::OnMouseMove(flags, point);
}

void CAdvComboBox::OnTimer(UINT_PTR id)
{
    if (id != kHoverTimer) {
        CWnd::OnTimer(id);
        return;
    }
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    // The timer ends itself when the pointer is gone. OnMouseMove may have cleared the flag
    // already, and then there is nothing to repaint.
    if (!HotAt(p)) {
        KillTimer(kHoverTimer);
        const bool was = m_bHotButton;
        m_bHotButton = false;
        m_bHotTimer = false;
        if (was)
            InvalidateRect(&m_rcDropButton, FALSE);
    }
}

BOOL CAdvComboBox::OnMouseWheel(UINT, short delta, CPoint)
{
    // Fine wheels send small steps: three of 40 add up to the 120 of one notch. An open list
    // scrolls three rows, a closed one moves the selection by one item.
    m_nWheelDelta += delta;
    if (m_nWheelDelta >= 120) {
        m_nWheelDelta = 0;
        if (m_pDropWnd && m_pDropWnd->GetListBox()) {
            CDropListBox* list = m_pDropWnd->GetListBox();
            list->SetTopIdx(std::max(0, list->GetTopIndex() - 3), TRUE);
        } else {
            SelPrev();
        }
    } else if (m_nWheelDelta <= -120) {
        m_nWheelDelta = 0;
        if (m_pDropWnd && m_pDropWnd->GetListBox()) {
            CDropListBox* list = m_pDropWnd->GetListBox();
            list->SetTopIdx(std::min(list->GetCount(), list->GetTopIndex() + 3), TRUE);
        } else {
            SelNext();
        }
    }
    return TRUE;
}

void CAdvComboBox::OnSetFocus(CWnd* oldWnd)
{
    CWnd::OnSetFocus(oldWnd);
    m_bHasFocus = true;
    Invalidate();
    // With an edit part the focus moves on and OnCommand sends CBN_SETFOCUS from EN_SETFOCUS;
    // sending it here too would report it twice.
    if (DropDownStyle()) {
        if (m_pEdit && m_pEdit->GetSafeHwnd())
            m_pEdit->SetFocus();
    } else {
        Notify(CBN_SETFOCUS);
    }
}

void CAdvComboBox::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    OnCancelChoice();
}

void CAdvComboBox::OnEnable(BOOL enable)
{
    CWnd::OnEnable(enable);
    Invalidate();
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->EnableWindow(enable);
}

void CAdvComboBox::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // Reached for keys that PreTranslateMessage did not consume, such as messages sent straight to
    // the window.
    switch (key) {
    case VK_DOWN: SelNext(); break;
    case VK_UP: SelPrev(); break;
    case VK_NEXT: SelNextPage(); break;
    case VK_PRIOR: SelPrevPage(); break;
    default: break;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void CAdvComboBox::OnChar(UINT ch, UINT repeat, UINT flags)
{
    if (m_hNotifyWnd && ch == 27) {
        OnCancelChoice();
        return;
    }
    if (m_hNotifyWnd && ch == 13) {
        OnCompleteChoice();
        return;
    }
    CWnd::OnChar(ch, repeat, flags);
}

BOOL CAdvComboBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_pEdit && reinterpret_cast<HWND>(lParam) == m_pEdit->GetSafeHwnd()) {
        switch (HIWORD(wParam)) {
        case EN_SETFOCUS:
            m_bHasFocus = false;
            // Posted so that the text is selected after the focus change has finished.
            m_pEdit->PostMessage(EM_SETSEL, 0, -1);
            // Focus coming back to the edit is not reported again until EditKillFocus resets the
            // flag.
            if (!m_bFocusNotified) {
                m_bFocusNotified = true;
                Notify(CBN_SETFOCUS);
            }
            return TRUE;
        case EN_KILLFOCUS:
            EditKillFocus(::GetFocus());
            return TRUE;
        case EN_CHANGE:
            // Edits made while the list is open, such as the text of a chosen item, raise no
            // CBN_EDITCHANGE.
            if (!m_pDropWnd)
                Notify(CBN_EDITCHANGE);
            return TRUE;
        case EN_UPDATE:
            // EN_UPDATE arrives before the edit redraws, so the completion is in place before the
            // typed text is drawn.
            Complete();
            return TRUE;
        default: break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CAdvComboBox::EditKillFocus(HWND newFocus)
{
    m_bHasFocus = false;
    Invalidate();
    // Focus going to the combo itself or lost with the list open does not count as leaving.
    // Otherwise a cancel and the focus loss are reported, and the text goes back to its start
    // without a selection.
    if (!m_pDropWnd && newFocus != m_hWnd) {
        Notify(CBN_SELENDCANCEL);
        Notify(CBN_KILLFOCUS);
        m_bFocusNotified = false;
        if (m_pEdit && m_pEdit->GetSafeHwnd()) {
            m_pEdit->SetSel(0, 0);
            m_pEdit->SendMessage(EM_SCROLLCARET);
        }
    }
    if (m_pDropWnd)
        SendMessage(WM_DESTROY_DROPLIST);
}

// --- the drop-down -------------------------------------------------------------------------------

LRESULT CAdvComboBox::OnDropDownButton(WPARAM, LPARAM)
{
    if (!m_pDropWnd) {
        OpenDropDown(m_list);
        // Shown without activation, so focus and typing stay where they are.
        if (m_pDropWnd && m_pDropWnd->GetSafeHwnd())
            m_pDropWnd->ShowWindow(SW_SHOWNOACTIVATE);
        m_bDropListVisible = TRUE;
    } else {
        CloseDropDown();
    }
    return 1;
}

// `items` can be a filtered copy from Complete, so rows of the open list are not always positions
// in m_list. The window is created as a strip of no height at the control's lower edge.
void CAdvComboBox::OpenDropDown(const ComboItemList& items)
{
    m_pDropWnd = new CDropWnd(this, items, m_dwComboStyle);
    CRect r;
    GetWindowRect(&r);
    r.top = r.bottom;
    CRect work;
    if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        r.bottom = std::min(r.bottom, work.bottom);
    // A tool window at a screen point stands for the system's child of the desktop.
    HWND owner = ::GetAncestor(m_hWnd, GA_ROOT);
    m_pDropWnd->CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, AfxRegisterWndClass(0), L"", WS_POPUP,
                         r.left, r.top, r.Width(), r.Height(), owner, nullptr);
    if (!m_pDropWnd->GetSafeHwnd()) {
        delete m_pDropWnd;
        m_pDropWnd = nullptr;
        return;
    }
    // The index can be past the end when the list has shrunk or SetCurSel stored it early.
    if (m_nCurSel >= GetCount())
        m_nCurSel = 0;
    if (CDropListBox* list = m_pDropWnd->GetListBox())
        list->SelectNearest(m_nCurSel);
    if (m_pFont)
        m_pDropWnd->SetFont(m_pFont);
    // The list is still hidden here. Callers look at m_pDropWnd again before showing it, as the
    // handler may have closed it.
    Notify(CBN_DROPDOWN);
}

LRESULT CAdvComboBox::OnDestroyDropList(WPARAM, LPARAM)
{
    // Also arrives with no list open, after Enter has chosen an item.
    if (!m_pDropWnd) {
        OnCompleteChoice();
        return 1;
    }
    CloseDropDown();
    return 1;
}

void CAdvComboBox::CloseDropDown()
{
    if (!m_pDropWnd)
        return;
    CDropWnd* drop = m_pDropWnd;
    // Cleared first because hiding and destroying the window can send messages that lead back
    // here; they must find nothing left to close.
    m_pDropWnd = nullptr;
    if (drop->GetSafeHwnd()) {
        drop->ShowWindow(SW_HIDE);
        m_bDropListVisible = FALSE;
        drop->DestroyWindow();
    }
    m_bDropListVisible = FALSE;
    delete drop;
    if (GetSafeHwnd())
        InvalidateRect(&m_rcDropButton, FALSE);
    // ChooseFromDropDown sets m_bSelected before it closes the list; without it the closing counts
    // as cancelled. The flag holds for one closing only.
    if (m_bSelected)
        m_bSelected = false;
    else
        Notify(CBN_SELENDCANCEL);
    Notify(CBN_CLOSEUP);
}

LRESULT CAdvComboBox::OnSelectedItem(WPARAM wParam, LPARAM)
{
    ChooseFromDropDown(int(wParam));
    return 1;
}

void CAdvComboBox::ChooseFromDropDown(int index)
{
    if (!m_pDropWnd)
        return;
    const ComboItemList& shown = m_pDropWnd->GetItemList();
    if (index < 0 || index >= int(shown.size()))
        return;
    m_strEdit = shown[size_t(index)].text;
    // The row counts in the shown list, so the text leads back to m_list: with Apple, Pear, Plum
    // and Pluto as items, and Plum and Pluto shown, row 1 is item 3.
    m_nCurSel = FindStringExact(0, m_strEdit);
    CWnd::SetWindowText(m_strEdit);
    if (DropDownStyle() && m_pEdit && m_pEdit->GetSafeHwnd()) {
        m_pEdit->SetWindowText(m_strEdit);
        m_pEdit->SetFocus();
        m_pEdit->SetSel(0, -1, TRUE);
    }
    // Set before CloseDropDown reads it. The notify window sees CBN_SELENDOK, CBN_CLOSEUP and
    // CBN_SELCHANGE in this order, the last with the list already gone.
    m_bSelected = true;
    Notify(CBN_SELENDOK);
    Invalidate();
    CloseDropDown();
    if (GetSafeHwnd())
        InvalidateRect(&m_rcDropButton, FALSE);
    Notify(CBN_SELCHANGE);
}

// --- keys and selection moves --------------------------------------------------------------------

BOOL CAdvComboBox::PreTranslateMessage(MSG* msg)
{
    // Works ahead of normal dispatch because an edit part holds the focus and would take the
    // arrows itself. TRUE ends the key here, which with an open list also keeps Enter and Escape
    // from a dialog's default handling.
    if (msg->message == WM_KEYDOWN) {
        m_bAutoAppend = true;
        switch (msg->wParam) {
        case VK_RETURN:
            if (m_pDropWnd) {
                CDropListBox* list = m_pDropWnd->GetListBox();
                const int sel = list ? list->GetCurSel() : -1;
                if (sel >= 0) {
                    // Choosing closes the list, so the second message normally finds it closed and
                    // leads to OnCompleteChoice.
                    SendMessage(WM_SELECTED_ITEM, WPARAM(sel));
                    SendMessage(WM_DESTROY_DROPLIST);
                } else {
                    SendMessage(WM_DESTROY_DROPLIST);
                }
                return TRUE;
            }
            break;
        case VK_ESCAPE:
            if (m_pDropWnd) {
                SendMessage(WM_DESTROY_DROPLIST);
                Invalidate();
                return TRUE;
            }
            OnCancelChoice();
            break;
        case VK_F4:
            SendMessage(WM_ON_DROPDOWN_BUTTON);
            Invalidate();
            return TRUE;
        case VK_UP:
            SelPrev();
            return TRUE;
        case VK_DOWN:
            SelNext();
            return TRUE;
        case VK_PRIOR:
            SelPrevPage();
            return TRUE;
        case VK_NEXT:
            SelNextPage();
            return TRUE;
        case VK_DELETE:
        case VK_BACK:
            // Appending after a deletion would put the deleted part straight back.
            m_bAutoAppend = false;
            break;
        case VK_RIGHT:
            if (m_dwComboStyle & ACBS_AUTOAPPEND) {
                if (!m_pEdit || !m_pEdit->GetSafeHwnd())
                    return TRUE;
                int start = 0, end = 0;
                m_pEdit->GetSel(start, end);
                // With the caret at the end and nothing selected, Right asks for the completion,
                // for example after Backspace had held it back.
                if (start == end && end == m_pEdit->GetWindowTextLength()) {
                    Complete();
                    return TRUE;
                }
            }
            break;
        default: break;
        }
    } else if (msg->message == WM_SYSKEYDOWN && (msg->wParam == VK_DOWN || msg->wParam == VK_UP)) {
        // Alt with Up or Down arrives as a system key and toggles the list like F4.
        SendMessage(WM_ON_DROPDOWN_BUTTON);
        Invalidate();
    }
    return CWnd::PreTranslateMessage(msg);
}

void CAdvComboBox::ApplyClosedMove(int index)
{
    if (index == m_nCurSel || index < 0 || index >= GetCount())
        return;
    m_strEdit = m_list[size_t(index)].text;
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->SetWindowText(m_strEdit);
    Invalidate();
    // Set before the notifications, so that a handler already sees the new selection.
    m_nCurSel = index;
    Notify(CBN_SELENDOK);
    Notify(CBN_SELCHANGE);
}

void CAdvComboBox::SelNext()
{
    if (m_pDropWnd && m_pDropWnd->GetListBox()) {
        CDropListBox* list = m_pDropWnd->GetListBox();
        const int s = list->GetCurSel();
        // With the list open only its highlighted row moves; m_nCurSel waits for a choice.
        if (s + 1 < list->GetCount())
            list->SelectNearest(s + 1);
        return;
    }
    for (int i = std::max(m_nCurSel + 1, 0); i < GetCount(); ++i)
        if (!m_list[size_t(i)].disabled) {
            ApplyClosedMove(i);
            return;
        }
}

void CAdvComboBox::SelPrev()
{
    if (m_pDropWnd && m_pDropWnd->GetListBox()) {
        CDropListBox* list = m_pDropWnd->GetListBox();
        const int s = list->GetCurSel();
        if (s > 0)
            list->SelectNearest(s - 1);
        return;
    }
    if (m_nCurSel < 0)
        return;
    // An index past the end is pulled in: 7 with 3 items starts at 2.
    for (int i = std::min(m_nCurSel, GetCount()) - 1; i >= 0; --i)
        if (!m_list[size_t(i)].disabled) {
            ApplyClosedMove(i);
            return;
        }
}

void CAdvComboBox::SelNextPage()
{
    if (m_pDropWnd && m_pDropWnd->GetListBox()) {
        CDropListBox* list = m_pDropWnd->GetListBox();
        const int s = list->GetCurSel(), n = list->GetCount();
        const int v = list->GetVisibleCount(), t = list->GetTopIndex();
        int to;
        // s is the selected row, n the count, v the visible rows and t the top row. With t = 0 and
        // v = 8, row 3 goes to 7, the last visible; row 7 goes to 14, so that the old last row can
        // head the next page. With n = 10 that is cut to 9.
        if (s == -1)
            to = 0;
        else if (s == n - 1)
            to = s;
        else if (s < t + v - 1)
            to = t + v - 1;
        else
            to = t + 2 * v - 2;
        to = std::min(to, n - 1);
        if (to >= 0)
            list->SelectNearest(to);
        const int sel = list->GetCurSel();
        if (sel >= 0 && sel < int(m_pDropWnd->GetItemList().size()))
            SetWindowText(m_pDropWnd->GetItemList()[size_t(sel)].text);
        return;
    }
    if (m_list.empty())
        return;
    // No valid selection counts as item 0. A closed page is ten items: from item 4 of 10 it ends
    // at 9.
    const int from = (m_nCurSel < 0 || m_nCurSel >= GetCount()) ? 0 : m_nCurSel;
    ApplyClosedMove(std::min(from + 10, GetCount() - 1));
}

void CAdvComboBox::SelPrevPage()
{
    if (m_pDropWnd && m_pDropWnd->GetListBox()) {
        CDropListBox* list = m_pDropWnd->GetListBox();
        const int s = list->GetCurSel();
        if (s < 1)
            return;
        const int v = list->GetVisibleCount(), t = list->GetTopIndex();
        // From inside the page this goes to its top row; from the top, one page up with one row
        // shared: t = 10 and v = 8 give 3, as rows 3 to 10 make a page.
        list->SelectNearest(s == t ? std::max(t + 1 - v, 0) : t);
        const int sel = list->GetCurSel();
        if (sel >= 0 && sel < int(m_pDropWnd->GetItemList().size()))
            SetWindowText(m_pDropWnd->GetItemList()[size_t(sel)].text);
        return;
    }
    if (m_list.empty())
        return;
    const int from = (m_nCurSel < 0 || m_nCurSel >= GetCount()) ? 0 : m_nCurSel;
    ApplyClosedMove(std::max(from - 10, 0));
}

// --- completion ----------------------------------------------------------------------------------

void CAdvComboBox::Complete()
{
    // Needs the focus in the edit, so text set while it is elsewhere is not completed; g_appending
    // stops the EN_UPDATE caused by the SetWindowText below.
    if (!m_pEdit || !m_pEdit->GetSafeHwnd() || ::GetFocus() != m_pEdit->GetSafeHwnd() || g_appending)
        return;
    CString typed;
    m_pEdit->GetWindowText(typed);
    if ((m_dwComboStyle & ACBS_AUTOAPPEND) && m_bAutoAppend) {
        if (typed.IsEmpty())
            return;
        for (const ComboItem& item : m_list) {
            if (!BeginsWith(item.text, typed))
                continue;
            g_appending = true;
            m_pEdit->SetWindowText(item.text);
            // Selects just the added part, so the next key replaces it: "Pe" with "Pear" selects
            // from 2 to 4.
            m_pEdit->SetSel(typed.GetLength(), item.text.GetLength(), TRUE);
            g_appending = false;
            break;
        }
    }
    if (m_dwComboStyle & ACBS_AUTOSUGGEST) {
        if (typed.IsEmpty()) {
            if (m_pDropWnd)
                SendMessage(WM_DESTROY_DROPLIST);
            return;
        }
        ComboItemList matches;
        // `typed` was read before any appending, so the filter works on what the user entered. An
        // item equal to it offers nothing new.
        for (const ComboItem& item : m_list)
            if (BeginsWith(item.text, typed) && item.text != typed)
                matches.push_back(item);
        // The items are given when the window is made, so new matches mean a new window.
        if (m_pDropWnd)
            SendMessage(WM_DESTROY_DROPLIST);
        if (matches.size() > 1) {
            m_nCurSel = 0;
            OpenDropDown(matches);
            if (m_pDropWnd && m_pDropWnd->GetSafeHwnd())
                m_pDropWnd->ShowWindow(SW_SHOWNOACTIVATE);
        }
    }
    if (!m_pDropWnd)
        Notify(CBN_EDITUPDATE);
}

// --- the edit part -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CAdvComboEdit, CEdit)

BEGIN_MESSAGE_MAP(CAdvComboEdit, CEdit)
    ON_WM_TIMER()
END_MESSAGE_MAP()

void CAdvComboEdit::PreSubclassWindow()
{
    // Fires once, about 100 ms after attaching, as OnTimer kills it first.
    SetTimer(kForegroundTimer, 100, nullptr);
    CEdit::PreSubclassWindow();
}

void CAdvComboEdit::OnTimer(UINT_PTR id)
{
    if (id == kForegroundTimer) {
        KillTimer(kForegroundTimer);
        ::SetForegroundWindow(m_hWnd);
    }
    CEdit::OnTimer(id);
}

// --- dialog data exchange ------------------------------------------------------------------------

void DDX_AdvComboIndex(CDataExchange* dx, int id, int& index)
{
    HWND hwnd = dx->PrepareCtrl(id);
    // Only a control already attached to a CAdvComboBox is found, so the attaching must run
    // earlier in the exchange; otherwise `index` stays unchanged.
    auto* combo = dynamic_cast<CAdvComboBox*>(CWnd::FromHandlePermanent(hwnd));
    if (!combo)
        return;
    if (dx->m_bSaveAndValidate)
        index = combo->GetCurSel();
    else
        combo->SetCurSel(index);
}

void DDX_AdvComboText(CDataExchange* dx, int id, CString& text)
{
    HWND hwnd = dx->PrepareCtrl(id);
    auto* combo = dynamic_cast<CAdvComboBox*>(CWnd::FromHandlePermanent(hwnd));
    if (!combo)
        return;
    if (dx->m_bSaveAndValidate)
        combo->GetWindowText(text);
    else
        combo->SetWindowText(text);
}
