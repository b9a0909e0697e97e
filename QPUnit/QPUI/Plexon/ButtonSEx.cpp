/*
 * Turns a standard button into an owner-drawn one that can act as a push button, check box, menu
 * button or web link. PreSubclassWindow reads the original type and hands the window to m_dpObj,
 * which holds the drawn objects and answers which click area lies under the cursor. Mouse, focus
 * and enable messages keep the hover and check flags, and a change invalidates the button so that
 * DrawItem passes the current state to m_dpObj and displays it. OnClicked then picks one action in
 * a fixed order: check box, menu, link.
 */
#include "ButtonSEx.h"

#include "mfc/mmsystem.h"
#include "mfc/shellapi.h"

#include <cwctype>

#ifndef SND_RESOURCE
#define SND_RESOURCE 0x00040004u
#endif
#ifndef SND_FILENAME
#define SND_FILENAME 0x00020000u
#endif

namespace plexon {

IMPLEMENT_DYNAMIC(CButtonSEx, CButton)

BEGIN_MESSAGE_MAP(CButtonSEx, CButton)
    ON_WM_SETCURSOR()
    ON_WM_KILLFOCUS()
    ON_WM_MOUSEMOVE()
    ON_WM_SIZE()
    ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
    ON_WM_ACTIVATE()
    ON_WM_ENABLE()
    ON_WM_CANCELMODE()
    ON_WM_GETDLGCODE()
    ON_WM_CTLCOLOR_REFLECT()
    ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
    ON_MESSAGE(BM_SETCHECK, OnSetCheck)
    ON_MESSAGE(BM_GETCHECK, OnGetCheck)
END_MESSAGE_MAP()

CButtonSEx::CButtonSEx() = default;

CButtonSEx::~CButtonSEx()
{
    if (m_hCursor)
        ::DestroyCursor(m_hCursor);
    if (m_menuPopup.GetSafeHmenu())
        m_menuPopup.DestroyMenu();
}

void CButtonSEx::PreSubclassWindow()
{
    const DWORD style = GetStyle();
    // The type is read before ModifyStyle overwrites it. BS_OWNERDRAW is 0xB and contains the bit
    // 0x2 itself, so a test made afterwards would take every button for a check box.
    if (style & 0x2)
        m_bIsCheckBox = TRUE;
    if ((style & 0xF) == BS_DEFPUSHBUTTON)
        m_bIsDefault = TRUE;
    ModifyStyle(0xF, BS_OWNERDRAW, SWP_FRAMECHANGED);
    CButton::PreSubclassWindow();
    CRect client;
    GetClientRect(&client);
    m_dpObj.InitInfo(nullptr, GetSafeHwnd(), client);
}

void CButtonSEx::OnSize(UINT type, int cx, int cy)
{
    CButton::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    m_dpObj.ReSize(nullptr, GetSafeHwnd(), client);
}

void CButtonSEx::CreateTooltip()
{
    // Called for each message, so the tooltip window is made once, on first need. It starts
    // inactive and is switched on when a text is set.
    if (m_ToolTip.GetSafeHwnd())
        return;
    m_ToolTip.Create(this);
    m_ToolTip.SendMessage(TTM_SETMAXTIPWIDTH, 0, 400);
    m_ToolTip.Activate(FALSE);
}

BOOL CButtonSEx::PreTranslateMessage(MSG* msg)
{
    CreateTooltip();
    m_ToolTip.RelayEvent(msg);
    // A double click acts as a second click.
    if (msg->message == WM_LBUTTONDBLCLK)
        msg->message = WM_LBUTTONDOWN;
    return CButton::PreTranslateMessage(msg);
}

LRESULT CButtonSEx::OnSetStyle(WPARAM wParam, LPARAM lParam)
{
    const UINT type = UINT(wParam & 0xF);
    // The dialog manager sends BM_SETSTYLE as the default button changes. The wish is kept in
    // m_bIsDefault, because the window's own type must stay owner-drawn.
    if (type == BS_DEFPUSHBUTTON || type == BS_PUSHBUTTON)
        m_bIsDefault = type == BS_DEFPUSHBUTTON;
    // Clearing 0x4 before adding BS_OWNERDRAW (0xB) makes the type come out as exactly 0xB; type 5
    // would otherwise give 0xF. Passing the type on unchanged would end the calls to DrawItem.
    return DefWindowProc(BM_SETSTYLE, (wParam & ~WPARAM(0x4)) | BS_OWNERDRAW, lParam);
}

UINT CButtonSEx::OnGetDlgCode()
{
    UINT code = UINT(Default());
    // The owner-drawn type hides whether this is the default button, so the dialog manager is told
    // from m_bIsDefault; Enter depends on this answer.
    code |= m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
    return code;
}

LRESULT CButtonSEx::OnSetCheck(WPARAM wParam, LPARAM)
{
    if (m_bIsCheckBox) {
        // There is no third state: indeterminate counts as checked. Buttons that are not check
        // boxes ignore the message.
        m_nCheck = (wParam == BST_CHECKED || wParam == BST_INDETERMINATE) ? 1 : 0;
        Invalidate();
    }
    return 0;
}

LRESULT CButtonSEx::OnGetCheck(WPARAM, LPARAM)
{
    return m_nCheck;
}

HBRUSH CButtonSEx::CtlColor(CDC*, UINT)
{
    // A hollow brush keeps the system from filling the background behind the drawn objects.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

// Every way out of hovering ends here: the pointer leaving, lost focus, a cancelled mode,
// deactivation and disabling. Several can follow one another, and only the first repaints.
void CButtonSEx::CancelHover()
{
    if (!m_bIsHovering)
        return;
    m_bIsHovering = FALSE;
    Invalidate();
}

void CButtonSEx::PlayOne(const Sound& sound)
{
    if (sound.name)
        ::PlaySoundW(sound.name, sound.module, sound.flags);
}

void CButtonSEx::OnMouseMove(UINT flags, CPoint point)
{
    CButton::OnMouseMove(flags, point);
    CPoint screen = point;
    ClientToScreen(&screen);
    // While the button is held down it has the mouse capture and gets moves from outside its own
    // area, so the window under the pointer is looked up instead of taken for granted.
    const HWND under = ::WindowFromPoint(screen);
    // GetActiveWindow sees only this thread's windows and gives null while another program is in
    // front; m_bAlwaysTrack allows hovering even then.
    const BOOL active = m_bAlwaysTrack || ::GetActiveWindow() != nullptr;
    if (under == GetSafeHwnd() && active) {
        // The sound and the request for WM_MOUSELEAVE belong to the entry of the pointer, not to
        // each move. The request is used up by one leave, so the next entry makes a new one.
        if (!m_bIsHovering) {
            m_bIsHovering = TRUE;
            PlayOne(m_sounds[0]);
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), HOVER_DEFAULT};
            ::TrackMouseEvent(&track);
        }
        m_dpObj.OnMouseMove(flags, point);
    } else {
        CancelHover();
    }
}

LRESULT CButtonSEx::OnMouseLeave(WPARAM wParam, LPARAM lParam)
{
    m_dpObj.OnMouseLeave(UINT(wParam), lParam);
    CancelHover();
    return 0;
}

void CButtonSEx::OnKillFocus(CWnd* newWnd)
{
    CButton::OnKillFocus(newWnd);
    CancelHover();
}

void CButtonSEx::OnCancelMode()
{
    CButton::OnCancelMode();
    CancelHover();
}

void CButtonSEx::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CButton::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE)
        CancelHover();
}

void CButtonSEx::OnEnable(BOOL enable)
{
    m_dpObj.SetState(100, !enable, 100);
    CButton::OnEnable(enable);
    if (!enable) {
        CWnd* parent = GetParent();
        if (parent) {
            CWnd* next = parent->GetNextDlgTabItem(this);
            // The search can come back to this button when the parent has no other tab stop; the
            // parent itself then takes the focus.
            if (next && next != this)
                next->SetFocus();
            else
                parent->SetFocus();
        }
        CancelHover();
    }
}

void CButtonSEx::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    // A check box looks pressed while it is checked, a menu button while its menu is open; either
    // does while held down.
    BOOL pressed;
    if (m_bIsCheckBox)
        pressed = (dis->itemState & ODS_SELECTED) || m_nCheck == 1;
    else
        pressed = (dis->itemState & ODS_SELECTED) || (m_menuPopup.GetSafeHmenu() && m_bMenuDisplayed);
    dc->SetBkMode(TRANSPARENT);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    // State and press position go in before Display, which draws from them.
    m_dpObj.SetState(dis->itemState & ODS_FOCUS, dis->itemState & ODS_DISABLED, m_bIsCheckBox);
    m_dpObj.OnClicked(cursor, pressed);
    CRect item = dis->rcItem;
    m_dpObj.Display(dc, &item, nullptr);
}

// The result decides whether the parent also gets BN_CLICKED: FALSE lets it through, TRUE keeps it
// here.
BOOL CButtonSEx::OnClicked()
{
    SetFocus();
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    const CRect click = m_dpObj.GetClickRect(cursor);
    PlayOne(m_sounds[1]);
    if (m_bIsCheckBox) {
        m_nCheck = !m_nCheck;
        Invalidate();
        return FALSE;
    }
    // An area with a left edge above 0 opens the menu under that area, and -1 opens it under the
    // whole button. With the window at x = 200 and an area starting at 60, the menu appears at
    // 260. A left edge of 0 opens none.
    if (m_menuPopup.GetSafeHmenu() && (click.left > 0 || click.left == -1)) {
        CRect rc;
        GetWindowRect(&rc);
        if (click.left > 0)
            rc.left += click.left;
        // Set before tracking, whose own message loop repaints the button, so it stays pressed for
        // as long as the menu is open.
        m_bMenuDisplayed = TRUE;
        Invalidate();
        CMenu* sub = m_menuPopup.GetSubMenu(0);
        if (sub) {
            // Sent, not posted, so the receiver can still change the menu before it appears. The
            // WPARAM is a CMenu pointer, not a menu handle.
            if (m_hMenuCallback)
                ::SendMessageW(m_hMenuCallback, m_nMenuCallbackMsg, reinterpret_cast<WPARAM>(sub), m_lMenuCallback);
            // TPM_RETURNCMD makes the call wait and return the chosen command, or 0 when the menu
            // is dismissed; only a real choice is posted to the owner.
            const UINT command = UINT(sub->TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, rc.left,
                                                          rc.bottom, this));
            m_bMenuDisplayed = FALSE;
            Invalidate();
            if (command && m_hParentWndMenu)
                ::PostMessageW(m_hParentWndMenu, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        } else {
            m_bMenuDisplayed = FALSE;
        }
        // A click on a separate menu area is used up here, while one on a button that is all menu
        // still reaches the parent.
        return click.left > 0;
    }
    if (m_szURL[0]) {
        // Only web addresses leave the program, through the desktop's opener.
        const std::wstring url(m_szURL);
        std::wstring scheme;
        // Lower case lets a scheme written "HTTP" pass. Without a colon the whole text is taken as
        // the scheme, and the test for "://" then refuses it.
        for (wchar_t c : url.substr(0, url.find(L':')))
            scheme += wchar_t(std::towlower(c));
        if (url.find(L"://") != std::wstring::npos && (scheme == L"http" || scheme == L"https")) {
            SHELLEXECUTEINFOW info;
            info.fMask = SEE_MASK_FLAG_NO_UI;
            info.hwnd = GetSafeHwnd();
            info.lpVerb = L"open";
            info.lpFile = m_szURL;
            info.nShow = SW_SHOWMAXIMIZED;
            ::ShellExecuteExW(&info);
        }
    }
    return FALSE;
}

BOOL CButtonSEx::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_hCursor) {
        CPoint cursor;
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        bool show = m_byCursorMode == eCursorEverywhere;
        // Goes through the click areas under the cursor until one lies on the wanted side of
        // m_nCursorSplit or the rectangle of four -1 values ends the list. With a split of 60 and
        // eCursorRightOf, an area starting at 80 shows the cursor and one starting at 60 does not.
        for (int i = 0; !show && m_byCursorMode < eCursorEverywhere; ++i) {
            const CRect r = m_dpObj.GetClickRectEx(cursor, i);
            if (r == CRect(-1, -1, -1, -1))
                break;
            switch (m_byCursorMode) {
            case eCursorRightOf: show = r.left > m_nCursorSplit; break;
            case eCursorLeftOf: show = r.left < m_nCursorSplit; break;
            case eCursorBelow: show = r.top > m_nCursorSplit; break;
            case eCursorAbove: show = r.top < m_nCursorSplit; break;
            }
        }
        if (show) {
            ::SetCursor(m_hCursor);
            return TRUE;
        }
    }
    return CButton::OnSetCursor(wnd, hitTest, message);
}

void CButtonSEx::DeleteAllObj()
{
    m_dpObj.DeleteAllBackObj();
    m_dpObj.DeleteAllTextObj();
    m_dpObj.DeleteAllBmpObj();
    m_dpObj.DeleteAllIconObj();
    m_dpObj.DeleteAllShapeObj();
}

DWORD CButtonSEx::SetCheck(int check, BOOL repaint)
{
    if (m_bIsCheckBox) {
        m_nCheck = check != 0;
        if (repaint && GetSafeHwnd())
            Invalidate();
    }
    return 0;
}

DWORD CButtonSEx::SetAlwaysTrack(BOOL on)
{
    m_bAlwaysTrack = on;
    return 0;
}

DWORD CButtonSEx::SetBtnCursor(int cursorId, CRect area, BOOL repaint)
{
    if (m_hCursor)
        ::DestroyCursor(m_hCursor);
    m_hCursor = nullptr;
    HINSTANCE module = cursorId ? AfxFindResourceHandle(MAKEINTRESOURCEW(cursorId), RT_GROUP_CURSOR) : nullptr;
    if (module)
        m_hCursor = static_cast<HCURSOR>(::LoadImageW(module, MAKEINTRESOURCEW(cursorId), IMAGE_CURSOR, 0, 0,
                                                      LR_DEFAULTSIZE));
    if (!m_hCursor)
        m_hCursor = ::LoadCursorW(nullptr, IDC_HAND);
    // The rectangle is a code, not an area. A right of 0 or more splits at left, and its sign
    // picks the side: left 60 with right 1 means areas right of 60, with right 0 those left of it.
    // A negative right uses top and bottom in the same way, and both negative mean everywhere.
    if (area.right >= 0) {
        m_nCursorSplit = area.left;
        m_byCursorMode = area.right > 0 ? eCursorRightOf : eCursorLeftOf;
    } else if (area.bottom >= 0) {
        m_nCursorSplit = area.top;
        m_byCursorMode = area.bottom > 0 ? eCursorBelow : eCursorAbove;
    } else {
        m_byCursorMode = eCursorEverywhere;
    }
    if (repaint && GetSafeHwnd())
        Invalidate();
    return m_hCursor ? 0 : 1;
}

void CButtonSEx::SetTooltipText(LPCWSTR text, BOOL activate)
{
    // The tooltip needs the button's window, so a text given before the window exists is dropped.
    if (!text || !*text || !GetSafeHwnd())
        return;
    CreateTooltip();
    m_ToolTip.AddTool(this, text);
    m_ToolTip.Activate(activate);
}

void CButtonSEx::SetTooltipText(int stringId, BOOL activate)
{
    const UINT id = UINT(stringId);
    // String resources are stored in blocks of 16 numbered from 1, and the block is what has to be
    // found: id 100 lies in block 100 / 16 + 1 = 7.
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING);
    wchar_t text[512] = {};
    if (module && ::LoadStringW(module, id, text, 512) > 0)
        SetTooltipText(text, activate);
}

void CButtonSEx::ActivateTooltip(BOOL activate)
{
    if (m_ToolTip.GetToolCount() > 0)
        m_ToolTip.Activate(activate);
}

DWORD CButtonSEx::SetURL(LPCWSTR url)
{
    wmemset(m_szURL, 0, kUrlChars);
    // Copies at most kUrlChars - 1 characters into the cleared buffer, so the final null stays and
    // a longer address is cut. A null pointer just clears the link.
    if (url)
        wcsncpy(m_szURL, url, kUrlChars - 1);
    return 0;
}

DWORD CButtonSEx::SetMenu(UINT menuId, HWND owner, BOOL, UINT toolbarId, CSize, COLORREF, BOOL repaint)
{
    // The old menu goes first, so a failed call leaves the button without a menu; a menuId of 0 is
    // the way to remove one.
    if (m_menuPopup.GetSafeHmenu()) {
        m_menuPopup.DestroyMenu();
        m_hParentWndMenu = nullptr;
        m_bMenuDisplayed = FALSE;
    }
    if (menuId) {
        HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(menuId), RT_MENU);
        HMENU menu = module ? ::LoadMenuW(module, MAKEINTRESOURCEW(menuId)) : nullptr;
        if (!menu)
            return 1;
        m_menuPopup.Attach(menu);
        // The flat menus carry no toolbar pictures: a menu that asks for them is refused.
        if (toolbarId) {
            m_menuPopup.DestroyMenu();
            return 1;
        }
        m_hParentWndMenu = owner;
    }
    if (repaint && GetSafeHwnd())
        Invalidate();
    return 0;
}

DWORD CButtonSEx::SetMenuCallback(HWND wnd, UINT message, LPARAM lParam)
{
    m_hMenuCallback = wnd;
    m_nMenuCallbackMsg = message;
    m_lMenuCallback = lParam;
    return 0;
}

DWORD CButtonSEx::SetSound(LPCWSTR sound, HINSTANCE module, BOOL playOnClick, BOOL async)
{
    // Slot 0 is played when the pointer enters, slot 1 on a click. A null sound silences the slot.
    Sound& s = m_sounds[playOnClick ? 1 : 0];
    s = Sound{};
    if (!sound)
        return 0;
    if (module) {
        // A resource name is kept as the caller's pointer and must stay valid as long as the
        // button may play it; a file name is copied into the slot.
        s.name = sound;
        s.module = module;
        s.flags = SND_RESOURCE;
    } else {
        wcsncpy(s.file, sound, kUrlChars - 1);
        s.name = s.file;
        s.flags = SND_FILENAME;
    }
    // SND_NODEFAULT keeps the button silent, without the system's default sound, when the sound
    // cannot be found.
    s.flags |= SND_NODEFAULT | SND_NOWAIT;
    if (async)
        s.flags |= SND_ASYNC;
    return 0;
}

} // namespace plexon
