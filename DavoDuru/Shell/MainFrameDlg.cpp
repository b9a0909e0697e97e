/*
 * Runs the main window of a softphone client: a narrow skinned dialog that shows either a login
 * panel over its whole client area or the logged-in layout of user picture, number fields, contact
 * panels and tool buttons. OnInitDialog builds the controls, tray icon and login panel, then posts
 * a size message, so that LayoutControls, which chooses between the two states, runs once setup is
 * over. The contact panels come later, from a timer started by the first paint or from the first
 * logged-in layout. Closing only hides the window; tray clicks and a registered message from a
 * second start bring it back. OnDestroy takes down menus, tips, login panel and update controller
 * before the base class finishes. A small white about box, opened from the system menu, is here
 * too.
 */
#include "MainFrameDlg.h"

#include "AnswerPhoneWizard.h"
#include "ClientConfig.h"
#include "Update/UpdateController.h"

#include "ServiceMAgent.h"
#include "ShellAccess.h"
#include "ShellResource.h"
#include "ShellServices.h"
#include "SystemTipDlg.h"
#include "SystemTrayController.h"
#include "VLServiceLayer.h"

#include "SkinResourceManager.h"
#include "WindowOPTHelper.h"
#include "kxhelp/SOperation.h"
#include "mfc/ipc.h"
#include "mfc/memdc.h"

#include "win/program_folder.h"
#include "win/codepage.h"

namespace shell {

namespace {

// Timer ids share one number space per window, so a new timer on this dialog needs a value
// different from these three.
constexpr UINT_PTR kTopmostTimer = 8;
constexpr UINT_PTR kHoverCardTimer = 31;
constexpr UINT_PTR kContactPanelsTimer = 32;
// Must have its low four bits clear, because OnSysCommand masks them off before comparing: 16 &
// 0xFFF0 is still 16, while 17 would also come out as 16.
constexpr UINT kAboutCommand = 16;

// Windows gives the same message number to every process that registers the same text. The taskbar
// broadcasts this one when it is created again.
const UINT g_taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
// The text must stay equal to the one ShowRunningCopyMessage returns; otherwise the filter is
// opened for one message while the map listens for another.
const UINT g_showRunningCopy = ::RegisterWindowMessageW(L"VelmorShowRunningCopy");

// The tool buttons by id, with their skin record types (0: attached, not skinned here).
struct ToolButton {
    UINT id;
    int skin;
};
// The position in this table is also the index into m_btnTools, so the two arrays run in parallel.
// The loops below repeat the count 12 and must change with it.
constexpr ToolButton kTools[12] = {
    {IDC_MF_CARDS, eSRT_MFAppButton1}, {IDC_MF_BULK_SMS, eSRT_MFAppButton2},
    {IDC_MF_SEPARATOR, eSRT_MFAppButton3}, {IDC_MF_MULTI_CALL, eSRT_MFAppButton4},
    {IDC_MF_GROUP_SMS, eSRT_MFAppButton5}, {IDC_MF_SEND_MAIL, eSRT_MFAppButton6},
    {IDC_MF_CONFERENCE, eSRT_MFAppButton7}, {IDC_MF_MAIN_MENU, eSRT_MFMainMenuButton},
    {IDC_MF_PORTAL, eSRT_MFHomePageButton}, {IDC_MF_COMMUNITY, 0},
    {IDC_MF_CALL_CENTRE, eSRT_MFQuickDialCenterButton}, {IDC_MF_CALL_TASKS, eSRT_MFQuickDialTaskButton},
};

} // namespace

// --- CAboutDlg ---------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX)
{
    // The brush is a member because OnCtlColor hands its handle to Windows, which uses it after
    // the handler has returned.
    m_brBkgnd.CreateSolidBrush(RGB(255, 255, 255));
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ABOUT_VERSION, L"版本 " VELMOR_VERSION_TEXT);
    return TRUE;
}

// Returning TRUE tells Windows the background is done; OnPaint fills the whole client area itself,
// which avoids a flash between erase and paint.
BOOL CAboutDlg::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CAboutDlg::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after paint, so it is destroyed first, while the paint DC it was built on still
    // exists.
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
}

// Gives the labels a white text background and a white brush, so that they blend into the white
// that OnPaint fills. The base handler is not called, so its default colours do not apply.
HBRUSH CAboutDlg::OnCtlColor(CDC* dc, CWnd*, UINT)
{
    dc->SetBkColor(RGB(255, 255, 255));
    return HBRUSH(m_brBkgnd.GetSafeHandle());
}

// --- ZAvuvEvirOdo ------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ZAvuvEvirOdo, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_WM_LBUTTONDOWN()
    ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIconMsg)
    ON_WM_CLOSE()
    ON_WM_SYSCOMMAND()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_MOVING()
    ON_WM_ACTIVATE()
    ON_WM_ACTIVATEAPP()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_TRAY_NOTIFY, OnTrayNotify)
    ON_REGISTERED_MESSAGE(g_taskbarCreated, OnTaskbarCreated)
    ON_REGISTERED_MESSAGE(g_showRunningCopy, OnShowRunningCopy)
    ON_MESSAGE(WM_HOTKEY, OnHotKey)
    ON_MESSAGE(WM_LGSTATIC_MOUSEACTION, OnFieldMouseAction)
    ON_MESSAGE(WM_MASSISTANT_NOTICE, OnAssistantNotice)
    ON_MESSAGE(WM_MEMO_NEW, OnMemoRequest)
    ON_MESSAGE(WM_MEMO_BROWSE, OnMemoRequest)
    ON_MESSAGE(WM_MEMO_REFRESH, OnMemoRequest)
    ON_MESSAGE(WM_MEMO_TEXT, OnMemoRequest)
    ON_MESSAGE(WM_MEMO_ENDED, OnMemoRequest)
    ON_MESSAGE(WM_CALLHISTORY_REQUEST, OnMemoRequest)
    ON_MESSAGE(WM_MENUEX_SMSCHECK, OnSmsReceiverCheck)
    ON_MESSAGE(WM_MENUEX_ITEMBUTTON, OnSeatPhoneButton)
    ON_MESSAGE(WM_VALIDATEPHONE_DONE, OnValidatePhoneDone)
    ON_WM_COPYDATA()
END_MESSAGE_MAP()

const wchar_t* ZAvuvEvirOdo::ShowRunningCopyMessage()
{
    return L"VelmorShowRunningCopy";
}

ZAvuvEvirOdo::ZAvuvEvirOdo(CWnd* parent) : CDialog(IDD_MAINFRAME, parent)
{
    m_nObserverKind = eObserver_MainWindow;
    // Falls back to the Win32 call when there is no application object to load the icon through.
    m_hIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : ::LoadIcon(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
    CreateQuickDial();
}

ZAvuvEvirOdo::~ZAvuvEvirOdo()
{
    // OnDestroy unregisters too; this covers an object that goes away without its window having
    // been destroyed through that handler.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
}

// Looks a button up by control id through the parallel table. An id that is not in the table gives
// null, so callers test the result before use.
CButtonEx* ZAvuvEvirOdo::Tool(UINT id)
{
    for (int i = 0; i < 12; ++i)
        if (kTools[i].id == id)
            return &m_btnTools[i];
    return nullptr;
}

// Order matters here: the child controls exist before the first layout is posted and before the
// router can send this window notices.
BOOL ZAvuvEvirOdo::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A second start asks this copy to show itself; the request carries no parameters.
    vl::mfc::desktop::AllowRemoteMessage(ShowRunningCopyMessage());
    // FALSE asks for this window's own copy of the system menu, which may be changed without
    // touching other windows.
    if (CMenu* system = GetSystemMenu(FALSE)) {
        wchar_t text[128] = {};
        ::LoadStringW(AfxGetResourceHandle(), IDS_ABOUTBOX, text, 128);
        CString about(text);
        // If the string resource cannot be loaded the buffer stays empty, and neither the
        // separator nor the item is added.
        if (!about.IsEmpty()) {
            system->AppendMenu(MF_SEPARATOR);
            system->AppendMenu(MF_STRING, kAboutCommand, about);
        }
    }
    std::wstring folder = vl::Utf8ToWide(vl::ProgramFolder());
    shell::LogWrite(L"fun ZAvuvEvirOdo::OnInitDialog, exepath = " + folder);
    m_pUpdateController = std::make_unique<CUpdateController>();
    // The update controller gets the program folder and the command line, with an empty string
    // standing in when there is no application object or command line.
    m_pUpdateController->Init(folder, AfxGetApp() && AfxGetApp()->m_lpCmdLine ? AfxGetApp()->m_lpCmdLine : L"");
    m_pUpdateController->StartupCheck();

    SendMessage(WM_SETICON, 1 /* big */, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, 0 /* small */, reinterpret_cast<LPARAM>(m_hIcon));
    // Put on top only for the start: the timer set next fires after 2000 ms and OnTimer takes the
    // state back.
    CWindowOPTHelper::SetTopWindow(this, TRUE);
    SetTimer(kTopmostTimer, 2000, nullptr);
    m_bTopmostTimer = true;

    CWindowOPTHelper::MakeFitWindowSize(this, 260, 590);
    EnableToolTips(TRUE);
    // Without the sizing border and maximize box the user cannot stretch the window, whose layout
    // is built around a width of 260.
    ModifyStyle(WS_THICKFRAME | WS_MAXIMIZEBOX, 0);
    ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    CSkinResourceManager::SkinFrame(eSRT_MainFrame, this);

    InitChildControls();

    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    // The account-change flag works once: it is cleared here, and this start sets no relogin timer
    // even if a stored login is complete.
    if (shell::ChangeAccountMode()) {
        shell::SetChangeAccountMode(false);
    } else if (layer->GetAutoLogin() && !layer->GetAccount().empty() && !layer->GetPasswordMD5().empty()) {
        // Only a login the panel has just started by itself sets all three; the relogin timer
        // repeats it if it is lost.
        layer->SetTimer(eTimer_Relogin, CSOperation::CheckNetworkAlive() ? 3000 : 10000, nullptr);
    }

    CenterWindow();
    // Posted rather than sent, so the layout runs after this handler returns. The zero size does
    // no harm, since LayoutControls reads the client rectangle itself.
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    shell::LogWriteA("对话框初始化完毕。");
    SetForegroundWindow();
    return TRUE;
}

// Attaches the controls to their dialog items, then makes the tray icon, login panel, tips and
// card windows. Runs once, from OnInitDialog, when m_hWnd is valid.
void ZAvuvEvirOdo::InitChildControls()
{
    shell::IContactsWindow& contacts = shell::ContactsWindow();
    // The contact list and its search bar stay hidden behind the login panel: they are made
    // once the panel has painted (OnPaint), or as soon as the logged-in layout needs them.
    shell::ShortMessages().CreateAssistant(m_hWnd);

    m_imgUser.SubclassDlgItem(IDC_MF_USER_PICTURE, this);
    m_imgUser.EnableToolTipEx(TRUE);
    m_imgUser.SetBkgndBitmap(IDB_USER_PICTURE);
    m_imgUser.EnableTransBkgndMode(TRUE);
    m_stcName.SubclassDlgItem(IDC_MF_NAME, this);
    m_stcName.SetWindowTextW(L"");
    m_stcName.SetTextColor(RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 0, 0));
    m_stcName.EableBkgndModeTrans(TRUE);
    m_stcName.EnableToolTipEx(TRUE);
    // The identity button has no text and takes its look from an image; LayoutControls decides
    // whether it is seen at all.
    m_btnIdentity.SubclassDlgItem(IDC_MF_IDENTITY, this);
    m_btnIdentity.EnableDrawStretchBkgnd(FALSE);
    m_btnIdentity.EnableDrawText(FALSE);
    m_btnIdentity.EnableToolTipEx(TRUE);
    m_btnIdentity.EnableTranspanrentBkgnd(TRUE);
    m_btnIdentity.SetBkgndImage(IDB_IDENTITY_BUTTON, 3, 1);

    SetupNumberField(m_fldAnswerPhone, IDC_MF_ANSWER_PHONE, IDP_FIELD_TIP_PHONE, L"接听话机");
    m_PhoneTip.Create(this);
    m_pMemos = std::make_unique<CMemoRegistry>(m_hWnd, contacts.MemoThreads());
    m_btnRecharge.SubclassDlgItem(IDC_MF_RECHARGE, this);
    for (CButtonEx* b : {&m_btnRecharge}) {
        b->EnableDrawStretchBkgnd(FALSE);
        b->EnableDrawText(FALSE);
        b->EnableToolTipEx(TRUE);
        b->EnableTranspanrentBkgnd(TRUE);
    }
    CSkinResourceManager::SkinControl(eSRT_MFBalanceButton, &m_btnRecharge);
    SetupNumberField(m_fldDirectLine, IDC_MF_DIRECT_LINE, IDP_FIELD_TIP_LINE, L"Velmor直线号");

    for (int i = 0; i < 12; ++i) {
        const ToolButton& t = kTools[i];
        // This entry is left without a window here, which is why LayoutControls leaves the same id
        // out when it shows and hides the buttons.
        if (t.id == IDC_MF_COMMUNITY)
            continue;
        CButtonEx& b = m_btnTools[i];
        b.SubclassDlgItem(t.id, this);
        b.EnableTranspanrentBkgnd(TRUE);
        b.EnableToolTipEx(TRUE);
        // The separator is a button used as a picture; disabling it keeps it from taking clicks or
        // focus.
        if (t.id == IDC_MF_SEPARATOR) {
            b.EnableDrawText(FALSE);
            b.EnableWindow(FALSE);
        } else if (t.id == IDC_MF_MAIN_MENU) {
            b.EnableDrawStretchBkgnd(FALSE);
            b.SetTextColor(RGB(255, 255, 255));
            b.SetTextPos(eTextAtPoint, 30, 12);
            LOGFONTW lf {};
            // A positive height is the full cell height, unlike the negative one in
            // SetupNumberField, which measures the characters alone.
            lf.lfHeight = 14;
            lf.lfWeight = FW_BOLD;
            wcscpy(lf.lfFaceName, L"Tahoma");
            b.SetOwnerFont(lf);
        } else {
            b.EnableDrawStretchBkgnd(FALSE);
            b.EnableDrawText(FALSE);
        }
        CSkinResourceManager::SkinControl(t.skin, &b);
    }

    m_bTrayAdded = CSystemTrayController::GetInstance()->CreateTrayIcon(this);
    CVLServiceLayer::SetMainWindowState(1);

    m_pLoginDlg = std::make_unique<CLoginDlg>(this);
    // If the login panel cannot be made the pointer is cleared, and LayoutControls then goes
    // straight to the logged-in layout, because it tests the pointer first.
    if (!m_pLoginDlg->Create(this))
        m_pLoginDlg.reset();
    else
        m_pLoginDlg->ShowWindow(SW_SHOW);

    CreateToolTip();
    contacts.CreateHoverCard(this);
    shell::FloatWindow().CreateAnnouncementWindow();
    // Set last: until then LayoutControls will not create the contact panels, whatever size
    // messages arrive during setup.
    m_bChildControlsMade = true;
}

void ZAvuvEvirOdo::CreateToolTip()
{
    // On failure the tip has no window and is left alone; PreTranslateMessage and OnDestroy check
    // for the window before they use it.
    if (!m_ToolTip.Create(this))
        return;
    m_ToolTip.SetNotify(m_hWnd);
    m_ToolTip.SetDefaultFont();
    m_ToolTip.SetColor(CPPToolTip::kColorBkTop, RGB(208, 240, 248));
    m_ToolTip.SetColor(CPPToolTip::kColorBkMid, RGB(224, 248, 248));
    m_ToolTip.SetColor(CPPToolTip::kColorBkBottom, RGB(248, 248, 248));
    m_ToolTip.SetColor(CPPToolTip::kColorBorder, RGB(136, 192, 224));
    m_ToolTip.SetEffectBk(14, 10);
    m_ToolTip.SetSize(0, 5);
    m_ToolTip.SetSize(1, 5);
    m_ToolTip.SetEffectBk(4, 2);
    m_ToolTip.SetSize(3, 4);
    m_ToolTip.SetSize(7, 8);
    m_ToolTip.SetBehaviour(8);
    m_ToolTip.SetDelayTime(CPPToolTip::kDelayAutoPop, 10000);
    m_ToolTip.ModifyStyles(0, 2);
}

// Prepares a number field that the dialog hosts itself: OnPaint draws it, LayoutControls moves and
// shows it, and PreTranslateMessage passes it the mouse. The id and parent let it report back
// through the message map.
void ZAvuvEvirOdo::SetupNumberField(CLGStatic& field, UINT id, UINT tipImage, const wchar_t* caption)
{
    field.SetControlId(id);
    field.SetParentWnd(m_hWnd);
    field.SetBkgndImage(L"PNG", IDP_FIELD_FRAME, 3, 1);
    field.SetTextBkgndImage(L"PNG", IDP_FIELD_TEXT, 3, 1);
    field.SetTipBkgndImage(L"PNG", tipImage, 1, 0);
    field.SetTextColor(RGB(255, 255, 255));
    // The numbers fit the narrow window in the regular weight.
    LOGFONTW lf {};
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    wcscpy(lf.lfFaceName, L"Tahoma");
    field.SetOwnerFont(lf);
    field.ModifyTextDisplyMode(0, 1);
    field.SetCtrlText(caption);
}

// Gives the heights of the skin's top and bottom bands. The defaults 101 and 64 hold when there is
// no frame record, and each one stays on its own when that band has no image.
void ZAvuvEvirOdo::GetBandHeights(int& top, int& bottom)
{
    top = 101;
    bottom = 64;
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_MainFrame));
    if (!frame)
        return;
    if (frame->TopBkImageInUse.GetSafeHandle())
        top = frame->TopBkImageInUse.Height();
    if (frame->BottomBkImageInUse.GetSafeHandle())
        bottom = frame->BottomBkImageInUse.Height();
}

// Makes both contact panels on the first call that finds a window and neither panel present. True
// means they were created just now, so the caller has to lay them out; later calls return false.
bool ZAvuvEvirOdo::EnsureContactPanels()
{
    if (m_pMiddlePanel || m_pSearchPanel || !::IsWindow(m_hWnd))
        return false;
    shell::IContactsWindow& contacts = shell::ContactsWindow();
    m_pMiddlePanel = contacts.CreateMiddlePanel(this, IDC_MF_MIDDLE_PANEL);
    m_pSearchPanel = contacts.CreateSearchPanel(this, IDC_MF_SEARCH_PANEL);
    return true;
}

// Places everything from the current client rectangle, so it can be called at any time, also
// before the controls exist, as missing windows are skipped. It may create the contact panels on
// the way.
void ZAvuvEvirOdo::LayoutControls()
{
    if (!::IsWindow(m_hWnd))
        return;
    // Sized while the dialog is still being made, before the login panel is there: that is
    // not the logged-in layout yet.
    if (m_bChildControlsMade && IsLoggedInLayout())
        EnsureContactPanels();
    CRect c;
    GetClientRect(&c);
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    // Shows or hides the logged-in controls as a group. The panel pointers may still be null and
    // other controls may have no window yet, so each is checked.
    auto children = [&](int show) {
        for (CWnd* w : std::initializer_list<CWnd*>{&m_imgUser, &m_stcName, &m_btnIdentity, &m_btnRecharge,
                                                    m_pSearchPanel, m_pMiddlePanel})
            if (w && ::IsWindow(w->GetSafeHwnd()))
                w->ShowWindow(show);
        for (int i = 0; i < 12; ++i)
            if (kTools[i].id != IDC_MF_COMMUNITY && ::IsWindow(m_btnTools[i].GetSafeHwnd()))
                m_btnTools[i].ShowWindow(show);
        m_fldAnswerPhone.ShowCtrl(show);
        m_fldDirectLine.ShowCtrl(show);
    };
    // Until login the panel covers the whole client area and the rest is hidden, so nothing below
    // this block runs.
    if (m_pLoginDlg && !m_pLoginDlg->m_bLoggedIn) {
        children(SW_HIDE);
        m_pLoginDlg->MoveWindow(L, T, R - L, B - T);
        return;
    }
    children(SW_SHOW);
    int band = 0, bottomBand = 0;
    GetBandHeights(band, bottomBand);
    // The contact list fills what lies between the bands: with a client height of 590 and the
    // default bands, top is 101, bottom is 526 and the list is 425 high.
    const int top = T + band, bottom = B - bottomBand;
    // The border between the two number fields. For a client width of 260 it is 7 + 250 / 2 = 132,
    // so the fields run from 7 to 132 and from 132 to 255.
    const int M = L + 7 + (R - L - 10) / 2;
    auto move = [](CWnd& w, int x, int y, int cx, int cy) {
        if (::IsWindow(w.GetSafeHwnd()))
            w.MoveWindow(x, y, cx, cy);
    };
    move(m_imgUser, L + 7, T, 54, 50);
    move(m_stcName, L + 68, T + 3, R - L - 61 - 48, 20);
    move(m_btnIdentity, R - 36, T + 3, 31, 24);
    // Must follow children(SW_SHOW), which has just shown the button; with fewer than two
    // organisations there is nothing to switch between and it is hidden again.
    if (::IsWindow(m_btnIdentity.GetSafeHwnd()))
        m_btnIdentity.ShowWindow(CVLServiceMAgent::GetInstance()->GetOrgSize() >= 2 ? SW_SHOW : SW_HIDE);
    move(m_btnRecharge, R - 26, T + 30, 21, 20);
    m_fldAnswerPhone.Move(CRect(L + 7, T + 50, M, T + 75));
    m_fldDirectLine.Move(CRect(M, T + 50, R - 5, T + 75));
    // The search bar is 27 high and sits on the lower edge of the top band, ending exactly where
    // the contact list begins.
    if (m_pSearchPanel)
        move(*m_pSearchPanel, L, top - 27, R - L, 27);
    if (m_pMiddlePanel)
        move(*m_pMiddlePanel, L, top, R - L, bottom - top);
    struct Place {
        UINT id;
        int x, y, cx, cy;
    };
    // Two rows inside the bottom band. With the default 64 the upper row starts at B - 60 or B -
    // 61 and ends at B - 37, clear of the menu button at B - 34. A skin with a lower band would
    // push the rows together.
    const Place places[] = {
        {IDC_MF_MULTI_CALL, L + 3, bottom + 4, 24, 23}, {IDC_MF_GROUP_SMS, L + 37, bottom + 4, 24, 23},
        {IDC_MF_SEND_MAIL, L + 71, bottom + 4, 24, 23}, {IDC_MF_CONFERENCE, L + 105, bottom + 4, 24, 23},
        {IDC_MF_SEPARATOR, L + 139, bottom + 1, 2, 28},  {IDC_MF_CARDS, L + 151, bottom + 3, 24, 24},
        {IDC_MF_BULK_SMS, L + 180, bottom + 3, 24, 24},  {IDC_MF_MAIN_MENU, L, B - 34, 86, 34},
        {IDC_MF_PORTAL, L + 91, B - 25, 24, 24},         {IDC_MF_CALL_CENTRE, L + 120, B - 25, 24, 24},
        {IDC_MF_CALL_TASKS, L + 149, B - 25, 24, 24},
    };
    for (const Place& p : places)
        if (CButtonEx* b = Tool(p.id))
            move(*b, p.x, p.y, p.cx, p.cy);
    // No erase is needed, as OnPaint redraws the full client area. The repaint is needed because
    // the number fields have no redraw of their own when moved.
    Invalidate(FALSE);
}

// Draws into a memory DC in layers: plain background, the skin's bands, then the number fields,
// which would be covered if drawn earlier.
void ZAvuvEvirOdo::OnPaint()
{
    CPaintDC paint(this);
    if (!m_bContactPanelsAsked) {
        // The timer fires once this paint pass, which paints the login panel too, is over: the
        // window shows before the hidden contact list is made.
        m_bContactPanelsAsked = true;
        SetTimer(kContactPanelsTimer, 0, nullptr);
    }
    CRect client;
    GetClientRect(&client);
    if (IsIconic()) {
        // Centres the icon with rounding: a client width of 36 and an icon width of 32 give (36 -
        // 32 + 1) / 2 = 2.
        const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
        paint.DrawIcon(x, y, m_hIcon);
        return;
    }
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_MainFrame));
    if (frame) {
        CBitmapEx& topBand = frame->TopBkImageInUse;
        CBitmapEx& bottomBand = frame->BottomBkImageInUse;
        if (topBand.GetSafeHandle())
            topBand.DrawStrtchBkgnd(&mem, CRect(0, 0, client.right, topBand.Height()));
        if (bottomBand.GetSafeHandle())
            bottomBand.DrawStrtchBkgnd(
                &mem, CRect(client.left, client.bottom - bottomBand.Height(), client.right, client.bottom));
    }
    // Before login the fields are skipped, since the login panel takes their place.
    if (IsLoggedInLayout()) {
        m_fldAnswerPhone.DrawCtrl(&mem);
        m_fldDirectLine.DrawCtrl(&mem);
    }
}

BOOL ZAvuvEvirOdo::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void ZAvuvEvirOdo::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    LayoutControls();
}

// Sets the smallest tracking size, 260 by 560, a little lower than the 590 asked for at start.
void ZAvuvEvirOdo::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMinTrackSize.x = 260;
    info->ptMinTrackSize.y = 560;
}

// Lets the user drag the window by its empty areas: the click is passed on as a caption click,
// which starts the system's move loop. That message expects screen coordinates, hence the
// conversion.
void ZAvuvEvirOdo::OnLButtonDown(UINT, CPoint point)
{
    CPoint screen = point;
    ClientToScreen(&screen);
    SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
}

LRESULT ZAvuvEvirOdo::OnQueryDragIconMsg(WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(m_hIcon);
}

bool ZAvuvEvirOdo::IsGroupEditMode()
{
    return shell::ContactsWindow().IsGroupEditMode();
}

// Hides instead of destroying, so the tray icon and the session live on. While a group is being
// edited the request is ignored.
void ZAvuvEvirOdo::OnClose()
{
    if (IsGroupEditMode())
        return;
    ShowWindow(SW_HIDE);
}

void ZAvuvEvirOdo::OnSysCommand(UINT id, LPARAM lParam)
{
    // The system uses the low four bits of the command id internally, so they are masked off
    // before any comparison.
    if ((id & 0xFFF0) == kAboutCommand) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    if ((id & 0xFFF0) == SC_CLOSE) {
        // Posted so that the system command finishes first; OnClose then hides the window and
        // repeats the group-edit test.
        if (!IsGroupEditMode())
            PostMessage(WM_CLOSE);
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

// The frame has no use for the focus before login, so it is passed on to the login panel.
void ZAvuvEvirOdo::OnSetFocus(CWnd*)
{
    if (m_pLoginDlg && ::IsWindow(m_pLoginDlg->GetSafeHwnd()) && !m_pLoginDlg->m_bLoggedIn)
        m_pLoginDlg->SetFocus();
}

void ZAvuvEvirOdo::OnKillFocus(CWnd*)
{
    shell::ClosePopups(8);
}

void ZAvuvEvirOdo::OnMoving(UINT, LPRECT)
{
    shell::ClosePopups(3);
    shell::ContactsWindow().HideSearchDropDownIfMouseOutside();
}

void ZAvuvEvirOdo::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CDialog::OnActivate(state, other, minimized);
    shell::ContactsWindow().HideSearchDropDownIfMouseOutside();
}

// When the program loses activation, popups close. When it gains it, focus goes to the login panel
// if login is still pending; only otherwise are popups closed.
void ZAvuvEvirOdo::OnActivateApp(BOOL active, DWORD)
{
    if (!active) {
        shell::ClosePopups(0);
        return;
    }
    if (m_pLoginDlg && ::IsWindow(m_pLoginDlg->GetSafeHwnd()) && !m_pLoginDlg->m_bLoggedIn)
        m_pLoginDlg->SetFocus();
    else
        shell::ClosePopups(6);
}

// Windows timers repeat until killed, so each branch kills its timer first and thereby acts once
// per SetTimer.
void ZAvuvEvirOdo::OnTimer(UINT_PTR id)
{
    if (id == kTopmostTimer) {
        KillTimer(kTopmostTimer);
        m_bTopmostTimer = false;
        CWindowOPTHelper::SetTopWindow(this, FALSE);
    } else if (id == kHoverCardTimer) {
        KillTimer(kHoverCardTimer);
        shell::ContactsWindow().HideHoverCard();
    } else if (id == kContactPanelsTimer) {
        KillTimer(kContactPanelsTimer);
        // New panels have no position yet, so a layout follows; before login that same layout
        // hides them behind the login panel.
        if (EnsureContactPanels())
            LayoutControls();
    }
}

// Sees messages before they are dispatched, which is how the number fields and the tip follow the
// mouse. It also runs the hover card over the user picture.
BOOL ZAvuvEvirOdo::PreTranslateMessage(MSG* msg)
{
    m_fldAnswerPhone.RelayEvent(msg);
    m_fldDirectLine.RelayEvent(msg);
    // WM_ACTIVATE is 6 and WM_MOVE is 3, the same values OnActivateApp and OnMoving pass.
    if (msg->message == WM_ACTIVATE || msg->message == WM_MOVE)
        shell::ClosePopups(msg->message);
    // Swallows Escape and Cancel, which the dialog code would otherwise turn into IDCANCEL and end
    // the dialog.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    if (::IsWindow(m_ToolTip.GetSafeHwnd()))
        m_ToolTip.RelayEvent(msg);
    if (::IsWindow(m_hWnd) && msg->hwnd && (msg->message == WM_MOUSEMOVE)) {
        CPoint pt(msg->pt);
        ScreenToClient(&pt);
        CWnd* child = ChildWindowFromPoint(pt);
        // Null means the pointer is outside the client area; the message is then dispatched
        // normally, without the dialog's own translation.
        if (!child)
            return FALSE;
        if (CVLServiceLayer::GetInstance()->IsOnline()) {
            if (child == &m_imgUser || child->GetSafeHwnd() == m_imgUser.GetSafeHwnd()) {
                // The card opens once per visit: this flag drops on the first move over the
                // picture and is raised again only when the pointer is over something else. The
                // timer hides the card after 5000 ms.
                if (m_bHoverArmed && GetForegroundWindow() == this) {
                    m_bHoverArmed = false;
                    SetTimer(kHoverCardTimer, 5000, nullptr);
                    shell::ContactsWindow().HideHoverCard();
                    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
                    if (layer->m_pAccount && layer->m_pUtility)
                        shell::ContactsWindow().ShowOwnCard(msg->pt.y);
                }
            } else {
                m_bHoverArmed = true;
            }
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

// lParam carries the mouse message from the tray icon. A double click arrives after a single one,
// so the first click's action has already run by then.
LRESULT ZAvuvEvirOdo::OnTrayNotify(WPARAM, LPARAM lParam)
{
    shell::IShortMessages& messages = shell::ShortMessages();
    switch (UINT(lParam)) {
    case WM_MOUSEMOVE:
        if (!messages.IsAssistantVisible())
            messages.UpdateAssistantView();
        break;
    case WM_LBUTTONDOWN:
        // Waiting items come first: a click opens the first of them, and only with an empty queue
        // does it show the main window.
        if (messages.QueuedItemCount() > 0)
            messages.OpenFirstItem();
        else
            ShowAndBringForward();
        break;
    case WM_LBUTTONDBLCLK:
        ShowAndBringForward();
        shell::FocusContacts();
        break;
    case WM_RBUTTONDOWN: {
        CPoint at;
        ::GetCursorPos(&at);
        ShowTrayMenu(at);
        break;
    }
    default:
        break;
    }
    return 0;
}

LRESULT ZAvuvEvirOdo::OnTaskbarCreated(WPARAM, LPARAM)
{
    shell::LogWrite(L"系统任务栏重启，重新显示托盘图标。");
    // AddIcon stands on the left of || so that it is called even when the flag is already true; a
    // restarted taskbar has lost the old icon.
    m_bTrayAdded = CSystemTrayController::GetInstance()->AddIcon() || m_bTrayAdded;
    return 0;
}

LRESULT ZAvuvEvirOdo::OnShowRunningCopy(WPARAM, LPARAM)
{
    ShowAndBringForward();
    // A window that does not know the message returns 0 by default, so 1 marks that this one
    // handled it.
    return 1;
}

void ZAvuvEvirOdo::ShowAndBringForward()
{
    ShowWindow(SW_SHOW);
    // SW_SHOW alone leaves a minimized window minimized, so it is restored in a second step.
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    SetForegroundWindow();
}

void ZAvuvEvirOdo::ShowTrayMenu(CPoint at)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    // The menu outlives this function, so a member owns it. The old one is destroyed before its
    // successor is built.
    m_pPopupMenu.reset();
    m_pPopupMenu = std::make_unique<CMenuEx>();
    CMenuEx& menu = *m_pPopupMenu;
    // The long menu appears when online, when a relogin is pending, when the login panel is gone
    // or when it reports a login. Otherwise only showing the window and exit are offered.
    const bool full = layer->IsOnline() || layer->GetReloginFlag() || !m_pLoginDlg ||
                      (m_pLoginDlg && m_pLoginDlg->m_bLoggedIn);
    if (full) {
        const int mode = shell::CaptureMode();
        // Both capture items show the capture hot key (hot-key control flags, as the menu reads them).
        const tagHotKeyItem key = CClientConfig::Instance().m_CapturePhoneNumberHotkey;
        menu.AppendMenuItem(L"设 置", ID_MENU_SETTINGS, eMenuItemType_Item, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"屏幕取号", ID_MENU_CAPTURE_ON, eMenuItemType_Item,
                            (mode == 0 || mode == 2 || mode == 3) ? kMenuItemChecked : 0, key.wModifiers,
                            key.wVirtualKey, L"将鼠标放在号码上方，或用鼠标选中号码取号\n", -1);
        menu.AppendMenuItem(L"关闭取号", ID_MENU_CAPTURE_OFF, eMenuItemType_Item, mode == 4 ? kMenuItemChecked : 0,
                            key.wModifiers, key.wVirtualKey, L"关闭屏幕取号\n", -1);
        menu.AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"显示主界面", ID_MENU_SHOW_MAIN, eMenuItemType_Item, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"更改用户", ID_MENU_CHANGE_USER, eMenuItemType_Item, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1);
        if (layer->GetReloginFlag()) {
            menu.AppendMenuItem(L"重新登录", ID_MENU_RELOGIN, eMenuItemType_Item, 0, 0, 0, L"", -1);
            menu.AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1);
        }
        menu.AppendMenuItem(L"退 出", ID_MENU_EXIT, eMenuItemType_Item, 0, 0, 0, L"", -1);
        menu.SetMenuWidth(160);
    } else {
        menu.AppendMenuItem(L"显示主界面", ID_MENU_SHOW_MAIN, eMenuItemType_Item, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"", 0, eMenuItemType_Separator, 0, 0, 0, L"", -1);
        menu.AppendMenuItem(L"退 出", ID_MENU_EXIT, eMenuItemType_Item, 0, 0, 0, L"", -1);
        menu.SetMenuWidth(120);
    }
    if (!menu.CreateMeun(m_hWnd, m_hWnd))
        return;
    CSkinResourceManager::SkinControl(eSRT_Menu, &menu);
    menu.MoveToFitPosition(at);
    menu.SetFocus();
}

// Builds the menu of the main menu button. Items and submenus are filled before any window is
// created, and the popup is held in the same member as the tray menu, so opening one replaces the
// other.
void ZAvuvEvirOdo::ShowMainMenu()
{
    m_pPopupMenu.reset();
    m_pPopupMenu = std::make_unique<CMenuEx>();
    CMenuEx& menu = *m_pPopupMenu;
    menu.AppendMenuItem(L"设 置", ID_MENU_SETTINGS, eMenuItemType_SubMenu, 0, 0, 0, L"", -1);
    menu.AppendMenuItem(L"帮 助", ID_MENU_HELP, eMenuItemType_SubMenu, 0, 0, 0, L"", -1);
    menu.AppendMenuItem(L"更改用户", ID_MENU_CHANGE_USER, eMenuItemType_Item, 0, 0, 0, L"", -1);
    menu.AppendMenuItem(L"退 出", ID_MENU_EXIT, eMenuItemType_Item, 0, 0, 0, L"", -1);
    menu.SetMenuWidth(120);
    CMenuBase* settings = menu.GetSubMenu(ID_MENU_SETTINGS);
    CMenuBase* help = menu.GetSubMenu(ID_MENU_HELP);
    if (settings) {
        settings->AppendMenuItem(L"个人设置", ID_MENU_PERSONAL_SETTINGS, eMenuItemType_Item, 0, 0, 0, L"", -1);
        settings->AppendMenuItem(L"系统设置", ID_MENU_SYSTEM_SETTINGS, eMenuItemType_Item, 0, 0, 0, L"", -1);
        settings->AppendMenuItem(L"通讯设置", ID_MENU_COMM_SETTINGS, eMenuItemType_Item, 0, 0, 0, L"", -1);
        settings->AppendMenuItem(L"短信设置", ID_MENU_SMS_SETTINGS, eMenuItemType_Item, 0, 0, 0, L"", -1);
        settings->SetMenuWidth(120);
    }
    if (help) {
        help->AppendMenuItem(L"使用帮助", ID_MENU_HELP, eMenuItemType_Item, 0, 0, 0, L"", -1);
        help->AppendMenuItem(L"关于", ID_MENU_ABOUT, eMenuItemType_Item, 0, 0, 0, L"", -1);
        help->SetMenuWidth(120);
    }
    if (!menu.CreateMeun(m_hWnd, m_hWnd))
        return;
    CSkinResourceManager::SkinControl(eSRT_Menu, &menu);
    // Submenus are created after the main menu because they need its window handle as parent; one
    // that fails is just left without a skin.
    for (CMenuBase* sub : {settings, help})
        if (sub && sub->CreateSubMeun(menu.GetSafeHwnd()))
            CSkinResourceManager::SkinControl(eSRT_Menu, sub);
    CRect button;
    if (CButtonEx* b = Tool(IDC_MF_MAIN_MENU); b && ::IsWindow(b->GetSafeHwnd()))
        b->GetWindowRect(&button);
    menu.MoveToFitPosition(button.TopLeft());
    menu.SetFocus();
}

// Unregisters first, so that no router notice reaches a half-dismantled window. The popups and
// child windows go next, while this window's handle is still valid, and the base class comes last.
void ZAvuvEvirOdo::OnDestroy()
{
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    KillTimer(kTopmostTimer);
    KillTimer(kHoverCardTimer);
    m_pPopupMenu.reset();
    m_pSeatMenu.reset();
    m_pOutMenu.reset();
    if (::IsWindow(m_PhoneTip.GetSafeHwnd()))
        m_PhoneTip.DestroyWindow();
    if (::IsWindow(m_ToolTip.GetSafeHwnd()))
        m_ToolTip.DestroyWindow();
    if (m_pLoginDlg && ::IsWindow(m_pLoginDlg->GetSafeHwnd()))
        m_pLoginDlg->DestroyWindow();
    m_pUpdateController.reset();
    CDialog::OnDestroy();
}

LRESULT ZAvuvEvirOdo::OnValidatePhoneDone(WPARAM, LPARAM lParam)
{
    // The answer-phone field follows the router's seat-phone notices; only the record is left.
    delete reinterpret_cast<tagPhoneInfoNode*>(lParam);
    return 0;
}

} // namespace shell
