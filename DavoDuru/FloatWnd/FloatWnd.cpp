/*
 * Shows a phone number in a small topmost popup, with a detached tool strip above it, and lets the
 * user dial, text, copy or save the number and change identity, answering phone or outgoing
 * number. A placement takes a screen point, picks the quadrant with room, moves the window and
 * rebuilds its region; a changed region posts WM_SIZE, which lays the controls out again. Pinned,
 * expanded and menu-open states share one flag word that placement, fading, layout and painting
 * read. Account changes go out with the window handle as a cookie, and OnRouterMsg later matches
 * that cookie to tell this window's results from those of others. The menus stay in members after
 * they are shown, because a chosen command id is looked up in them.
 */
#include "FloatWnd.h"

#include "EditEx.h"
#include "LinkManHost.h"
#include "MenuEx.h"
#include "PhoneMenus.h"
#include "PhoneText.h"
#include "ServiceMAgent.h"
#include "ServiceWrappers.h"
#include "ShellHooks.h"
#include "SkinResourceManager.h"
#include "VLServiceLayer.h"

#include "mfc/clipboard.h"
#include "mfc/memdc.h"
#include "mfc/ole.h"
#include "win/codepage.h"

#include <cwchar>

namespace shell {

namespace {

// Router messages the window posts to the main window.
constexpr INT kRouterOpenSettings = 210;
constexpr INT kRouterSeatMenuCommand = 211;
constexpr INT kRouterSeatMenuButton = 212;
// Page numbers, sent as nParam of kRouterOpenSettings. The second is used once a seat phone has
// been deleted and the service layer's m_bSmsReceiverRemoved is set.
constexpr INT kSettingsPageGeneral = 1;
constexpr INT kSettingsPageSms = 9;

// Bitmaps of the window and its strip.
constexpr UINT IDB_FW_DIAL = 140;
constexpr UINT IDB_FW_IDENTITY = 142;
// The position matters: CFloatToolWindow::OnCreate indexes this array with 0 main, 1 settings, 2
// copy, 3 add, 4 pin and 5 close.
constexpr UINT IDB_FT_BUTTONS[] = {151, 152, 153, 154, 155, 156};
constexpr UINT IDB_FW_MARK_PERSONAL = 306;
constexpr UINT IDB_FW_MARK_ORG = 307;
constexpr UINT IDB_FW_SMS = 308;
constexpr UINT IDP_FW_LABEL_TEXT = 387;
constexpr UINT IDP_FW_TIP_PHONE = 388;
constexpr UINT IDP_FW_TIP_LINE = 389;
constexpr UINT IDP_FW_LABEL_FRAME = 390;
constexpr UINT IDC_FW_PIN_CURSOR = 209;

constexpr wchar_t kIdentityFailed[] = L"身份切换失败！";
constexpr wchar_t kOffline[] = L"客户端已掉线，请上线后再次尝试！";
constexpr wchar_t kLineInUse[] = L"通话中，请通话结束后再次尝试！";
constexpr wchar_t kOutPhoneFailed[] = L"切换去电号码失败！";
constexpr wchar_t kSmsRecvFailed[] = L"切换短信接收手机失败！";

// Hands the pointer out as it stands, null included, so OnSMSRecvCheck and OnSwitchOutPhone test
// it before calling through it.
IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

// Window handles carry no more than 32 significant bits, even in a 64-bit process, so the cast
// loses nothing. IsOwnCookie narrows the returned value in the same way before comparing.
UINT Cookie(HWND hwnd)
{
    return UINT(reinterpret_cast<uintptr_t>(hwnd));
}

// A menu that was never built or whose window is already gone is skipped. Posting keeps the caller
// from waiting for the menu to handle the message.
void PostToMenu(CSetPhoneMenu* menu, LPARAM enable)
{
    if (!menu || !::IsWindow(menu->GetSafeHwnd()))
        return;
    menu->PostMessage(WM_MENUEX_ENABLE, 0, enable);
    if (menu->IsWindowVisible())
        menu->PostMessage(WM_MENUEX_ENABLE, 0, enable);
}

// The payload travels as a bare pointer and its ownership stays with the sender; the callers here
// pass the menu that m_pSeatMenu holds.
void PostRouter(INT type, INT param, LONG_PTR value, LONG_PTR extra = 0, void* payload = nullptr)
{
    tagRouterMessage msg;
    msg.nType = type;
    msg.nParam = param;
    msg.lValue = value;
    msg.lExtra = extra;
    msg.pPayload = payload;
    PostRouterMessage(msg);
}

IFloatDesktop& DefaultDesktop()
{
    // Made on the first call and not deleted, so it remains usable while other static objects are
    // being destroyed at process exit.
    static IFloatDesktop* desktop = new IFloatDesktop;
    return *desktop;
}

} // namespace

// ---- the desktop --------------------------------------------------------------------------------

CRect IFloatDesktop::WorkAreaAt(POINT pt)
{
    MONITORINFO info {};
    // GetMonitorInfo fails unless cbSize is filled in first.
    info.cbSize = sizeof info;
    if (GetMonitorInfo(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &info))
        return CRect(info.rcWork);
    // The fallback is the primary screen's full size, which, unlike a work area, includes the
    // taskbar.
    return CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

POINT IFloatDesktop::CursorPos()
{
    POINT pt {};
    ::GetCursorPos(&pt);
    return pt;
}

void IFloatDesktop::CopyText(const std::wstring& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // The extra character is the terminator that CF_UNICODETEXT requires: an 11-character number
    // takes (11 + 1) * 2 = 24 bytes.
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(block)) {
            std::memcpy(p, text.c_str(), bytes);
            // The block has to be unlocked before it goes to the clipboard. Once SetClipboardData
            // accepts it the system owns it, which is why it is not freed here.
            GlobalUnlock(block);
            SetClipboardData(CF_UNICODETEXT, block);
        }
    }
    CloseClipboard();
}

void IFloatDesktop::OpenAddContact(const std::wstring& number)
{
    OpenAddContactWithNumber(number);
}

void IFloatDesktop::OpenConversation(const std::wstring& number)
{
    OpenConversationWithNumber(number);
}

int IFloatDesktop::MessageBox(const std::wstring& text, UINT type)
{
    return Shell().prompts->MessageBox(text, type);
}

void IFloatDesktop::ShowMainWindow()
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd())
        return;
    // Sent and not posted, so the restore has finished before the visibility test and the switch
    // to the foreground below.
    if (main->IsIconic())
        main->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    if (!main->IsWindowVisible())
        main->ShowWindow(SW_SHOW);
    main->SetForegroundWindow();
}

// ---- the tool strip -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFloatToolWindow, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CFloatToolWindow::CreateStrip()
{
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // The strip has no parent and starts hidden. Its size here is provisional: ShowToolStrip sets
    // position and size from GetToolStripRect each time it appears.
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, L"", WS_POPUP, 0, 0, 130, 21, nullptr, nullptr);
}

int CFloatToolWindow::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    struct Tool {
        CButtonBase* button;
        UINT id;
        int x, width;
        const wchar_t* tip;
    };
    // The buttons stand side by side without gaps: five of 26 fill 0 to 130 and the last, 28 wide,
    // ends at 158, the width GetToolStripRect returns. Changing a width here means changing that
    // rectangle too.
    const Tool tools[] = {
        {&m_btnMain, IDC_FT_MAIN, 0, 26, L"主界面"},
        {&m_btnSettings, IDC_FT_SETTINGS, 26, 26, L"软件设置"},
        {&m_btnCopy, IDC_FT_COPY, 52, 26, L"复制号码"},
        {&m_btnAdd, IDC_FT_ADD, 78, 26, L"添加联系人"},
        {&m_btnPin, IDC_FT_PIN, 104, 26, L"固定"},
        {&m_btnClose, IDC_FT_CLOSE, 130, 28, L"关闭"},
    };
    for (size_t i = 0; i < std::size(tools); ++i) {
        const Tool& t = tools[i];
        t.button->Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(t.x, 1, t.x + t.width, 20), this, t.id);
        t.button->EnableToolTipEx(TRUE);
        t.button->SetToolTipText(t.tip);
        t.button->EnableDrawText(FALSE);
    }
    // The pin button is missing from this list because it is a manual-mode button whose image is
    // set with a further argument, below.
    for (CButtonEx* b : {&m_btnMain, &m_btnSettings, &m_btnCopy, &m_btnAdd, &m_btnClose}) {
        // Turns the button into its place in IDB_FT_BUTTONS: copy gives 2 and so bitmap 153, while
        // add, the one left over, falls through to 3 and bitmap 154.
        const UINT index = UINT(b == &m_btnClose ? 5 : b == &m_btnMain ? 0 : b == &m_btnSettings ? 1 : b == &m_btnCopy ? 2 : 3);
        b->EnableDrawStretchBkgnd(FALSE);
        b->SetBkgndImage(IDB_FT_BUTTONS[index], 3, 1);
    }
    m_btnPin.SetBkgndImage(IDB_FT_BUTTONS[4], 2, 3, 1);
    return 0;
}

// Changes just the button's look and tip; the state itself is kFlagPinned in the owner, so whoever
// changes the flag has to call this as well. The tip names what the next click will do, hence
// "unpin" while pinned.
void CFloatToolWindow::SetPinned(bool pinned)
{
    m_btnPin.SetMaunalMode(pinned ? eManualMode1 : eManualMode0);
    m_btnPin.SetToolTipText(pinned ? L"解除固定" : L"固定");
}

// Swallows Escape and Ctrl+Break on both press and release, so that neither reaches the button or
// window that has the focus.
BOOL CFloatToolWindow::PreTranslateMessage(MSG* msg)
{
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// Carries the strip's buttons over to the owner. The pin command also arrives without a click:
// CFloatWnd::OnWindowPosChanged posts it when the user drags the window.
BOOL CFloatToolWindow::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_FT_MAIN: m_pOwner->OnShowMain(); return TRUE;
    case IDC_FT_SETTINGS: m_pOwner->OnOpenSettings(); return TRUE;
    case IDC_FT_COPY: m_pOwner->CopyNumberToClipboard(); return TRUE;
    case IDC_FT_ADD: m_pOwner->OnAddContact(); return TRUE;
    case IDC_FT_PIN: m_pOwner->TogglePin(); return TRUE;
    case IDC_FT_CLOSE:
        // CloseFloat returns at once if the owner has no window, so the strip hides itself and
        // resets its pin button here and does not rely on the owner having done it.
        m_pOwner->CloseFloat();
        ShowWindow(SW_HIDE);
        SetPinned(false);
        return TRUE;
    default: return CWnd::OnCommand(wParam, lParam);
    }
}

// Reports the background as erased because OnPaint fills the whole client area; erasing first
// would only add flicker.
BOOL CFloatToolWindow::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CFloatToolWindow::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    mem.FillSolidRect(&client, kBackground);
}

void CFloatToolWindow::OnMouseMove(UINT flags, CPoint point)
{
    SetFocus();
    CWnd::OnMouseMove(flags, point);
}

// ---- the floating window ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFloatWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_SETCURSOR()
    ON_WM_WINDOWPOSCHANGED()
    ON_MESSAGE(WM_MENUEX_NOTIFY, OnMenuNotify)
    ON_MESSAGE(WM_LGSTATIC_MOUSEACTION, OnStaticMouseAction)
    ON_MESSAGE(WM_MENUEX_ITEMBUTTON, OnPhoneMenuButton)
    ON_MESSAGE(WM_MENUEX_SMSCHECK, OnPhoneMenuSmsRecv)
END_MESSAGE_MAP()

CFloatWnd* TheFloatWnd()
{
    // One object serves the whole process. DestroyFloat ends its windows but leaves the object, so
    // pointers handed out earlier still point to it.
    static CFloatWnd* window = new CFloatWnd;
    return window;
}

CFloatWnd::CFloatWnd() : m_ToolWnd(this)
{
    m_nObserverKind = eObserver_FloatWnd;
    // A real region has to exist from the start: UpdateShape compares against it with EqualRgn and
    // copies into it with CombineRgn, which needs an existing destination.
    m_hShape = ::CreateRectRgn(0, 0, 1, 1);
}

CFloatWnd::~CFloatWnd()
{
    // The window has to go while the object is still whole, and the stored region is deleted after
    // it because painting and hover tests use that region.
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_hShape)
        ::DeleteObject(m_hShape);
}

IFloatDesktop& CFloatWnd::Desktop()
{
    // A desktop set in m_pDesktop replaces the default one for cursor, clipboard, work area,
    // message boxes and the windows opened from here.
    return m_pDesktop ? *m_pDesktop : DefaultDesktop();
}

int CFloatWnd::Box(const std::wstring& text, UINT type)
{
    return Desktop().MessageBox(text, type);
}

// A second call is harmless while the window exists. OnCreate runs inside CreateEx, so the
// controls and the tool strip are there when this returns. The layered style is what allows a
// window to be faded, and WS_CLIPCHILDREN keeps painting off the child controls.
void CFloatWnd::CreateFloatWindow()
{
    if (GetSafeHwnd())
        return;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    CreateEx(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, kWidth, kCollapsedHeight,
        nullptr, nullptr);
}

// Takes down the dependents before the window itself: tip, strip, then the menus. The observer is
// unregistered before the window is destroyed, so a router message cannot arrive for a window that
// is gone.
void CFloatWnd::DestroyFloat()
{
    if (::IsWindow(m_PhoneTip.GetSafeHwnd()))
        m_PhoneTip.DestroyWindow();
    if (m_ToolWnd.GetSafeHwnd())
        m_ToolWnd.DestroyWindow();
    m_pIdentityMenu.reset();
    m_pSeatMenu.reset();
    m_pOutMenu.reset();
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    if (GetSafeHwnd())
        DestroyWindow();
}

int CFloatWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The controls come before the registration, because a router message may refresh or lay them
    // out as soon as the window is an observer.
    CreateControls();
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    return 0;
}

void CFloatWnd::CreateControls()
{
    LOGFONTW lf {};
    // A positive height asks for a character cell of 12 pixels, unlike the number edit's font
    // below, whose height is in tenths of a point.
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    wcscpy(lf.lfFaceName, L"宋体");
    m_fontIdentity.CreateFontIndirect(&lf);
    // Without an application object the handle stays null, and OnSetCursor then falls back to the
    // arrow even while the window is pinned.
    m_hPinCursor = AfxGetApp() ? AfxGetApp()->LoadCursor(IDC_FW_PIN_CURSOR) : nullptr;
    m_hArrow = ::LoadCursor(nullptr, IDC_ARROW);

    // A placeholder rectangle; LayoutControls gives these controls their real places. The edit is
    // created at its final place already: 42 to 149 is the width of 107 and 6 to 28 the height of
    // 22 used there.
    const CRect none(0, 0, 1, 1);
    // Both marks are created hidden, and LayoutControls shows the one that fits the current
    // identity.
    m_btnMarkPersonal.Create(L"", WS_CHILD | BS_PUSHBUTTON, none, this, IDC_FW_MARK_PERSONAL);
    m_btnMarkPersonal.SetBkgndImage(IDB_FW_MARK_PERSONAL, 2, 3, 1);
    m_btnMarkOrg.Create(L"", WS_CHILD | BS_PUSHBUTTON, none, this, IDC_FW_MARK_ORG);
    m_btnMarkOrg.SetBkgndImage(IDB_FW_MARK_ORG, 2, 3, 1);
    for (CManualModeButton* mark : {&m_btnMarkPersonal, &m_btnMarkOrg}) {
        mark->EnableToolTipEx(TRUE);
        mark->SetToolTipText(L"身份标识");
        mark->EnableDrawText(FALSE);
    }
    m_pNumberEdit = std::make_unique<CEditEx>();
    m_pNumberEdit->Create(WS_CHILD | WS_VISIBLE | ES_CENTER | ES_AUTOHSCROLL, CRect(42, 6, 149, 28), this, IDC_FW_NUMBER);
    // 10-point bold Arial (the edit takes the height in tenths of a point).
    LOGFONTW number {};
    number.lfHeight = 100;
    number.lfWeight = FW_BOLD;
    wcscpy(number.lfFaceName, L"Arial");
    m_pNumberEdit->SetEditFont(&number);
    m_btnDial.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, IDC_FW_DIAL);
    m_btnDial.SetBkgndImage(IDB_FW_DIAL, 3, 1);
    m_btnDial.SetToolTipText(L"拨打");
    m_btnSms.Create(L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, IDC_FW_SMS);
    m_btnSms.SetBkgndImage(IDB_FW_SMS, 4, 1);
    m_btnSms.SetToolTipText(L"发短信");
    // Disabled at first because the edit is empty; UpdateSmsButton decides again whenever the
    // number changes.
    m_btnSms.EnableWindow(FALSE);
    for (CButtonEx* b : {&m_btnDial, &m_btnSms}) {
        b->EnableDrawText(FALSE);
        b->EnableDrawStretchBkgnd(FALSE);
    }
    m_btnIdentity.Create(L"我的身份", WS_CHILD | BS_PUSHBUTTON, none, this, IDC_FW_IDENTITY);
    m_btnIdentity.SetBkgndImage(IDB_FW_IDENTITY, 3, 1);
    m_btnIdentity.EnableDrawStretchBkgnd(FALSE);
    m_btnIdentity.EnableDrawText(FALSE);
    m_btnIdentity.EnableToolTipEx(TRUE);
    m_btnIdentity.EnableTranspanrentBkgnd(TRUE);

    // Holds the label by reference, so the loop below sets up the members themselves and not
    // copies of them.
    struct Label {
        CLGStatic& label;
        UINT id;
        UINT tip;
        const wchar_t* text;
    };
    for (const Label& l : {Label {m_lblAnswerPhone, IDC_FW_ANSWER_PHONE, IDP_FW_TIP_PHONE, L"接听话机"},
             Label {m_lblOutPhone, IDC_FW_OUT_PHONE, IDP_FW_TIP_LINE, L"Velmor号码"}}) {
        // The labels are drawn by OnPaint and fed by PreTranslateMessage instead of being windows
        // found by a dialog id, so the id has to be set explicitly. It is the value that OnCommand
        // and ShowPhoneTip compare.
        l.label.SetControlId(l.id);
        l.label.SetParentWnd(m_hWnd);
        l.label.SetBkgndImage(L"PNG", IDP_FW_LABEL_FRAME, 3, 1);
        l.label.SetTextBkgndImage(L"PNG", IDP_FW_LABEL_TEXT, 3, 1);
        l.label.SetTipBkgndImage(L"PNG", l.tip, 1, 0);
        LOGFONTW font {};
        font.lfHeight = 13;
        font.lfWeight = 400;
        wcscpy(font.lfFaceName, L"Tahoma");
        l.label.SetOwnerFont(font);
        l.label.ModifyTextDisplyMode(0, DT_CENTER);
        l.label.SetCtrlText(l.text);
    }
    m_PhoneTip.Create(this);
    m_ToolWnd.CreateStrip();
}

// ---- placement and shape ------------------------------------------------------------------------

int CFloatWnd::ComputeQuadrant(int x, int y)
{
    // The screen that holds the point now: a second monitor or a changed taskbar counts.
    const CRect work = Desktop().WorkAreaAt(POINT {x, y});
    // The comparison is strict, so touching the edge counts as no room: with a work area ending at
    // 1920, x = 1920 - kWidth already selects a left quadrant. Only right and below are tested;
    // left and above are the fallbacks.
    const bool roomRight = x + kWidth < work.right;
    const bool roomBelow = y + WindowHeight() < work.bottom;
    if (roomBelow)
        return roomRight ? kBelowRight : kBelowLeft;
    return roomRight ? kAboveRight : kAboveLeft;
}

void CFloatWnd::PlaceAtPoint(int x, int y)
{
    // A pinned window stays where the user put it, even when a new number is to be shown.
    if (IsPinned() || !GetSafeHwnd())
        return;
    // The strip belongs to the old place, so it goes before the window moves; the next hover
    // brings it back.
    HideToolStrip();
    m_ptAnchor = CPoint(x, y);
    m_nQuadrant = ComputeQuadrant(x, y);
    const int h = WindowHeight();
    CRect r;
    switch (m_nQuadrant) {
    // The 15 pixels keep the window clear of the point vertically. The left quadrants reach 20
    // pixels past the point: for x = 1000 and y = 300 the window spans 774 to 1020 and starts at
    // 315.
    case kBelowLeft: r.SetRect(x - 226, y + 15, x + 20, y + 15 + h); break;
    case kBelowRight: r.SetRect(x, y + 15, x + kWidth, y + 15 + h); break;
    case kAboveLeft: r.SetRect(x - 226, y - h - 15, x + 20, y - 15); break;
    default: r.SetRect(x, y - h - 15, x + kWidth, y - 15); break;
    }
    MoveWindow(&r, TRUE);
    UpdateShape();
    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (m_bTopmostRefresh) {
        // Restarts the 100 ms delay, so several placements in quick succession lead to one topmost
        // refresh after the last of them.
        KillTimer(kTimerTopmost);
        SetTimer(kTimerTopmost, 100, nullptr);
    }
}

// Differs from PlaceAtPoint in two ways: the window touches the anchor without the 15-pixel gap,
// and a pinned window is moved too, since ToggleExpanded must be able to resize it.
void CFloatWnd::MoveToAnchor(int x, int y)
{
    if (!GetSafeHwnd())
        return;
    m_ptAnchor = CPoint(x, y);
    m_nQuadrant = ComputeQuadrant(x, y);
    const int h = WindowHeight();
    CRect r;
    switch (m_nQuadrant) {
    case kBelowLeft: r.SetRect(x - 226, y, x + 20, y + h); break;
    case kBelowRight: r.SetRect(x, y, x + kWidth, y + h); break;
    case kAboveLeft: r.SetRect(x - 226, y - h, x + 20, y); break;
    default: r.SetRect(x, y - h, x + kWidth, y); break;
    }
    MoveWindow(&r, TRUE);
    UpdateShape();
    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CFloatWnd::UpdateShape()
{
    // The collapsed shape is one rounded rectangle. Expanding adds a second one that starts at 38,
    // and their union becomes the outline, with rounded corners where the two parts meet.
    HRGN shape = ::CreateRoundRectRgn(0, 0, kWidth, kCollapsedHeight, 5, 5);
    if (m_uFlags & kFlagExpanded) {
        HRGN lower = ::CreateRoundRectRgn(0, 38, kWidth, kExpandedHeight, 5, 5);
        ::CombineRgn(shape, shape, lower, RGN_OR);
        ::DeleteObject(lower);
    }
    // With an unchanged shape the new region is dropped and neither SetWindowRgn nor a new layout
    // follows, so moving the window without folding it stays cheap.
    if (::EqualRgn(shape, m_hShape)) {
        ::DeleteObject(shape);
        return;
    }
    ::CombineRgn(m_hShape, shape, nullptr, RGN_COPY);
    // The window owns the region it is given; the stored copy stays ours.
    ::SetWindowRgn(m_hWnd, shape, TRUE);
    // Posted, so the layout runs after the caller has finished moving the window. The zero sizes
    // do no harm, because LayoutControls reads the client rectangle itself.
    PostMessage(WM_SIZE, 0, 0);
}

CRect CFloatWnd::GetToolStripRect()
{
    CRect window;
    GetWindowRect(&window);
    // The right quadrants shift the strip by 86 and the left ones align it with the window's left
    // edge. For a window at (500, 300) in a right quadrant the strip is (586, 277) to (744, 298),
    // 158 by 21 with a gap of 2 above the window.
    const int left = (m_nQuadrant == kBelowRight || m_nQuadrant == kAboveRight) ? window.left + 86 : window.left;
    return CRect(left, window.top - 23, left + 158, window.top - 2);
}

void CFloatWnd::HideToolStrip()
{
    if (!m_ToolWnd.GetSafeHwnd())
        return;
    m_ToolWnd.ShowWindow(SW_HIDE);
    // The empty rectangle is undone by ShowToolStrip, which sets both position and size.
    m_ToolWnd.MoveWindow(0, 0, 0, 0, FALSE);
}

void CFloatWnd::ShowToolStrip()
{
    if (!m_ToolWnd.GetSafeHwnd())
        return;
    // Worked out anew on each call, which is how the strip follows the window when
    // OnWindowPosChanged calls this during a move. SWP_NOACTIVATE leaves the activation with the
    // program the user is working in.
    const CRect r = GetToolStripRect();
    ::SetWindowPos(m_ToolWnd.GetSafeHwnd(), HWND_TOPMOST, r.left, r.top, r.Width(), r.Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// ---- layout and painting ------------------------------------------------------------------------

void CFloatWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    LayoutControls();
}

void CFloatWnd::LayoutControls()
{
    // The edit stands for all the controls here: without its window there is nothing to lay out
    // yet, or no longer.
    if (!m_pNumberEdit || !m_pNumberEdit->GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int L = client.left, T = client.top, R = client.right;
    // Identity 0 is the personal one and any other value is an organisation.
    const bool personal = CVLServiceMAgent::GetInstance()->GetIdentify() == 0;
    CManualModeButton& shown = personal ? m_btnMarkPersonal : m_btnMarkOrg;
    CManualModeButton& hidden = personal ? m_btnMarkOrg : m_btnMarkPersonal;
    shown.MoveWindow(L + 7, T + 6, 30, 24);
    shown.ShowWindow(SW_SHOW);
    hidden.ShowWindow(SW_HIDE);
    m_pNumberEdit->MoveWindow(L + 42, T + 6, 107, 22);
    m_btnDial.MoveWindow(L + 154, T + 4, 42, 28);
    m_btnSms.MoveWindow(L + 198, T + 4, 42, 28);
    // The frame OnPaint draws around mark, edit and dial button: the mark starts at 7, the dial
    // button ends at 154 + 42 = 196, and the SMS button at 198 stays outside.
    m_rcNumberFrame.SetRect(L + 5, T + 4, L + 196, T + 32);
    const bool expanded = (m_uFlags & kFlagExpanded) != 0;
    if (expanded) {
        // Set only while expanded, which is also the only state in which OnPaint draws with this
        // rectangle.
        m_rcIdentityName.SetRect(L + 5, T + 42, L + 205, T + 67);
        m_btnIdentity.MoveWindow(R - 36, T + 42, 31, 24);
        m_btnIdentity.ShowWindow(SW_SHOW);
        m_lblAnswerPhone.Move(CRect(L + 5, T + 72, L + 120, T + 98));
        m_lblOutPhone.Move(CRect(L + 120, T + 72, L + 235, T + 98));
    } else {
        m_btnIdentity.ShowWindow(SW_HIDE);
    }
    m_lblAnswerPhone.ShowCtrl(expanded ? SW_SHOW : SW_HIDE);
    m_lblOutPhone.ShowCtrl(expanded ? SW_SHOW : SW_HIDE);
    // No erase is requested, as OnPaint covers the whole client area.
    Invalidate(FALSE);
}

BOOL CFloatWnd::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CFloatWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    mem.FillSolidRect(&client, RGB(240, 248, 248));
    // The border is traced along m_hShape, the copy of the region the window was given, so it
    // follows the outline in both the collapsed and the expanded form.
    CBrush frame(RGB(113, 177, 213));
    ::FrameRgn(mem.GetSafeHdc(), m_hShape, static_cast<HBRUSH>(frame.GetSafeHandle()), 1, 1);
    {
        // Two nested rounded rectangles make the frame: a darker line with a light fill, then, one
        // pixel further in, a second one with its own border and fill colour.
        CPen pen(PS_SOLID, 1, RGB(160, 200, 248));
        CBrush brush(RGB(240, 248, 248));
        CPen* oldPen = mem.SelectObject(&pen);
        CBrush* oldBrush = mem.SelectObject(&brush);
        mem.RoundRect(&m_rcNumberFrame, CPoint(3, 3));
        CPen inner(PS_SOLID, 1, RGB(192, 232, 248));
        CBrush innerBrush(RGB(192, 232, 248));
        mem.SelectObject(&inner);
        mem.SelectObject(&innerBrush);
        CRect in = m_rcNumberFrame;
        in.DeflateRect(1, 1);
        mem.RoundRect(&in, CPoint(2, 2));
        // The original pen and brush go back before the local ones are destroyed, since a GDI
        // object must not be deleted while it is selected into a DC.
        mem.SelectObject(oldPen);
        mem.SelectObject(oldBrush);
    }
    // The identity name, the line under it and both labels exist only in the expanded form. The
    // labels have no painting of their own, so without the DrawCtrl calls they would stay
    // invisible.
    if (m_uFlags & kFlagExpanded) {
        CFont* oldFont = mem.SelectObject(&m_fontIdentity);
        mem.SetBkMode(TRANSPARENT);
        CRect name = m_rcIdentityName;
        mem.DrawText(m_strIdentityName.c_str(), -1, &name,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        mem.SelectObject(oldFont);
        CPen line(PS_SOLID, 1, RGB(216, 240, 248));
        CPen* oldPen = mem.SelectObject(&line);
        mem.MoveTo(client.left + 10, m_rcIdentityName.bottom);
        mem.LineTo(client.right - 10, m_rcIdentityName.bottom);
        mem.SelectObject(oldPen);
        m_lblAnswerPhone.DrawCtrl(&mem);
        m_lblOutPhone.DrawCtrl(&mem);
    }
}

// ---- number and texts ---------------------------------------------------------------------------

void CFloatWnd::SetNumber(const std::wstring& raw, const std::wstring& shown)
{
    // Kept apart from the edit, which shows the formatted text: OnAddContact hands on this raw
    // form and uses the edit's text when it is empty.
    m_strRawNumber = raw;
    if (m_pNumberEdit && m_pNumberEdit->GetSafeHwnd())
        m_pNumberEdit->SetWindowText(shown.c_str());
    UpdateSmsButton(shown);
}

std::wstring CFloatWnd::NumberText()
{
    if (!m_pNumberEdit || !m_pNumberEdit->GetSafeHwnd())
        return {};
    CString text;
    m_pNumberEdit->GetWindowText(text);
    return text.GetString();
}

bool CFloatWnd::IsSmsEnabled()
{
    return m_btnSms.GetSafeHwnd() && m_btnSms.IsWindowEnabled();
}

void CFloatWnd::UpdateSmsButton(const std::wstring& text)
{
    if (!m_btnSms.GetSafeHwnd())
        return;
    // Both conditions count: a text shorter than 11 characters leaves the button disabled without
    // the mobile check being made.
    m_btnSms.EnableWindow(text.size() >= 11 && IsMobilePhoneNumber(text));
}

void CFloatWnd::RefreshAll()
{
    RefreshIdentityName();
    RefreshAnswerPhoneText();
    RefreshDisplayPhoneText();
    // The layout is part of the refresh because a change between personal and organisation
    // identity swaps the two mark buttons.
    LayoutControls();
}

void CFloatWnd::RefreshIdentityName()
{
    m_strIdentityName = CVLServiceMAgent::GetInstance()->GetDisplayName();
    if (GetSafeHwnd())
        InvalidateRect(&m_rcIdentityName, FALSE);
}

void CFloatWnd::RefreshAnswerPhoneText()
{
    m_lblAnswerPhone.SetCtrlText(CVLServiceMAgent::GetInstance()->GetListenPhoneText().c_str());
}

void CFloatWnd::RefreshDisplayPhoneText()
{
    m_lblOutPhone.SetCtrlText(CVLServiceMAgent::GetInstance()->GetDisplayPhoneText().c_str());
}

// ---- fades and timers ---------------------------------------------------------------------------

void CFloatWnd::FadeIn()
{
    if (GetSafeHwnd())
        m_Fade.In(*this);
}

void CFloatWnd::FadeOut()
{
    // While kFlagMenu is set the window must not fade away beneath its open menu; OnMenuNotify
    // clears the flag again.
    if (GetSafeHwnd() && !(m_uFlags & kFlagMenu))
        m_Fade.Out(*this);
}

void CFloatWnd::HideNow()
{
    if (!GetSafeHwnd())
        return;
    // Skips the fade-out and its menu check, so the window goes even while a menu is open.
    m_Fade.Hide(*this);
    if (m_pNumberEdit)
        m_pNumberEdit->SetWindowText(L"");
}

void CFloatWnd::CloseFloat()
{
    if (!GetSafeHwnd())
        return;
    // All timers stop first, so that no pending fade, topmost or hover tick acts on the window
    // once it is hidden.
    for (UINT_PTR id : {kTimerFadeIn, kTimerFadeOut, kTimerTopmost, kTimerHover})
        KillTimer(id);
    m_bHovered = false;
    m_ToolWnd.ShowWindow(SW_HIDE);
    m_ToolWnd.SetPinned(false);
    // Overwrites the whole flag word, so a pin, the expanded form or an open menu does not carry
    // over to the next showing. The posted WM_SIZE then lays the controls out for the collapsed
    // form.
    m_uFlags = kFlagAlways;
    PostMessage(WM_SIZE, 0, 0);
    ShowWindow(SW_HIDE);
    if (m_pNumberEdit)
        m_pNumberEdit->SetWindowText(L"");
}

void CFloatWnd::OnTimer(UINT_PTR id)
{
    // The fade gets each timer first and answers true for a tick it has handled; the rest are
    // dealt with below.
    if (m_Fade.OnTimer(*this, id))
        return;
    switch (id) {
    case kTimerTopmost:
        // A one-shot: killing the timer first makes the refresh happen once per placement. It
        // changes neither size, position nor activation, and is skipped when the window is hidden
        // or already in the foreground.
        KillTimer(kTimerTopmost);
        if (IsWindowVisible() && ::GetForegroundWindow() != m_hWnd) {
            ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            if (m_ToolWnd.GetSafeHwnd())
                ::SetWindowPos(m_ToolWnd.GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        break;
    case kTimerHover: {
        const POINT cursor = Desktop().CursorPos();
        CPoint client = cursor;
        ScreenToClient(&client);
        CRect strip;
        if (m_ToolWnd.GetSafeHwnd())
            m_ToolWnd.GetWindowRect(&strip);
        // The visibility test is needed because CloseFloat hides the strip without emptying its
        // rectangle, so a hidden strip could still contain the cursor.
        const bool overStrip = m_ToolWnd.GetSafeHwnd() && m_ToolWnd.IsWindowVisible() && strip.PtInRect(cursor);
        if (::PtInRegion(m_hShape, client.x, client.y) || overStrip)
            break;
        // Reached when the cursor is over neither the shape nor the strip; otherwise the timer
        // keeps running and looks again 200 ms later. The strip disappears, the window stays, and
        // clearing m_bHovered lets the next mouse move start over.
        KillTimer(kTimerHover);
        m_bHovered = false;
        HideToolStrip();
        break;
    }
    default: CWnd::OnTimer(id); break;
    }
}

// ---- hover, drag and pin ------------------------------------------------------------------------

void CFloatWnd::OnMouseMove(UINT flags, CPoint point)
{
    // Acts on the first move after the cursor enters; later moves are ignored until the hover
    // timer has found the cursor outside and cleared the flag.
    if (!m_bHovered) {
        m_bHovered = true;
        KillTimer(kTimerHover);
        SetTimer(kTimerHover, 200, nullptr);
        FadeIn();
        ShowToolStrip();
    }
    CWnd::OnMouseMove(flags, point);
}

void CFloatWnd::OnLButtonDown(UINT flags, CPoint point)
{
    m_bDragging = true;
    // Passing the click off as one on a caption starts the system's move loop, which returns when
    // the drag ends. m_bDragging is therefore true for every position change made by the drag, and
    // OnWindowPosChanged relies on that.
    SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
    m_bDragging = false;
    CWnd::OnLButtonDown(flags, point);
}

void CFloatWnd::OnWindowPosChanged(WINDOWPOS* pos)
{
    CWnd::OnWindowPosChanged(pos);
    if (IsWindowVisible() && m_bHovered) {
        CRect window;
        GetWindowRect(&window);
        // While hovered, the anchor follows the window's own corner, so a later ToggleExpanded
        // starts from where the window now stands and not from the point it was first placed at.
        m_ptAnchor = window.TopLeft();
        ShowToolStrip();
        // Dragging pins the window. The command goes through the strip, so flag and button change
        // together in TogglePin, and once the flag is set the IsPinned test keeps later moves from
        // switching it back.
        if (m_bDragging && !IsPinned() && m_ToolWnd.GetSafeHwnd())
            m_ToolWnd.PostMessage(WM_COMMAND, IDC_FT_PIN, 0);
    }
}

BOOL CFloatWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(IsPinned() && m_hPinCursor ? m_hPinCursor : m_hArrow);
    // TRUE ends the handling, so the class cursor does not replace the one just set.
    return TRUE;
}

void CFloatWnd::TogglePin()
{
    // From here on PlaceAtPoint leaves a pinned window alone and OnDial does not fade it out.
    m_uFlags ^= kFlagPinned;
    m_ToolWnd.SetPinned(IsPinned());
}

void CFloatWnd::ToggleExpanded(UINT markId)
{
    // The flag has to change before MoveToAnchor, whose UpdateShape builds the region from it and
    // whose posted WM_SIZE shows or hides the lower part.
    m_uFlags ^= kFlagExpanded;
    const bool expanded = (m_uFlags & kFlagExpanded) != 0;
    CManualModeButton& mark = markId == IDC_FW_MARK_PERSONAL ? m_btnMarkPersonal : m_btnMarkOrg;
    if (mark.GetSafeHwnd())
        mark.SetMaunalMode(expanded ? eManualMode1 : eManualMode0);
    MoveToAnchor(m_ptAnchor.x, m_ptAnchor.y);
    if (markId == IDC_FW_MARK_PERSONAL && m_btnSms.GetSafeHwnd())
        m_btnSms.EnableWindow(TRUE);
}

BOOL CFloatWnd::PreTranslateMessage(MSG* msg)
{
    // The labels are not windows and get no messages of their own, so each message is shown to
    // them here, before the Escape filter can end the handling.
    m_lblAnswerPhone.RelayEvent(msg);
    m_lblOutPhone.RelayEvent(msg);
    if (::IsWindow(m_PhoneTip.GetSafeHwnd()))
        m_PhoneTip.RelayEvent(msg);
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

// ---- commands -----------------------------------------------------------------------------------

BOOL CFloatWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_FW_NUMBER) {
        // Typing re-evaluates the SMS button. The edit's other notifications end here as well,
        // unused.
        if (code == EN_CHANGE)
            UpdateSmsButton(NumberText());
        return TRUE;
    }
    switch (id) {
    case IDC_FW_MARK_PERSONAL:
    case IDC_FW_MARK_ORG: ToggleExpanded(id); return TRUE;
    case IDC_FW_DIAL: OnDial(); return TRUE;
    case IDC_FW_SMS: OnSendSms(); return TRUE;
    case IDC_FW_IDENTITY: OnIdentityMenu(); return TRUE;
    case IDC_FW_ANSWER_PHONE: OnAnswerPhoneMenu(); return TRUE;
    case IDC_FW_OUT_PHONE: OnOutPhoneMenu(); return TRUE;
    default: break;
    }
    // Menu choices come back as commands too and are told apart by id range. Identity and
    // outgoing-number choices are handled in this class.
    if (id >= ID_MENU_IDENTITY_FIRST && id <= ID_MENU_IDENTITY_LAST) {
        OnSwitchIdentity(id);
        return TRUE;
    }
    if (id >= ID_MENU_SEATPHONE_FIRST && id <= ID_MENU_SEATPHONE_EDIT) {
        // Seat-phone choices are forwarded to the router, with the menu as payload so that the
        // receiver can look the id up in it.
        PostRouter(kRouterSeatMenuCommand, INT(id), 0, 0, m_pSeatMenu.get());
        return TRUE;
    }
    if (id >= ID_MENU_OUTPHONE_FIRST && id <= ID_MENU_OUTPHONE_BUY) {
        OnSwitchOutPhone(id);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CFloatWnd::BuildDialRequest(const std::wstring& text, tagCallRequest& request)
{
    // The request is filled in steps: defaults, then the contact and number parts found by the
    // lookup; failing that, the parsed number; failing that, the typed text as it is. Defaults
    // that nothing overrides remain, such as the current identity as nOrgId.
    ClearCallRequest(request);
    request.nRequestType = kCallRequestSingle;
    request.nMemberCount = 1;
    tagCallMember& m = request.Members[0];
    m.nOrgId = INT(CVLServiceMAgent::GetInstance()->GetIdentify());
    m.nContactType = eContactType_Other;
    m.nSex = 2;
    vlsm::CServicePhone formatted;
    VARIANT contact;
    VariantInit(&contact);
    const HRESULT found = ContactService_FindContactByInputPhone(text, formatted.get(), &contact);
    // The contact is answered by reference with one reference that is ours to release.
    CComPtr<IContact> person;
    // Attach takes over the reference without adding one. It comes before the result is tested, so
    // the reference is also released when the lookup did not return S_OK.
    if (void* object = vl::com::ByRefAddress(&contact))
        person.Attach(static_cast<IContact*>(object));
    // Success codes other than S_OK also go to the parsing branch, as does a result without a
    // number. The number parts are used even when no contact came with them.
    if (found == S_OK && formatted->pstrPhone) {
        if (person) {
            LONG org = 0, id = 0;
            BYTE sex = 2;
            emContactType type {};
            CComBSTR name;
            // Each property is taken over only if its getter succeeds, so a failing one leaves the
            // default in place instead of failing the whole dial.
            if (SUCCEEDED(person->get_OrgServerID(&org)))
                m.nOrgId = INT(org);
            if (SUCCEEDED(person->get_LMServerID(&id)))
                m.nContactId = INT(id);
            if (SUCCEEDED(person->get_Name(&name)) && name)
                vl::CopyText(m.TName, static_cast<const wchar_t*>(name));
            if (SUCCEEDED(person->get_Sex(&sex)))
                m.nSex = sex;
            if (SUCCEEDED(person->get_ContactType(&type)))
                m.nContactType = INT(type);
        }
        m.nPhoneType = formatted->nPhoneType;
        vl::CopyText(m.TCountryCode, formatted->pstrCountry ? formatted->pstrCountry : L"");
        vl::CopyText(m.TAreaCode, formatted->pstrArea ? formatted->pstrArea : L"");
        vl::CopyText(m.TPhoneNumber, formatted->pstrPhone);
        vl::CopyText(m.TExtention, formatted->pstrExtend ? formatted->pstrExtend : L"");
    } else {
        tagDialPhone phone {};
        if (AnalyzePhoneToRecord(text, &phone)) {
            m.nPhoneType = phone.nType;
            vl::CopyText(m.TCountryCode, phone.TCountryCode);
            vl::CopyText(m.TAreaCode, phone.TAreaCode);
            vl::CopyText(m.TPhoneNumber, phone.TPhoneNumber);
            vl::CopyText(m.TExtention, phone.TExtention);
        } else {
            // A text that cannot be split is dialled whole, with the country, area and extension
            // parts left empty.
            vl::CopyText(m.TPhoneNumber, text);
        }
        int mobile = 0;
        // The mobile check runs on the typed text and overrides the type the parser found. Both
        // the return value and the output have to be non-zero.
        if (CPhoneHelper::IsMobilePhone(text, mobile) && mobile)
            m.nPhoneType = eSYSTEM_PType_MobilePhone;
        MarkStrangerUnlessKnown(m);
    }
}

void CFloatWnd::MarkStrangerUnlessKnown(tagCallMember& m)
{
    IVLContactService* service = CVLServiceLayer::GetInstance()->m_pContact;
    if (!service)
        return;
    // Local copies, because the structure takes writable pointers; they have to live until the
    // lookup below has returned.
    std::wstring country = m.TCountryCode, area = m.TAreaCode, number = m.TPhoneNumber, ext = m.TExtention;
    VLSV_PHONE_INFO part {0, country.data(), area.data(), number.data(), ext.data()};
    VARIANT all;
    VariantInit(&all);
    // Starts at zero, so a failed lookup, a missing collection and a failed count all end in the
    // stranger mark. Without a contact service the method has already returned and the type is
    // unchanged.
    LONG count = 0;
    if (SUCCEEDED(service->GetAllContactByPhone(&part, &all)))
        if (void* object = vl::com::ByRefAddress(&all)) {
            CComPtr<IContactCollect> contacts;
            contacts.Attach(static_cast<IContactCollect*>(object));
            if (FAILED(contacts->get_Count(&count)))
                count = 0;
        }
    // A number no contact has is a stranger's.
    if (count == 0)
        m.nContactType = eContactType_Stranger;
}

void CFloatWnd::OnDial()
{
    if (!CVLServiceLayer::GetInstance()->IsOnline())
        return;
    const std::wstring text = NumberText();
    if (text.empty())
        return;
    tagCallRequest request;
    BuildDialRequest(text, request);
    CVLServiceMAgent::GetInstance()->DialRequest(&request);
    // A pinned window stays open after dialling. Otherwise it fades, and the strip, a separate
    // window, has to be hidden on its own.
    if (!IsPinned()) {
        FadeOut();
        if (m_ToolWnd.GetSafeHwnd() && m_ToolWnd.IsWindowVisible())
            HideToolStrip();
    }
}

void CFloatWnd::OnSendSms()
{
    const std::wstring text = NumberText();
    // The number is tested again at the click, independently of the button's state.
    if (text.empty() || !IsMobilePhoneNumber(text))
        return;
    Desktop().OpenConversation(text);
}

void CFloatWnd::CopyNumberToClipboard()
{
    const std::wstring text = NumberText();
    if (!text.empty())
        Desktop().CopyText(text);
}

void CFloatWnd::OnAddContact()
{
    const std::wstring text = NumberText();
    if (text.empty())
        return;
    Desktop().OpenAddContact(m_strRawNumber.empty() ? text : m_strRawNumber);
}

void CFloatWnd::OnShowMain()
{
    Desktop().ShowMainWindow();
}

void CFloatWnd::OnOpenSettings()
{
    PostRouter(kRouterOpenSettings, kSettingsPageGeneral, 0);
}

// ---- menus --------------------------------------------------------------------------------------

void CFloatWnd::OnIdentityMenu()
{
    // Built afresh on each click, which destroys the previous menu. The new one stays in the
    // member because OnSwitchIdentity reads the chosen item's organisation id from it.
    m_pIdentityMenu = std::make_unique<CMenuEx>();
    if (!CVLServiceMAgent::GetInstance()->BuildIdentityMenu(m_pIdentityMenu.get()))
        return;
    m_pIdentityMenu->SetMenuWidth(160);
    if (!m_pIdentityMenu->CreateMeun(m_hWnd, nullptr))
        return;
    CSkinResourceManager::SkinControl(eSRT_Menu, m_pIdentityMenu.get());
    CRect button;
    m_btnIdentity.GetWindowRect(&button);
    m_pIdentityMenu->MoveToFitPosition(CPoint(button.left, button.bottom));
    m_pIdentityMenu->SetFocus();
}

void CFloatWnd::OnAnswerPhoneMenu()
{
    // Read before the old menu is replaced, so a menu locked by EnableSeatMenu is still locked
    // when reopened. The first menu is selectable.
    const BOOL enabled = m_pSeatMenu ? m_pSeatMenu->IsCanSelect() : TRUE;
    m_pSeatMenu = std::make_unique<CSetPhoneMenu>();
    if (!CVLServiceMAgent::GetInstance()->BuildSeatPhoneMenu(m_pSeatMenu.get(), enabled, m_hWnd))
        return;
    // Set only once the menu has been built; after a failed build no notification would come to
    // clear it, and FadeOut would stay blocked.
    m_uFlags |= kFlagMenu;
    CRect label;
    m_lblAnswerPhone.GetWindowRect(label);
    // The label lives in this window's client area, so its rectangle has to be converted before
    // the menu can be placed beneath it on the screen.
    ClientToScreen(&label);
    m_pSeatMenu->MoveToFitPosition1(CPoint(label.left, label.bottom));
    m_pSeatMenu->SetFocus();
}

void CFloatWnd::OnOutPhoneMenu()
{
    m_pOutMenu = std::make_unique<CDOutPhoneMenu>();
    if (!CVLServiceMAgent::GetInstance()->BuildOutPhoneMenu(m_pOutMenu.get(), m_hWnd))
        return;
    m_uFlags |= kFlagMenu;
    CRect label;
    m_lblOutPhone.GetWindowRect(label);
    ClientToScreen(&label);
    m_pOutMenu->MoveToFitPosition1(CPoint(label.left, label.bottom));
    m_pOutMenu->SetFocus();
}

LRESULT CFloatWnd::OnMenuNotify(WPARAM, LPARAM)
{
    m_uFlags &= ~kFlagMenu;
    return 0;
}

LRESULT CFloatWnd::OnStaticMouseAction(WPARAM wParam, LPARAM lParam)
{
    const int action = LOWORD(wParam);
    if (action < 1 || action > 4)
        return 0;
    // The casts through short keep negative coordinates: a low word of 0xFFFB becomes -5 and not
    // 65531.
    CPoint at(short(LOWORD(lParam)), short(HIWORD(lParam)));
    ClientToScreen(&at);
    ShowPhoneTip(HIWORD(wParam), action, at);
    return 0;
}

// Action 1 shows a plain caption, 3 lists the numbers in use, and 2 and 4 hide the tip. The tip is
// emptied first in each case, so lines from an earlier label or action do not remain.
void CFloatWnd::ShowPhoneTip(UINT label, int action, CPoint at)
{
    if (label != IDC_FW_ANSWER_PHONE && label != IDC_FW_OUT_PHONE)
        return;
    m_PhoneTip.Reset();
    if (action == 2 || action == 4) {
        if (::IsWindow(m_PhoneTip.GetSafeHwnd()))
            m_PhoneTip.Hide();
        return;
    }
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    const LONGLONG identity = agent->GetIdentify();
    bool show = false;
    if (action == 1) {
        m_PhoneTip.AppendTipItem(label == IDC_FW_ANSWER_PHONE ? L"接听话机" : L"去电号码", 0, eMenuTipCaption, -1);
        show = true;
    } else if (label == IDC_FW_ANSWER_PHONE) {
        vlau::CPhoneArray list;
        if (!agent->GetSeatPhoneList(identity, list.get()))
            return;
        if (list->nSize > 0 && list->pArray) {
            m_PhoneTip.AppendTipItem(L"当前接听来电号码", 0, eMenuTipHeader, -1);
            std::wstring receiver;
            for (int i = 0; i < list->nSize; ++i) {
                const tagVLALayerPhoneNode& p = list->pArray[i];
                if (p.bBind)
                    m_PhoneTip.AppendTipItem(FormatSeatPhoneText(p).c_str(), 0, eMenuTipItem, p.nType);
                // The message receiver may be a phone that is not bound, hence a test of its own.
                // If several entries are flagged, the last one is shown.
                if (p.bUPSMessageRecver)
                    receiver = FormatSeatPhoneText(p);
            }
            // The receiver is left out when messages go to the client alone or when no entry was
            // flagged.
            if (agent->GetOrgUPSMRecvStrategy(identity) != eALayer_UPSMRecvType_OnlyCient && !receiver.empty()) {
                m_PhoneTip.AppendTipItem(L"当前接收短信号码", 0, eMenuTipHeader, -1);
                m_PhoneTip.AppendTipItem(receiver.c_str(), 0, eMenuTipItem, 0);
            }
            show = true;
        }
    } else {
        vlau::COutPhoneArray list;
        agent->GetOutPhoneList(identity, list.get());
        // With one outgoing number or none there is no choice to explain and no tip appears. The
        // hidden-number entry and unbound ones are skipped in the list.
        if (list->nSize > 1 && list->pArray) {
            m_PhoneTip.AppendTipItem(L"当前去电号码", 0, eMenuTipHeader, -1);
            for (int i = 0; i < list->nSize; ++i) {
                const tagVLALayerOutPhone& p = list->pArray[i];
                if (!p.bBind || p.eType == eALayer_OPhoneType_Hide)
                    continue;
                int mobile = 0;
                const bool isMobile = CPhoneHelper::IsMobilePhone(FormatOutPhoneText(p), mobile) && mobile;
                m_PhoneTip.AppendTipItem(FormatOutPhoneText(p).c_str(), 0, eMenuTipItem, isMobile ? 0 : 1);
            }
            show = true;
        }
    }
    if (!show || !::IsWindow(m_PhoneTip.GetSafeHwnd()))
        return;
    m_PhoneTip.SetDisplayPos(at);
    m_PhoneTip.Show(L"", &at);
}

LRESULT CFloatWnd::OnPhoneMenuButton(WPARAM wParam, LPARAM lParam)
{
    // The cookie travels in lExtra here because lValue already carries the menu's own parameter.
    PostRouter(kRouterSeatMenuButton, INT(wParam), LONG_PTR(lParam), LONG_PTR(Cookie(m_hWnd)), m_pSeatMenu.get());
    return 0;
}

LRESULT CFloatWnd::OnPhoneMenuSmsRecv(WPARAM wParam, LPARAM lParam)
{
    return OnSMSRecvCheck(wParam, lParam);
}

void CFloatWnd::OnSwitchIdentity(UINT id)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    if (!m_pIdentityMenu) {
        Box(kIdentityFailed);
        return;
    }
    // The checks run from menu to connection to item, each with its own message. Choosing the
    // identity that is already current ends silently further down.
    if (!layer->IsOnline()) {
        Box(kOffline);
        return;
    }
    bool found = false;
    const LONGLONG orgId = MenuItemData(m_pIdentityMenu.get(), id, found);
    if (!found) {
        Box(kIdentityFailed);
        return;
    }
    if (orgId == CVLServiceMAgent::GetInstance()->GetIdentify())
        return;
    bool readable = false;
    const std::wstring refusal = OrgSwitchRefusal(Utility(), orgId, readable);
    // Three outcomes: an unreadable state gives the general failure text, a non-empty refusal is
    // shown as it is, and only a readable state with an empty refusal goes on to the switch.
    if (!readable || !refusal.empty()) {
        Box(readable ? refusal.c_str() : kIdentityFailed);
        return;
    }
    if (layer->m_pAccount)
        ThrowIfFailed(layer->m_pAccount->SwitchIdentify(orgId, Cookie(m_hWnd)));
}

LRESULT CFloatWnd::OnSMSRecvCheck(WPARAM wParam, LPARAM lParam)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    const LONGLONG identity = CVLServiceMAgent::GetInstance()->GetIdentify();
    if (!m_pSeatMenu)
        return 0;
    IVLAuthUtility* utility = Utility();
    if (!utility) {
        Box(kSmsRecvFailed);
        return 0;
    }
    if (!layer->IsOnline()) {
        Box(L"客户端已掉线，请上线后再次尝试。");
        return 0;
    }
    if (layer->IsExistLineUsed()) {
        Box(kLineInUse);
        return 0;
    }
    const UINT id = LOWORD(wParam);
    // The edit entry lies in the menu's command range but not in this one, so only real phone
    // entries pass.
    if (id < ID_MENU_SEATPHONE_FIRST || id > ID_MENU_SEATPHONE_LAST)
        return 0;
    bool found = false;
    const LONGLONG key = MenuItemData(m_pSeatMenu.get(), id, found);
    if (!found) {
        Box(kSmsRecvFailed);
        return 0;
    }
    // A zero lParam sends no request, so the current receiver stays.
    if (!lParam)
        return 0;
    if (ThrowIfFailed(utility->UpdateUPSMRecvMobile(identity, key, Cookie(m_hWnd))) == S_FALSE) {
        Box(kSmsRecvFailed);
        return 0;
    }
    // Locks the menu until the answer: the eRouterMsg_SMSRecvMobileUpdated result with this
    // window's cookie unlocks it again.
    PostToMenu(m_pSeatMenu.get(), 0);
    return 0;
}

void CFloatWnd::OnSwitchOutPhone(UINT id)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    const LONGLONG identity = agent->GetIdentify();
    IVLAuthUtility* utility = Utility();
    // Handled ahead of the switch checks, so it also works while a switch is pending. Under the
    // personal identity the number page opens directly; in an organisation that takes a role, and
    // others are told to ask the administrator.
    if (id == ID_MENU_OUTPHONE_BUY) {
        vlau::COrgDetail detail;
        if (!utility || ThrowIfFailed(utility->GetOrgDetail(identity, detail.get())) != S_OK)
            return;
        const bool role = detail->bHasRole != 0;
        if (identity == 0)
            agent->OpenPhoneNumberManagePage(0);
        else if (role)
            agent->OpenPhoneNumberManagePage(identity);
        else
            Box(L"请联系组织管理员分配号码！");
        return;
    }
    // Allows one switch at a time: the flag is false from the request until its result.
    if (!m_bOutSwitchAllowed || !m_pOutMenu)
        return;
    if (!layer->IsOnline()) {
        Box(kOffline);
        return;
    }
    if (layer->IsExistLineUsed()) {
        Box(kLineInUse);
        return;
    }
    bool found = false;
    const LONGLONG key = MenuItemData(m_pOutMenu.get(), id, found);
    vlau::COutPhoneArray list;
    // The list is fetched anew, so the choice is checked against the current numbers and not those
    // the menu was built from.
    if (!utility || !found || !agent->GetOutPhoneList(identity, list.get()) || list->nSize <= 0) {
        Box(kOutPhoneFailed);
        return;
    }
    if (list->nSize == 1)
        return;
    const tagVLALayerOutPhone* entry = nullptr;
    for (INT i = 0; i < list->nSize; ++i)
        if (list->pArray[i].llMainKeyId == key)
            entry = &list->pArray[i];
    if (!entry) {
        Box(kOutPhoneFailed);
        return;
    }
    const bool bound = entry->bBind != 0;
    const bool hide = entry->eType == eALayer_OPhoneType_Hide;
    // Choosing the number that is already in use sends nothing.
    if (bound)
        return;
    // Closed before the request goes out, so a second choice cannot overtake it. S_FALSE reopens
    // it just below; otherwise OnRouterMsg does when the result arrives.
    m_bOutSwitchAllowed = false;
    const HRESULT hr = hide ? ThrowIfFailed(utility->SetHideOutPhone(Cookie(m_hWnd)))
                            : ThrowIfFailed(utility->SwitchOutPhone(key, Cookie(m_hWnd)));
    if (hr == S_FALSE) {
        Box(kOutPhoneFailed);
        m_bOutSwitchAllowed = true;
    }
}

// ---- router results -----------------------------------------------------------------------------

bool CFloatWnd::IsOwnCookie(LONG_PTR cookie) const
{
    // Without a window nothing is ours; the handle test keeps a cookie of 0 from matching a null
    // handle.
    return m_hWnd && UINT(cookie) == Cookie(m_hWnd);
}

void CFloatWnd::EnableSeatMenu(BOOL enable)
{
    if (!m_pSeatMenu)
        return;
    // Both the stored state and the window are updated: OnAnswerPhoneMenu reads the state when it
    // builds the next menu, and the posted message changes the one now open.
    m_pSeatMenu->SetCanSelect(enable);
    PostToMenu(m_pSeatMenu.get(), enable);
}

void CFloatWnd::OnRouterMsg(tagRouterMessage* msg)
{
    if (!msg)
        return;
    const bool ok = msg->nParam == eRouterAccount_Succeeded;
    // Results reach every observer. A failure is reported only by the window that asked, while a
    // success refreshes the text whoever asked.
    const bool own = IsOwnCookie(msg->lValue);
    switch (msg->nType) {
    case eRouterMsg_IdentitySwitched:
        if (own && !ok)
            Box(L"身份切换失败，系统将自动回滚到前一个身份！");
        break;
    case eRouterMsg_SeatPhoneSwitched:
        if (own) {
            // Comes before the result is examined, so the menu is usable again after a failure
            // too.
            EnableSeatMenu(TRUE);
            if (ok)
                RefreshAnswerPhoneText();
            else
                Box(L"切换接听话机失败！");
        } else if (ok) {
            RefreshAnswerPhoneText();
        }
        break;
    case eRouterMsg_SeatPhoneDeleted:
        if (own) {
            EnableSeatMenu(TRUE);
            if (ok) {
                if (CVLServiceLayer::GetInstance()->m_bSmsReceiverRemoved)
                    PostRouter(kRouterOpenSettings, kSettingsPageSms,
                        LONG_PTR(CVLServiceMAgent::GetInstance()->GetIdentify()));
                RefreshAnswerPhoneText();
            } else {
                AppLogWriteF(L"删除接听话机失败，错误码: [%d]", 0);
                Box(L"删除接听话机失败！");
            }
        } else if (ok) {
            RefreshAnswerPhoneText();
        }
        break;
    case eRouterMsg_OutPhoneReset:
    case eRouterMsg_OutPhoneSwitched:
        // Reopened for any cookie and any outcome, so a failed request cannot leave
        // outgoing-number switching locked.
        m_bOutSwitchAllowed = true;
        if (ok) {
            RefreshDisplayPhoneText();
        } else if (own) {
            const bool reset = msg->nType == eRouterMsg_OutPhoneReset;
            AppLogWriteF(reset ? L"设置隐藏Velmor号码失败，错误码 %d" : L"切换去电号码失败，错误码 %d", 0);
            Box(reset ? L"取消对外号码绑定失败！" : kOutPhoneFailed);
        }
        break;
    case eRouterMsg_SMSRecvMobileUpdated:
        if (own) {
            // The counterpart of the lock in OnSMSRecvCheck; it comes before the result test, so a
            // failure unlocks the menu as well.
            PostToMenu(m_pSeatMenu.get(), 1);
            if (ok) {
                RefreshDisplayPhoneText();
            } else {
                AppLogWriteF(L"设置短信回复设置失败，错误码 %d", 0);
                Box(L"设置短信设置失败！", 0x40);
            }
        } else if (ok) {
            RefreshDisplayPhoneText();
        }
        break;
    case eRouterMsg_LoggedIn1: RefreshAll(); break;
    case eRouterMsg_LoggedIn2:
    case eRouterMsg_IdentityChanged: RefreshAll(); break;
    case eRouterMsg_AccountChanged:
    case eRouterMsg_UserDetailChanged1: RefreshIdentityName(); break;
    case eRouterMsg_PictureChanged: LayoutControls(); break;
    case eRouterMsg_SeatPhonesChanged:
    case eRouterMsg_OutPhonesChanged: RefreshAnswerPhoneText(); break;
    default: break;
    }
}

} // namespace shell
