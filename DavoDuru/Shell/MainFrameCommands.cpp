// The main window's commands: its menus, tool buttons and the three phone menus of its top
// area. Phone changes are requests to the authentication layer with the window's handle as
// cookie; their answers come back later as router messages (MainFrameNotices.cpp).
#include "MainFrameDlg.h"

#include "ClientConfig.h"
#include "GetWordController.h"
#include "NormalTimeouter.h"
#include "ServiceMAgent.h"
#include "ShellAccess.h"
#include "ShellHooks.h"
#include "ShellResource.h"
#include "ShellServices.h"
#include "SystemTipDlg.h"
#include "SystemTrayController.h"
#include "VLServiceLayer.h"

#include "SkinResourceManager.h"
#include "com/runtime.h"
#include "kxhelp/PhoneHelper.h"
#include "kxhelp/SOperation.h"
#include "win/codepage.h"
#include "mfc/hotkeys.h"
#include "mfc/shellapi.h"

#include <memory>
#include <unistd.h>

namespace shell {

namespace {

constexpr int kMessageBoxWidth = 340;
constexpr int kMessageBoxHeight = 151;
// The key of the group short-message window.
constexpr wchar_t kGroupWindowKey[] = L"123456";
// The service maker's business-card printing and multimedia-conference pages.
constexpr wchar_t kCardPrintingUrl[] = L"http://www.velmor.com/card/";
constexpr wchar_t kConferenceUrl[] = L"http://www.velmor.com/meeting/";

const wchar_t kOfflineFull[] = L"客户端已掉线，请上线后再次尝试。";
const wchar_t kOfflineShort[] = L"客户端已掉线，请上线后再次尝试！";
const wchar_t kLineInUse[] = L"通话中，请通话结束后再次尝试！";
const wchar_t kIdentityFailed[] = L"身份切换失败！";
const wchar_t kSeatPhoneFailed[] = L"切换接听话机失败！";
const wchar_t kSmsReceiverFailed[] = L"切换短信接收手机失败！";
const wchar_t kOutPhoneFailed[] = L"切换去电号码失败！";

// Gives all message boxes of these commands one size and returns the button pressed. Callers
// compare the result with IDYES for types 0x34 and 0x44 and with IDOK for 0x31; for 0x30 they
// ignore it.
int Box(CWnd* owner, const std::wstring& text, UINT type)
{
    return ShowSystemTip(text, type, kMessageBoxWidth, kMessageBoxHeight, owner);
}

// Can be null, so callers test it before use. The pointer is borrowed: nobody here releases it.
IVLAuthUtility* Utility()
{
    return CVLServiceLayer::GetInstance()->m_pUtility;
}

UINT Cookie(HWND hwnd)
{
    // Keeps the low 32 bits of the handle, so an answer's cookie has to be compared with a handle
    // shortened in the same way.
    return UINT(reinterpret_cast<uintptr_t>(hwnd));
}

// A seat phone of the authentication layer as the shell's phone record.
tagPhoneInfoNode ToPhoneInfo(const tagVLALayerPhoneNode& p)
{
    // The two records name their fields differently, so they are copied one by one.
    // SeatPhoneButton uses the result for the wizard and for the number shown in its question.
    tagPhoneInfoNode n;
    n.nPhoneType = p.nType;
    n.strCountryCode = p.TCountryCode;
    n.strAreaCode = p.TAreaCode;
    n.strPhoneNumber = p.TPhoneNumber;
    n.strExtention = p.TExtention;
    n.strShowNumber = p.TShowNumber;
    n.bBind = p.bBind;
    n.bValidation = p.bValidation;
    n.bIsHardSeatPhone = p.bIsHardSeatPhone;
    n.bIsAnswerPhone = p.bIsAnswerPhone;
    n.lPhoneMainKeyId = p.llMainKeyId;
    n.bUPSMessageRecver = p.bUPSMessageRecver;
    return n;
}

} // namespace

// A hot-key control and RegisterHotKey number the same keys differently: Shift is 1 in the control
// and 4 in MOD_SHIFT, Alt is 4 and 1, Control is 2 in both. Shift+Control, 3, therefore becomes 6.
// Other bits, such as the control's extended-key flag, are dropped.
UINT HotKeyControlToModifiers(UINT flags)
{
    UINT mods = 0;
    if (flags & 1)
        mods |= MOD_SHIFT;
    if (flags & 2)
        mods |= MOD_CONTROL;
    if (flags & 4)
        mods |= MOD_ALT;
    return mods;
}

// Menu ranges are tested before the single commands, since their items are numbered at run time.
// Only the low word counts; the notification code is not looked at. TRUE marks a command as
// handled, and unknown ones go to CDialog.
BOOL ZAvuvEvirOdo::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id >= ID_MENU_IDENTITY_FIRST && id <= ID_MENU_IDENTITY_LAST) {
        SwitchIdentity(id);
        return TRUE;
    }
    if (id >= ID_MENU_SEATPHONE_FIRST && id <= ID_MENU_SEATPHONE_ADD) {
        SwitchSeatPhone(id, m_pSeatMenu.get());
        return TRUE;
    }
    if (id >= ID_MENU_OUTPHONE_FIRST && id <= ID_MENU_OUTPHONE_BUY) {
        OutPhoneItem(id);
        return TRUE;
    }
    // The page number travels in a global because the settings command carries no argument.
    // Posting lets the present command finish before RunSettings reads it.
    auto settingsPage = [this](int page) {
        g_nSetupPageIndex = page;
        PostMessage(WM_COMMAND, ID_MENU_SETTINGS, 0);
    };
    switch (id) {
    case ID_MENU_EXIT: RunExitCommand(); return TRUE;
    case ID_MENU_SHOW_MAIN:
        // A minimised window needs SC_RESTORE, a hidden one SW_SHOW; a window already in view is
        // just brought to the front.
        if (IsIconic())
            SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        else if (!IsWindowVisible())
            ShowWindow(SW_SHOW);
        SetForegroundWindow();
        return TRUE;
    case ID_MENU_ABOUT: {
        CAboutDlg about;
        about.DoModal();
        return TRUE;
    }
    case ID_MENU_SETTINGS: RunSettings(); return TRUE;
    case ID_MENU_HELP: RunHelp(); return TRUE;
    case ID_MENU_CAPTURE_ON: CaptureOn(); return TRUE;
    case ID_MENU_CAPTURE_OFF: CaptureOff(); return TRUE;
    case ID_MENU_PERSONAL_SETTINGS: settingsPage(0); return TRUE;
    case ID_MENU_SYSTEM_SETTINGS: settingsPage(4); return TRUE;
    case ID_MENU_COMM_SETTINGS: settingsPage(8); return TRUE;
    case ID_MENU_SMS_SETTINGS: settingsPage(9); return TRUE;
    case ID_MENU_CHANGE_USER: ChangeUser(); return TRUE;
    case ID_MENU_RELOGIN: CVLServiceLayer::GetInstance()->RestartReloginNow(); return TRUE;
    case IDC_MF_USER_PICTURE: {
        const LONGLONG identity = CVLServiceMAgent::GetInstance()->GetIdentify();
        // Identity 0 is the personal one and opens page 1; with an organisation, say 57, page 2
        // opens with 57 as the organisation id.
        g_nSetupPageIndex = identity == 0 ? 1 : 2;
        g_llSetupOrgId = identity;
        RunSettings();
        return TRUE;
    }
    // Taken as handled without action, so that CDialog does not see the click.
    case IDC_MF_NAME: return TRUE;
    case IDC_MF_CARDS: OpenConfiguredPage(kCardPrintingUrl); return TRUE;
    case IDC_MF_BULK_SMS: BulkSms(); return TRUE;
    case IDC_MF_MULTI_CALL: {
        tagCallRequest request {};
        request.nRequestType = 3;
        CVLServiceMAgent::GetInstance()->DialRequest(&request);
        return TRUE;
    }
    case IDC_MF_GROUP_SMS:
        shell::ShortMessages().OpenGroupWindow(CVLServiceMAgent::GetInstance()->GetIdentify());
        return TRUE;
    case IDC_MF_SEND_MAIL: SendMail(); return TRUE;
    case IDC_MF_CONFERENCE: OpenConfiguredPage(kConferenceUrl); return TRUE;
    case IDC_MF_MAIN_MENU: ShowMainMenu(); return TRUE;
    case IDC_MF_RECHARGE: PostRouterMessage(eRouterMsg_OpenPayPage); return TRUE;
    case IDC_MF_PORTAL: PostRouterMessage(eRouterMsg_OpenHomePage); return TRUE;
    case IDC_MF_COMMUNITY: PostRouterMessage(eRouterMsg_OpenClubPage); return TRUE;
    case IDC_MF_CALL_CENTRE: PostRouterMessage(eRouterMsg_OpenQuickDialCenter); return TRUE;
    case IDC_MF_CALL_TASKS: CallTasks(); return TRUE;
    case IDC_MF_IDENTITY: ShowIdentityMenu(); return TRUE;
    case IDC_MF_ANSWER_PHONE: ShowSeatPhoneMenu(); return TRUE;
    case IDC_MF_DIRECT_LINE: ShowOutPhoneMenu(); return TRUE;
    case IDC_MF_SEPARATOR: return TRUE;
    default: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// There is one settings window at a time. An open one is brought forward even when the client is
// offline, and keeps the page it shows; opening a new one needs a connection.
void ZAvuvEvirOdo::RunSettings()
{
    HWND settings = GetAppWindowHandle(eAppWnd_Settings);
    if (settings && ::IsWindow(settings)) {
        ::ShowWindow(settings, SW_SHOW);
        ::SetForegroundWindow(settings);
        return;
    }
    if (CVLServiceLayer::GetInstance()->IsOnline()) {
        shell::SettingsWindow().StartSettings(g_nSetupPageIndex, g_llSetupOrgId);
        return;
    }
    Box(this, kOfflineFull, 0x30);
}

void ZAvuvEvirOdo::RunHelp()
{
    CClientConfig& config = CClientConfig::Instance();
    const std::wstring help = config.m_strHelpFilePath;
    // The path is converted because access takes narrow characters; 0 means that the file exists
    // and can be read. Otherwise the user is offered the online help.
    if (!help.empty() && ::access(vl::WideToUtf8(help).c_str(), R_OK) == 0) {
        // The layer starts the viewer with an argument vector built from these parts.
        const std::wstring parameters = L"-PATH " + CSOperation::GetModuleExeFolderPath();
        ::ShellExecuteW(m_hWnd, L"open", help.c_str(), parameters.c_str(), nullptr, SW_SHOW);
        return;
    }
    if (Box(this, L"未找到帮助主题，是否获得在线帮助？", 0x34) == IDYES)
        PostRouterMessage(eRouterMsg_OpenHelpPage);
}

void ZAvuvEvirOdo::OpenConfiguredPage(const std::wstring& url)
{
    // The browser opener takes http and https addresses only, as one argument.
    Shell().prompts->OpenUrl(url);
}

void ZAvuvEvirOdo::CaptureOn()
{
    CClientConfig& config = CClientConfig::Instance();
    const int old = config.GetCaptureMode();
    const int pre = config.m_nScreenCapturePreMode;
    // The modes are stored first, so the engine starts in the mode the balloon announces.
    config.SetScreenCaptureModes(pre == 4 ? 0 : pre, old);
    CGetWordController::GetInstance()->StartCapture();
    Shell().tray->ShowBalloon(L"屏幕取号模式已经开启...", 1000, 0);
    Shell().tray->SetActive(CVLServiceLayer::GetInstance()->IsOnline(), 0);
}

void ZAvuvEvirOdo::CaptureOff()
{
    CClientConfig& config = CClientConfig::Instance();
    // The float window is put away before the capture engine stops.
    shell::FloatWindow().DisableCaptions();
    shell::FloatWindow().CloseFloat();
    config.SetScreenCaptureModes(4, config.GetCaptureMode());
    CGetWordController::GetInstance()->StopCapture();
    Shell().tray->ShowBalloon(L"屏幕取号模式已经关闭...", 1000, 0);
    Shell().tray->SetActive(CVLServiceLayer::GetInstance()->IsOnline(), 4);
}

// Changes the account by restarting the program. The automatic-login flag of the present user is
// cleared first, otherwise the restarted program could log the same account in again. Without a
// database the restart is still requested.
void ZAvuvEvirOdo::ChangeUser()
{
    if (Box(this, L"您确定要退出，更换其他帐号登录吗？", 0x31) != IDOK)
        return;
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    layer->CreateDataBase();
    if (CComPtr<IDataBase> db = layer->GetDataBase()) {
        CComBSTR user(CVLServiceMAgent::GetInstance()->GetUserIdString().c_str());
        db->ModifyAutoLoginFlag(user, 0);
        // The local reference goes before the layer is asked to release its own; db must not be
        // used after this.
        db.Release();
        layer->ReleaseDataBase();
    }
    PostRouterMessage(eRouterMsg_Restart);
}

void ZAvuvEvirOdo::PostQuit()
{
    ::PostQuitMessage(0);
}

// Has two halves: up to the count of buffered messages the exit can still be refused and the
// method returns early; from the timer stop on, parts are shut down and there is no way back. New
// checks that may refuse the exit belong in the first half.
void ZAvuvEvirOdo::RunExitCommand()
{
    shell::IShortMessages& messages = shell::ShortMessages();
    // 1.-2.
    m_pQuickDial.Release();
    // Created if need be, so that CloseDlg can be called even when this window never opened the
    // mail dialog itself.
    if (!m_pGroupMail)
        Shell().create(CLSID_GroupSendMail, __uuidof(IGroupSendMail), reinterpret_cast<void**>(&m_pGroupMail.p));
    if (m_pGroupMail)
        m_pGroupMail->CloseDlg();
    // 3.-5. What still works refuses the exit.
    if (messages.IsGroupWindowOpen() && messages.IsGroupWindowWorking()) {
        Box(this, L"多人短信窗口正在释放资源，请稍后退出！", 0x30);
        return;
    }
    if (shell::ContactsWindow().IsImExportRunning()) {
        Box(this, L"正在导入联系人，请关闭后再退出！", 0x30);
        return;
    }
    // Up to 10 buffered messages are written out without asking; from 11 on the user decides, and
    // any answer but yes keeps the program running.
    const int buffered = messages.BufferedGroupMessageCount();
    if (buffered <= 10) {
        if (buffered > 0)
            messages.FlushGroupMessages(-1);
    } else if (Box(this, L"正在保存多人短信记录，确定退出？", 0x44) != IDYES) {
        return;
    }
    // 6.-9.
    CNormalTimeouter::GetInstance()->Stop();
    shell::ContactsWindow().CloseAllCallHistory();
    if (m_pMemos)
        m_pMemos->CloseAll();
    shell::CloseUIThreads();
    // 10.-14.
    CVLServiceLayer::GetInstance()->SetLoginState(eLoginState_LoggedOut);
    shell::UpdateParts().CancelDownloadTasks();
    m_PhoneTip.Reset();
    m_ToolTip.RemoveAllTools();
    CGetWordController::GetInstance()->DisableCapture();
    shell::FloatWindow().EndCaptureProgram();
    shell::FloatWindow().DestroyFloat();
    // 15.-17.
    ::UnregisterHotKey(m_hWnd, kHotKeyCapture);
    ::UnregisterHotKey(m_hWnd, kHotKeyMessage);
    // The menus name this window as their owner, so they are destroyed while it still exists.
    m_pPopupMenu.reset();
    m_pSeatMenu.reset();
    m_pOutMenu.reset();
    CSystemTrayController::GetInstance()->DestroyTrayIcon();
    ShowWindow(SW_HIDE);
    // Comes last: the quit message ends the message loop, and cleanup that relies on the loop
    // would not run after it.
    PostQuit();
}

void ZAvuvEvirOdo::BulkSms()
{
    tagUtilityDetail utility;
    // Only a default utility with product id 1 is accepted; with none or another one the click has
    // no effect.
    if (!CClientConfig::Instance().GetDefaultUtility(utility) || utility.llProductId != 1)
        return;
    // A utility that cannot be launched is taken as not installed, and its installer is opened
    // instead.
    if (!shell::UpdateParts().LaunchUtility(utility))
        shell::UpdateParts().OpenUtilityInstaller(utility);
}

void ZAvuvEvirOdo::CallTasks()
{
    // Without the quick-dial module no dialog opens, but the button's skin is still set anew.
    if (m_pQuickDial) {
        CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
        m_pQuickDial->OpenDialog(ULONGLONG(agent->GetUserId()), ULONGLONG(agent->GetIdentify()));
    }
    if (CButtonEx* b = Tool(IDC_MF_CALL_TASKS); b && ::IsWindow(b->GetSafeHwnd())) {
        // The present skin is taken off before the task button's normal one is put on.
        CSkinResourceManager::UnSkinControl(b->GetSafeHwnd());
        CSkinResourceManager::SkinControl(eSRT_MFQuickDialTaskButton, b);
    }
}

void ZAvuvEvirOdo::SendMail()
{
    // The object is created at the first use and then kept for later calls and for RunExitCommand.
    // The raw member is written directly, which is correct only while it is null; a held reference
    // would be lost.
    if (!m_pGroupMail)
        Shell().create(CLSID_GroupSendMail, __uuidof(IGroupSendMail), reinterpret_cast<void**>(&m_pGroupMail.p));
    if (!m_pGroupMail)
        return;
    m_pGroupMail->OpenDlg(nullptr, eGSMOpenDlgType_byObject);
}

// Must succeed before CallTasks can open its dialog. A failure is logged and leaves m_pQuickDial
// as it was.
void ZAvuvEvirOdo::CreateQuickDial()
{
    IQuickDialUI* created = nullptr;
    const HRESULT hr = Shell().create(CLSID_QuickDialUI, __uuidof(IQuickDialUI), reinterpret_cast<void**>(&created));
    if (hr != S_OK || !created) {
        // Any result but S_OK counts as failure, even a success code that came with an object, so
        // that object has to be released here.
        if (created)
            created->Release();
        shell::LogWriteA("加载快拨模块失败");
        return;
    }
    // Attach takes over the reference that the creation returned; an assignment would add a second
    // one that nobody releases.
    m_pQuickDial.Attach(created);
    CClientConfig& config = CClientConfig::Instance();
    CComBSTR host(config.m_strMainIpAddress.c_str());
    m_pQuickDial->SetHttpInfo(host, USHORT(config.m_nPortalPort));
}

// ---- the identity menu ----

void ZAvuvEvirOdo::ShowIdentityMenu()
{
    // The menu stays in the member after it is shown, because SwitchIdentity later looks up the
    // chosen item's organisation id in it.
    m_pPopupMenu.reset();
    m_pPopupMenu = std::make_unique<CMenuEx>();
    if (!CVLServiceMAgent::GetInstance()->BuildIdentityMenu(m_pPopupMenu.get()))
        return;
    m_pPopupMenu->SetMenuWidth(160);
    if (!m_pPopupMenu->CreateMeun(m_hWnd, m_hWnd))
        return;
    CSkinResourceManager::SkinControl(eSRT_Menu, m_pPopupMenu.get());
    CRect button;
    m_btnIdentity.GetWindowRect(&button);
    // The button is a window, so its rectangle is already in screen coordinates. The phone menus
    // below start from fields in client coordinates and have to convert them.
    m_pPopupMenu->MoveToFitPosition(CPoint(button.left, button.bottom));
    m_pPopupMenu->SetFocus();
}

// Turns the menu item into an organisation id and asks for the switch after a row of checks. The
// request is asynchronous: the cookie names this window for the answer, and nothing in the display
// changes here.
void ZAvuvEvirOdo::SwitchIdentity(UINT id)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    if (!m_pPopupMenu) {
        Box(this, kIdentityFailed, 0x30);
        return;
    }
    if (!layer->IsOnline()) {
        Box(this, kOfflineShort, 0x30);
        return;
    }
    if (layer->IsExistLineUsed()) {
        Box(this, kLineInUse, 0x30);
        return;
    }
    IVLAuthUtility* utility = Utility();
    if (!utility)
        return;
    bool found = false;
    const LONGLONG orgId = MenuItemData(m_pPopupMenu.get(), id, found);
    if (!found) {
        Box(this, kIdentityFailed, 0x30);
        return;
    }
    LONGLONG current = 0;
    ThrowIfFailed(utility->GetIdentify(&current));
    // Choosing the identity already in use is no error and ends without a message.
    if (current == orgId)
        return;
    bool readable = false;
    const std::wstring refusal = OrgSwitchRefusal(utility, orgId, readable);
    // Two cases share one box: if the rights could not be read, the general failure text appears,
    // otherwise the reason for the refusal.
    if (!readable || !refusal.empty()) {
        Box(this, readable ? refusal.c_str() : kIdentityFailed, 0x30);
        return;
    }
    // Set before the request goes out, so that an answer arriving at once finds it.
    m_bIdentityPending = true;
    if (layer->m_pAccount)
        ThrowIfFailed(layer->m_pAccount->SwitchIdentify(orgId, Cookie(m_hWnd)));
}

// ---- the answer-phone menu ----

void ZAvuvEvirOdo::ShowSeatPhoneMenu()
{
    // Read before the old menu is destroyed. A menu locked by a running phone change must not
    // become usable just by being opened again, and the float window's menu counts too: both have
    // to allow a choice.
    BOOL canSelect = m_pSeatMenu ? m_pSeatMenu->IsCanSelect() : TRUE;
    if (canSelect) {
        if (CSetPhoneMenu* floating = shell::FloatWindow().FloatAnswerPhoneMenu())
            canSelect = floating->IsCanSelect();
    }
    m_pSeatMenu.reset();
    auto menu = std::make_unique<CSetPhoneMenu>();
    if (!CVLServiceMAgent::GetInstance()->BuildSeatPhoneMenu(menu.get(), canSelect, m_hWnd))
        return;
    // Kept only after a successful build; if building fails, the member stays null and
    // OnSmsReceiverCheck ignores requests.
    m_pSeatMenu = std::move(menu);
    CancelFieldTip();
    CRect field;
    m_fldAnswerPhone.GetWindowRect(field);
    // The field is a drawn part of this window, and its rectangle is in client coordinates until
    // this conversion.
    ClientToScreen(&field);
    m_pSeatMenu->MoveToFitPosition1(CPoint(field.left, field.bottom));
    m_pSeatMenu->SetFocus();
}

// Common gate for phone changes: authentication layer present, client online, no line in use,
// tested in that order. The first obstacle shows its message and gives false. A null failure text
// leaves a missing layer unreported, but the other two are still shown.
bool ZAvuvEvirOdo::CheckPhoneChange(const wchar_t* failure)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    if (!Utility()) {
        if (failure)
            Box(this, failure, 0x30);
        return false;
    }
    if (!layer->IsOnline()) {
        Box(this, kOfflineFull, 0x30);
        return false;
    }
    if (layer->IsExistLineUsed()) {
        Box(this, kLineInUse, 0x30);
        return false;
    }
    return true;
}

// Posts the enable message to a menu that may be null or already destroyed. With onlyVisible set,
// a hidden menu is left alone. The phone requests here pass 0, 0 once they have been accepted.
void ZAvuvEvirOdo::PostMenuEnable(CSetPhoneMenu* menu, WPARAM wParam, LPARAM lParam, bool onlyVisible)
{
    if (!menu || !::IsWindow(menu->GetSafeHwnd()))
        return;
    if (onlyVisible && !menu->IsWindowVisible())
        return;
    menu->PostMessage(WM_MENUEX_ENABLE, wParam, lParam);
}

// The menu is an argument because the item ids have a meaning only in the menu that made them: the
// same id can stand for another phone in the float window's menu.
void ZAvuvEvirOdo::SwitchSeatPhone(UINT id, CSetPhoneMenu* menu)
{
    if (!CheckPhoneChange(kSeatPhoneFailed))
        return;
    if (id == ID_MENU_SEATPHONE_ADD) {
        // Adding a phone changes nothing yet: the wizard opens in mode 1 without a record.
        shell::AnswerPhoneWizards().OpenAnswerPhoneWizard(1, m_hWnd, nullptr);
        return;
    }
    if (id < ID_MENU_SEATPHONE_FIRST || id > ID_MENU_SEATPHONE_ADD)
        return;
    bool found = false;
    const LONGLONG key = MenuItemData(menu, id, found);
    // ThrowIfFailed throws on real errors and hands back success codes. S_FALSE is one of those
    // and means refused here, so it needs its own test.
    if (!found || ThrowIfFailed(Utility()->SwitchSeatPhone(key, Cookie(m_hWnd))) == S_FALSE) {
        Box(this, kSeatPhoneFailed, 0x30);
        return;
    }
    PostMenuEnable(menu, 0, 0, true);
    // Both menus offer the same phones, so the float window's menu is told as well.
    PostMenuEnable(shell::FloatWindow().FloatAnswerPhoneMenu(), 0, 0, true);
}

LRESULT ZAvuvEvirOdo::OnSmsReceiverCheck(WPARAM wParam, LPARAM lParam)
{
    if (!m_pSeatMenu)
        return 0;
    if (!CheckPhoneChange(kSmsReceiverFailed))
        return 0;
    const UINT id = UINT(wParam);
    // The add item is outside this range, as it stands for no phone. An lParam of 0 is ignored, so
    // the receiver changes by picking another phone, not by clearing the present one.
    if (id < ID_MENU_SEATPHONE_FIRST || id > ID_MENU_SEATPHONE_LAST || lParam == 0)
        return 0;
    bool found = false;
    const LONGLONG key = MenuItemData(m_pSeatMenu.get(), id, found);
    const LONGLONG org = CVLServiceMAgent::GetInstance()->GetIdentify();
    if (!found || ThrowIfFailed(Utility()->UpdateUPSMRecvMobile(org, key, Cookie(m_hWnd))) == S_FALSE) {
        Box(this, kSmsReceiverFailed, 0x30);
        return 0;
    }
    PostMenuEnable(m_pSeatMenu.get(), 0, 0, false);
    PostMenuEnable(shell::FloatWindow().FloatAnswerPhoneMenu(), 0, 0, true);
    return 0;
}

LRESULT ZAvuvEvirOdo::OnSeatPhoneButton(WPARAM wParam, LPARAM lParam)
{
    SeatPhoneButton(UINT(wParam), UINT(lParam), m_pSeatMenu.get(), m_hWnd);
    return 0;
}

// Handles the edit and delete buttons inside a menu item. The cookie is the window that is to get
// the answer, which need not be this one.
void ZAvuvEvirOdo::SeatPhoneButton(UINT button, UINT itemId, CSetPhoneMenu* menu, HWND cookie)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    if (!layer->IsOnline()) {
        Box(this, kOfflineFull, 0x30);
        return;
    }
    if (layer->IsExistLineUsed()) {
        Box(this, kLineInUse, 0x30);
        return;
    }
    IVLAuthUtility* utility = Utility();
    if (!utility)
        return;
    const LONGLONG org = CVLServiceMAgent::GetInstance()->GetIdentify();
    USHORT strategy = 0;
    ThrowIfFailed(utility->GetOrgUPSMRecvStrategy(org, &strategy));
    bool found = false;
    const LONGLONG key = MenuItemData(menu, itemId, found);
    tagVLALayerPhoneNode phone {};
    if (!found || ThrowIfFailed(utility->GetSeatPhoneById(key, &phone)) == S_FALSE)
        return;
    const tagPhoneInfoNode record = ToPhoneInfo(phone);
    // True when the phone receives the short messages and the organisation's strategy is not
    // client-only. It is set for editing as well as deleting and is already stored before the user
    // confirms the question.
    layer->m_bSmsReceiverRemoved = phone.bUPSMessageRecver && strategy != eALayer_UPSMRecvType_OnlyCient;
    if (button == ID_MENU_SEATPHONE_EDIT) {
        // The record is a local variable, so the pointer is good only until this method returns.
        shell::AnswerPhoneWizards().OpenAnswerPhoneWizard(2, cookie, &record);
        return;
    }
    if (button != ID_MENU_SEATPHONE_DELETE)
        return;
    std::wstring shown;
    // The question shows the number in its readable form, not the key that is sent to the layer.
    CPhoneHelper::ShowPhoneNumber(&record, shown, eToTelrecords);
    std::wstring question = L"您确认要删除接听话机" + shown + L"？";
    if (layer->m_bSmsReceiverRemoved)
        question += L"删除后，您需要重新设置短信接收手机";
    if (Box(this, question, 0x34) != IDYES)
        return;
    if (ThrowIfFailed(utility->DelSeatPhone(key, Cookie(cookie))) == S_FALSE)
        Box(this, L"删除接听话机失败！", 0x30);
}

// ---- the outgoing-number menu ----

void ZAvuvEvirOdo::ShowOutPhoneMenu()
{
    // False while a switch of the outgoing number is under way; no new menu opens in that time.
    if (!m_bOutSwitchAllowed)
        return;
    m_pOutMenu.reset();
    auto menu = std::make_unique<CDOutPhoneMenu>();
    if (!CVLServiceMAgent::GetInstance()->BuildOutPhoneMenu(menu.get(), m_hWnd))
        return;
    m_pOutMenu = std::move(menu);
    CancelFieldTip();
    CRect field;
    m_fldDirectLine.GetWindowRect(field);
    ClientToScreen(&field);
    m_pOutMenu->MoveToFitPosition1(CPoint(field.left, field.bottom));
    m_pOutMenu->SetFocus();
}

// The purchase item comes first and skips the online and line checks, as it just opens a page. The
// other items stand for numbers and pass all checks before a request is sent.
void ZAvuvEvirOdo::OutPhoneItem(UINT id)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    IVLAuthUtility* utility = Utility();
    if (id == ID_MENU_OUTPHONE_BUY) {
        if (!utility)
            return;
        const LONGLONG org = agent->GetIdentify();
        vlau::COrgDetail detail;
        const HRESULT hr = ThrowIfFailed(utility->GetOrgDetail(org, detail.get()));
        const bool role = detail->bHasRole != 0;
        if (hr != S_OK)
            return;
        // A member of an organisation without a role is told to ask the administrator. Identity 0,
        // the personal one, goes on to the page whatever the role.
        if (org != 0 && !role) {
            Box(this, L"请联系组织管理员分配号码！", 0x30);
            return;
        }
        agent->OpenPhoneNumberManagePage(org);
        return;
    }
    if (!m_bOutSwitchAllowed || !m_pOutMenu)
        return;
    if (!layer->IsOnline()) {
        Box(this, kOfflineShort, 0x30);
        return;
    }
    if (layer->IsExistLineUsed()) {
        Box(this, kLineInUse, 0x30);
        return;
    }
    bool found = false;
    const LONGLONG key = MenuItemData(m_pOutMenu.get(), id, found);
    if (!found || !utility) {
        Box(this, kOutPhoneFailed, 0x30);
        return;
    }
    vlau::COutPhoneArray list;
    // The list is read afresh, since the numbers may have changed after the menu was built; a key
    // that is no longer in it ends with the failure message.
    const HRESULT hr = ThrowIfFailed(utility->GetOutPhoneList(agent->GetIdentify(), list.get()));
    if (hr == S_FALSE || list->nSize <= 0 || !list->pArray) {
        Box(this, kOutPhoneFailed, 0x30);
        return;
    }
    // With a single number there is nothing to switch to.
    if (list->nSize == 1)
        return;
    const tagVLALayerOutPhone* chosen = nullptr;
    for (int i = 0; i < list->nSize; ++i)
        if (list->pArray[i].llMainKeyId == key)
            chosen = &list->pArray[i];
    if (!chosen) {
        Box(this, kOutPhoneFailed, 0x30);
        return;
    }
    // The number is already the one in use, so no request is needed.
    if (chosen->bBind)
        return;
    // Locked before the request, so a second choice cannot overtake the first. Here the lock is
    // lifted only when the layer refuses with S_FALSE; after an accepted request it stays.
    m_bOutSwitchAllowed = false;
    // Hiding the number has a call of its own that takes no key.
    const HRESULT sent = chosen->eType == eALayer_OPhoneType_Hide
        ? ThrowIfFailed(utility->SetHideOutPhone(Cookie(m_hWnd)))
        : ThrowIfFailed(utility->SwitchOutPhone(key, Cookie(m_hWnd)));
    if (sent == S_FALSE) {
        Box(this, kOutPhoneFailed, 0x30);
        m_bOutSwitchAllowed = true;
    }
}

} // namespace shell
