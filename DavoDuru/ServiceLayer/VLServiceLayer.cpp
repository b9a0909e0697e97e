/*
 * Runs the client's side of the account, telephone, contact and message services: starts and stops
 * them, logs in, recovers from a lost link and turns service events into router messages. The
 * event sinks translate service codes and post them; the layer's hidden window, registered as a
 * router observer, gets them back in OnRouterMsg and moves the login state along. Waiting is done
 * by timers that return through OnTimer. CreateHiddenWindow must have run before router messages
 * or timers reach the layer, and StartServices before Login can send anything. The credentials and
 * the database pointer each have their own lock.
 */
#include "VLServiceLayer.h"
#include "DataBase_records.h"
#include "VersionNumber.h"

#include "kxhelp/KXHelp.h"
#include "GetWordController.h"
#include "NormalTimeouter.h"
#include "PhoneText.h"
#include "ServiceWrappers.h"
#include "ServiceMAgent.h"
#include "ShellHooks.h"
#include "StructProc.h"
#include "QPKernel_i.h"
#include "VLContactAppCom_i.h"
#include "com/runtime.h"
#include "com/variant.h"
#include "win/codepage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <cwchar>
#include <utility>

namespace shell {

namespace {

// Atomic because the event sinks reach the layer through GetInstance on threads of their own; a
// plain pointer would race with SetInstance.
std::atomic<CVLServiceLayer*> g_instance {nullptr};
std::atomic<LONG> g_mainWindowState {eMainWindow_NotYet};

// Arguments left out are sent as zero or null. A payload may be a local of the caller, since the
// router makes its own copy before PostRouterMessage returns.
void Post(INT type, INT param = 0, LONG_PTR value = 0, INT source = 0, INT size = 0, void* payload = nullptr)
{
    tagRouterMessage msg;
    msg.nType = type;
    msg.nParam = param;
    msg.lValue = value;
    msg.nSource = source;
    msg.nPayloadSize = size;
    msg.pPayload = payload;
    PostRouterMessage(msg);
}

// The address points at memory this function neither copies nor owns. A null VARIANT gives null,
// which the callers have to handle.
void* VariantPointer(VARIANT* v)
{
    return v ? vl::com::ByRefAddress(v) : nullptr;
}

} // namespace

BEGIN_MESSAGE_MAP(CVLServiceLayer, CWnd)
    ON_WM_CREATE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CVLServiceLayer::CVLServiceLayer() = default;

CVLServiceLayer::~CVLServiceLayer()
{
    m_pContactForSearch.Release();
    m_pMessage.Release();
    {
        std::lock_guard<std::mutex> lock(m_dbLock);
        m_pDataBase.Release();
    }
    m_pContactForCalls.Release();
    m_pContact.Release();
    m_pTelephone.Release();
    m_pUtility.Release();
    m_pAccount.Release();
    m_pSession.Release();
    if (GetSafeHwnd() && IsWindow(GetSafeHwnd()))
        DestroyWindow();
    // The exchange clears g_instance only when it still points here, so destroying a layer that
    // SetInstance has replaced leaves the replacement in place.
    CVLServiceLayer* self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

// A layer set by SetInstance wins. Otherwise the static's initializer makes one, once even when
// threads race, and publishes it only if the slot is still empty.
CVLServiceLayer* CVLServiceLayer::GetInstance()
{
    if (CVLServiceLayer* p = g_instance.load())
        return p;
    // Lives to the end of the process: its windows must not outlive the window layer.
    static CVLServiceLayer* instance = [] {
        auto* p = new CVLServiceLayer;
        CVLServiceLayer* none = nullptr;
        g_instance.compare_exchange_strong(none, p);
        return p;
    }();
    CVLServiceLayer* p = g_instance.load();
    return p ? p : instance;
}

void CVLServiceLayer::SetInstance(CVLServiceLayer* layer)
{
    g_instance = layer;
}

LONG CVLServiceLayer::MainWindowState()
{
    return g_mainWindowState.load();
}

void CVLServiceLayer::SetMainWindowState(LONG state)
{
    g_mainWindowState = state;
}

bool CVLServiceLayer::CreateHiddenWindow()
{
    if (GetSafeHwnd())
        return true;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return CreateEx(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr) != FALSE;
}

// A failed base OnCreate returns -1, which aborts the window before the layer is registered as an
// observer. The observer kind is set first so that it is in place at registration.
int CVLServiceLayer::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_nObserverKind = eObserver_ServiceLayer;
    CMessageRouter::GetInstance()->Subject().RegisterObserver(this);
    return 0;
}

// ---- start and stop -------------------------------------------------------------------------

int CVLServiceLayer::InitServices()
{
    // Neither failure stops the start: each is logged and the function returns 0 in every case, so
    // its result does not tell whether the services run.
    if (!StartServices())
        AppLogWrite(L"加载服务模块失败");
    if (!GetDataBase() && !CreateDataBase())
        AppLogWrite(L"加载数据库模块失败");
    CGetWordController::GetInstance()->CreateHiddenWindow();
    return 0;
}

// Returns 1 only when every service exists, and 0 at the first step that fails; what was created
// before that step stays in the members until StopServices releases it. The session comes first:
// the other services are created only once its engine reports that it started.
int CVLServiceLayer::StartServices()
{
    const ShellHooks& shell = Shell();
    auto create = [&](const CLSID& clsid, auto& ptr) {
        using I = std::remove_reference_t<decltype(*ptr.p)>;
        HRESULT hr = shell.create(clsid, __uuidof(I), reinterpret_cast<void**>(&ptr.p));
        return hr;
    };
    if (!m_pSession) {
        HRESULT hr = create(CLSID_VLServiceSession, m_pSession);
        if (hr == S_FALSE || FAILED(hr) || !m_pSession)
            return 0;
    }
    // The sink is connected before the engine starts, so the state events of the start are not
    // missed.
    AdviseSink(m_SessionSink, m_pSession);
    CComBSTR logPath(shell.config->GetLogPath().c_str());
    if (ThrowIfFailed(m_pSession->SetLogPath(logPath)) == S_FALSE)
        return 0;
    std::vector<VL_SERVER_INFO> servers = shell.config->GetAuthServers();
    if (!servers.empty()) {
        // The list only points into servers, which therefore has to live until SetServerParam
        // returns. With no servers configured the call is skipped.
        VL_SERVER_INFO_ARRAY list {INT(servers.size()), servers.data()};
        if (ThrowIfFailed(m_pSession->SetServerParam(eVLSV_SERVER_AUTH, &list)) == S_FALSE)
            return 0;
    }
    LONG started = 0;
    ThrowIfFailed(m_pSession->StartServiceEngine(0, 0, &started));
    if (started == 0)
        return 0;

    HRESULT hr = create(CLSID_VLAccountService, m_pAccount);
    if (hr == S_FALSE || FAILED(hr) || !m_pAccount)
        return 0;
    m_pAccount->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&m_pUtility.p));
    if (!m_pUtility)
        return 0;
    AdviseSink(m_AccountSink, m_pAccount);

    create(CLSID_VLTelephoneService, m_pTelephone);
    if (!m_pTelephone)
        return 0;
    AdviseSink(m_TelephoneSink, m_pTelephone);

    create(CLSID_VLContactService, m_pContact);
    if (!m_pContact)
        return 0;
    AdviseSink(m_ContactSink, m_pContact);
    m_pContactForCalls = m_pContact;

    hr = create(CLSID_VLMsgService, m_pMessage);
    if (hr == S_FALSE || FAILED(hr) || !m_pMessage)
        return 0;
    if (FAILED(AdviseSink(m_MessageSink, m_pMessage)))
        return 0;
    shell.messages->Initialize();
    return 1;
}

// Each sink is unadvised before its service is released, so no event comes in through it from a
// service being taken down. Null members are skipped, so this also works after a start that failed
// half-way.
int CVLServiceLayer::StopServices()
{
    // The search's own contact service holds the contacts application, and through it the
    // contact protocol's link: it goes with the engine, not at process exit.
    m_pContactForSearch.Release();
    if (m_pContact) {
        m_ContactSink.DispEventUnadvise(m_pContact);
        m_pContactForCalls.Release();
        m_pContact.Release();
    }
    if (m_pTelephone) {
        m_TelephoneSink.DispEventUnadvise(m_pTelephone);
        m_pTelephone.Release();
    }
    m_pUtility.Release();
    if (m_pAccount) {
        m_AccountSink.DispEventUnadvise(m_pAccount);
        m_pAccount.Release();
    }
    // The sink is already off when Logout runs, so this logout posts no router message through it.
    // The engine is stopped after the logout and before the session is released.
    if (m_pSession) {
        m_SessionSink.DispEventUnadvise(m_pSession);
        m_pSession->Logout(0);
        m_pSession->StopServiceEngine(0);
        m_pSession.Release();
    }
    if (m_pMessage) {
        m_MessageSink.DispEventUnadvise(m_pMessage);
        m_pMessage.Release();
    }
    CNormalTimeouter::GetInstance()->RemoveAll();
    return 1;
}

// Success is judged by the pointer, not by the HRESULT of the creation. The mutex is held
// throughout, so a second thread waits and then finds the pointer set.
int CVLServiceLayer::CreateDataBase()
{
    // Windows, sinks and workers ask for the database on their own threads: one creation.
    std::lock_guard<std::mutex> lock(m_dbLock);
    if (m_pDataBase)
        return 1;
    Shell().create(CLSID_DataBase, __uuidof(IDataBase), reinterpret_cast<void**>(&m_pDataBase.p));
    if (!m_pDataBase) {
        AppLogWriteF(L"打开登录帐号配置表数据库失败,错误码: [%d]", 4);
        return 0;
    }
    return 1;
}

// Returns a counted copy taken under the lock, so a caller's database stays alive even if
// ReleaseDataBase runs meanwhile. The result is null when the creation fails.
CComPtr<IDataBase> CVLServiceLayer::GetDataBase()
{
    {
        std::lock_guard<std::mutex> lock(m_dbLock);
        if (m_pDataBase)
            return m_pDataBase;
    }
    // Called outside the lock: CreateDataBase takes the same non-recursive mutex and would
    // deadlock. The pointer is then read again under the lock, as ReleaseDataBase may have run in
    // between.
    CreateDataBase();
    std::lock_guard<std::mutex> lock(m_dbLock);
    return m_pDataBase;
}

int CVLServiceLayer::ReleaseDataBase()
{
    std::lock_guard<std::mutex> lock(m_dbLock);
    m_pDataBase.Release();
    return 1;
}

std::wstring CVLServiceLayer::GetAccount()
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    return m_strAccount;
}

std::wstring CVLServiceLayer::GetPasswordMD5()
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    return m_strPasswordMD5;
}

std::wstring CVLServiceLayer::GetPlainPassword()
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    return m_strPlainPassword;
}

int CVLServiceLayer::IsExistLineUsed()
{
    if (!m_pTelephone)
        return 0;
    LONG count = 0, flag = 0;
    ThrowIfFailed(m_pTelephone->IsExistLineUsed(&count, &flag));
    return flag != 0 || count > 0 ? 1 : 0;
}

// ---- login ------------------------------------------------------------------------------------

void CVLServiceLayer::SetAccount(const std::wstring& account)
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    m_strAccount = account;
}

// Keeps both forms: Login sends the plain text the first time and keeps the digest for later
// logins. An empty text leaves the earlier digest untouched.
void CVLServiceLayer::SetPassword(const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    m_strPlainPassword = text;
    m_bPlainPasswordKnown = 1;
    if (!text.empty()) {
        // The service knows the digest of the password's bytes in the ANSI code page.
        std::string digest = CMD5::EncodeLowerCase(vl::WideToGbk(text));
        m_strPasswordMD5.assign(digest.begin(), digest.end());
    }
}

// For a password known only by its digest. The characters are overwritten before clear(), which by
// itself need not erase them from the buffer. The flag set to 0 makes Login send the digest.
void CVLServiceLayer::SetPasswordHash(const std::wstring& digest)
{
    std::lock_guard<std::mutex> lock(m_credentialsLock);
    std::fill(m_strPlainPassword.begin(), m_strPlainPassword.end(), L'\0');
    m_strPlainPassword.clear();
    m_strPasswordMD5 = digest;
    m_bPlainPasswordKnown = 0;
}

void CVLServiceLayer::StartTimer(UINT_PTR id, UINT ms)
{
    Shell().timers->KillTimer(GetSafeHwnd(), id);
    Shell().timers->SetTimer(GetSafeHwnd(), id, ms);
}

void CVLServiceLayer::StopTimer(UINT_PTR id)
{
    Shell().timers->KillTimer(GetSafeHwnd(), id);
}

// Only sends the request; the outcome arrives later as eRouterMsg_Login and goes to OnLoginResult.
// So 1 means already online or asked, even when the session answers S_FALSE, and 0 means there is
// no session.
int CVLServiceLayer::Login()
{
    if (!m_pSession)
        return 0;
    if (m_nLoginState & eLoginState_Online)
        return 1;
    m_nLoginState = eLoginState_LoggingIn;
    std::wstring account, password;
    LONG reserved = 0;
    {
        // The secret and the flag that tells its form are read under one lock, so they match.
        // Plain text goes with 0, the digest with 1.
        std::lock_guard<std::mutex> lock(m_credentialsLock);
        account = m_strAccount;
        password = m_bPlainPasswordKnown ? m_strPlainPassword : m_strPasswordMD5;
        reserved = m_bPlainPasswordKnown ? 0 : 1;
    }
    CComBSTR user(account.c_str()), secret(password.c_str());
    std::fill(password.begin(), password.end(), L'\0');
    HRESULT hr = m_pSession->Login(user, secret, reserved);
    if (secret.m_str)
        std::fill(secret.m_str, secret.m_str + wcslen(secret.m_str), L'\0');
    {
        // The session has what it needs; from here on only the digest is kept (relogins send it).
        std::lock_guard<std::mutex> lock(m_credentialsLock);
        // Without a digest the plain text has to stay, or the next login would have nothing to
        // send. After the switch a relogin sends the digest with 1.
        if (m_bPlainPasswordKnown && !m_strPasswordMD5.empty()) {
            std::fill(m_strPlainPassword.begin(), m_strPlainPassword.end(), L'\0');
            m_strPlainPassword.clear();
            m_bPlainPasswordKnown = 0;
        }
    }
    // Checked only now because ThrowIfFailed may throw, and a throw straight after the Login call
    // would skip the wiping above.
    ThrowIfFailed(hr);
    if (hr == S_FALSE) {
        m_nLoginState = eLoginState_Idle;
    } else {
        StartTimer(eTimer_LoginTimeout, 180000);
        Shell().tray->ShowItemDetail(3, L"正在登录...");
    }
    return 1;
}

// Ends the session and brings the state back to Idle. With the LoggedOut bit already set, the tray
// and the state are left alone and only the timers and the session are handled.
void CVLServiceLayer::Logout()
{
    ITrayNotices* tray = Shell().tray;
    // The tray text depends on the state before the reset below. ForcedOffline is tested before
    // Online because OnForcedOffline adds its bit to the existing state: Online plus ForcedOffline
    // has to give the forced-offline text.
    LONG state = m_nLoginState;
    if (!(state & eLoginState_LoggedOut)) {
        if (state & eLoginState_LoggingIn)
            tray->RemoveItemDetail();
        tray->SetActive(false, Shell().config->GetCaptureMode());
        if (state & eLoginState_LoggingIn)
            tray->SetTooltipText(L"登陆失败，\r\n请输入正确的账号信息或重启客户端后重试！");
        else if (state & eLoginState_ForcedOffline)
            tray->SetTooltipText(L"您的帐号在另一地点登录，您被迫下线。");
        else if (state & eLoginState_Online)
            tray->SetTooltipText(L"客户端掉线，\r\n2秒钟后程序将自动侦测网络连接状态，重新登录到服务器！");
        else
            tray->SetWelcomeTip();
        m_nLoginState = eLoginState_Idle;
    }
    // After the reset above the state is Idle, so the wait is stopped. It survives only when the
    // state still holds Online, which takes the LoggedOut bit beside it, and fewer than three
    // attempts were made.
    if (!((m_nLoginState & eLoginState_Online) && m_nReloginAttempts < 3))
        StopTimer(eTimer_ReloginWait);
    for (UINT_PTR id : {eTimer_Relogin, eTimer_Capture, eTimer_AreaCode, eTimer_LoginTimeout})
        StopTimer(id);
    if (m_pSession)
        m_pSession->Logout(0);
}

// Arms the first step of a relogin: OnTimer checks the network after 2 s and, if it answers, logs
// in 3 s later, so about 5 s after the loss at best. Does nothing unless m_bRelogin is set.
int CVLServiceLayer::StartRelogin()
{
    if (!m_bRelogin)
        return 0;
    AppLogWriteF(L"客户端掉线，准备重新登录服务器，连接次数 %d", int(m_nReloginAttempts));
    StopTimer(eTimer_Relogin);
    StartTimer(eTimer_ReloginWait, 2000);
    return 1;
}

void CVLServiceLayer::RestartReloginNow()
{
    m_nReloginAttempts = 0;
    if (!m_bRelogin)
        return;
    StopTimer(eTimer_Relogin);
    StartTimer(eTimer_Relogin, 1000);
}

void CVLServiceLayer::OnLoginResult(int result)
{
    IShortMessageHost* messages = Shell().messages;
    if (!m_bRelogin && messages->GetSMessageCount() < 1) {
        Shell().tray->RemoveItemDetail();
        m_bTraySettled = 1;
    }
    if (result == eVLSS_STATE_RESULT_FAILED)
        return;
    if (m_bRelogin) {
        AppLogWriteF(L"客户端掉线，重新登录服务器成功，连接次数 %d", int(m_nReloginAttempts));
        m_bRelogin = 0;
        m_nReloginAttempts = 0;
    }
    ++m_nLoginCount;
    m_nLoginState = eLoginState_Online;
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    agent->SaveLoginAccount();
    LoadAccountConfig();
    agent->ClearOrgLists();
    agent->LoadKnownOrgs();
    if (agent->FindNewOrgs() > 0)
        StartTimer(eTimer_NewOrgs, 5000);
    agent->StoreOrgList();
    messages->RestartInstantMsgTimer();
    if (!CGetWordController::GetInstance()->IsEnabled())
        StartTimer(eTimer_Capture, 2000);
    Post(eRouterMsg_LoggedIn1);
    Post(eRouterMsg_LoggedIn2);
    Post(eRouterMsg_LoggedIn3);
    if (Shell().mainWindow->HasMainWindow() && Shell().mainWindow->HasUpdateData())
        UpgradeCheck(1);
}

// Matches m_AccountConfig with the user's stored row: an existing row overwrites the modes and
// area code in memory, a missing one is added. Returns 0 without a database or user id and 1
// otherwise, even when the read or the insert answered S_FALSE and was only logged.
int CVLServiceLayer::LoadAccountConfig()
{
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    std::wstring userId = agent->GetUserIdString();
    std::wstring areaCode = agent->GetAreaCode();
    CComPtr<IDataBase> db = GetDataBase();
    if (!db || userId.empty())
        return 0;
    CComBSTR id(userId.c_str());
    LONG exists = 0;
    ThrowIfFailed(db->IsAccountConfigExist(id, &exists));
    if (exists) {
        vldb::CAccountConfig config;
        if (ThrowIfFailed(db->GetAccountConfig(id, config.get())) == S_FALSE) {
            AppLogWriteF(L"读取账号配置%s到帐号配置表失败!", GetAccount().c_str());
        } else {
            m_AccountConfig.nSMSendMode = config->nSMSendMode;
            m_AccountConfig.nSMMsgMode = config->nSMMsgMode;
            m_AccountConfig.SetAreaCode(config->pAreaCode ? config->pAreaCode : L"");
        }
    } else {
        // The record borrows its texts from id and area, so both must outlive AddAccountConfig.
        // The modes come from m_AccountConfig, the area code from the agent.
        tagAccountConfig config {};
        config.pOAInternalID = id;
        config.nSMSendMode = m_AccountConfig.nSMSendMode;
        config.nSMMsgMode = m_AccountConfig.nSMMsgMode;
        CComBSTR area(areaCode.c_str());
        config.pAreaCode = area;
        config.nChangeCallMode = 0;
        if (ThrowIfFailed(db->AddAccountConfig(&config)) == S_FALSE)
            AppLogWriteF(L"增加账号配置%s到帐号配置表失败!", GetAccount().c_str());
    }
    return 1;
}

int CVLServiceLayer::UpgradeCheck(BYTE mode)
{
    const std::wstring text = Shell().config->GetVersionText();
    int parts = 0;
    std::wstring version = text.empty() ? std::wstring() : FormatVersionNumber(text, parts);
    if (version.empty() || !m_pSession)
        return 0;
    std::wstring updateTime = Shell().mainWindow->HasMainWindow() ? Shell().mainWindow->GetLastUpdateTime() : L"";
    UINT answer = 0;
    CComBSTR v(version.c_str()), t(updateTime.c_str());
    ThrowIfFailed(m_pSession->UpgradeCheck(v, t, mode, &answer));
    return answer != 0 ? 1 : 0;
}

void CVLServiceLayer::OnTimer(UINT_PTR id)
{
    // Window timers repeat; stopping the one that fired makes each of them one-shot, and a case
    // that needs another round starts it again.
    StopTimer(id);
    switch (id) {
    case eTimer_ReloginWait:
        // A login begun in the meantime is no longer Idle and ends the chain here. While the
        // network is down the check repeats after 2 s; once it is up, the login follows in 3 s.
        if (m_nLoginState & eLoginState_Idle) {
            if (Shell().mainWindow->CheckNetworkAlive())
                StartTimer(eTimer_Relogin, 3000);
            else
                StartTimer(eTimer_ReloginWait, 2000);
        }
        break;
    case eTimer_Relogin:
        if (!m_bRelogin) {
            Shell().tray->SetTooltipText(L"登陆失败，\r\n可能是您的网络不正常！");
            break;
        }
        ++m_nReloginAttempts;
        // The restart applies only if no login has succeeded yet: the third attempt then posts
        // eRouterMsg_Restart instead of logging in. A client that was online before keeps trying
        // past three attempts.
        if (m_nReloginAttempts >= 3 && m_nLoginCount == 0) {
            Shell().tray->RemoveItemDetail();
            Post(eRouterMsg_Restart);
        } else {
            Shell().tray->SetTooltipText(L"正在登陆服务器...");
            Login();
        }
        break;
    case eTimer_Capture:
        if (Shell().config->GetCaptureMode() == eCaptureMode_Off)
            CGetWordController::GetInstance()->StopCapture();
        else
            CGetWordController::GetInstance()->StartCapture(false);
        break;
    case eTimer_AreaCode:
        Shell().prompts->ShowAreaCodeDialog();
        break;
    case eTimer_LoginTimeout: {
        // OnLoginResult does not stop this timer, so it can fire after a successful login; the
        // LoggingIn bit is gone by then and nothing happens. A login still pending is given up.
        LONG state = m_nLoginState;
        if (state != eLoginState_LoggedOut && (state & eLoginState_LoggingIn)) {
            Logout();
            Post(eRouterMsg_LoginPanelMode, 0, 3);
            Shell().tray->RemoveItemDetail();
        }
        break;
    }
    case eTimer_NewOrgs:
        Post(eRouterMsg_NewOrgs);
        break;
    default:
        break;
    }
}

void CVLServiceLayer::OnRouterMsg(tagRouterMessage* msg)
{
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    switch (msg->nType) {
    case eRouterMsg_Login:
        OnLoginResult(msg->nParam);
        break;
    case eRouterMsg_Logout:
        m_nLoginState |= eLoginState_LoggedOut;
        break;
    case eRouterMsg_SeatPhoneAdded:
    case eRouterMsg_SeatPhoneSwitched:
    case eRouterMsg_SeatPhoneDeleted:
    case eRouterMsg_SeatPhoneModified:
        Post(eRouterMsg_SeatPhonesChanged);
        break;
    case eRouterMsg_OutPhoneReset:
    case eRouterMsg_OutPhoneSwitched:
        Post(eRouterMsg_OutPhonesChanged);
        break;
    case eRouterMsg_IdentitySwitched:
        if (SHORT(msg->nParam) != 0)
            Post(eRouterMsg_IdentityChanged, SHORT(msg->nParam));
        break;
    case eRouterMsg_Network:
        OnNetworkEvent(msg->nParam);
        break;
    case eRouterMsg_IVRProfile:
        OnProfileCompletion();
        break;
    case eRouterMsg_HardSeatProfile:
        OnIncompleteProfile();
        break;
    case eRouterMsg_ForceOffline:
        OnForcedOffline(msg->nParam);
        break;
    case eRouterMsg_OrgMessage:
        OnOrgMessage(static_cast<const tagVLALayerIMNoticeMessage*>(msg->pPayload));
        break;
    case eRouterMsg_OpenHomePage:
        agent->OpenPersonalHomePage();
        break;
    case eRouterMsg_OpenClubPage:
        agent->OpenClubPage();
        break;
    case eRouterMsg_OpenQuickDialCenter:
        agent->OpenQuickDialCenter();
        break;
    case eRouterMsg_OpenHelpPage:
        agent->OpenHelpPage();
        break;
    case eRouterMsg_OpenPayPage:
        agent->OpenPayPage(agent->GetIdentify());
        break;
    case eRouterMsg_LoggedIn1:
        if (agent->GetAreaCode().empty())
            StartTimer(eTimer_AreaCode, 1000);
        break;
    case eRouterMsg_LoggedIn2:
        if (m_pSession)
            ThrowIfFailed(m_pSession->ClientIsReady());
        break;
    case eRouterMsg_UserDetailEdited:
        OnUserDetailEdited(msg->lValue);
        break;
    default:
        break;
    }
}

// A parameter of 0 is the loss of the link; another value only brings back the login text. A loss
// in the Idle state has nothing to end and is ignored.
void CVLServiceLayer::OnNetworkEvent(int param)
{
    if (param != 0) {
        Shell().tray->ShowItemDetail(3, L"正在登录...");
        return;
    }
    if (m_nLoginState & eLoginState_Idle)
        return;
    AppLogWriteF(L"客户端掉线，错误码 %d", 0);
    Post(eRouterMsg_LinkLost);
    // Only a client that was online starts a new relogin series. If the link drops during a
    // relogin, the state is LoggingIn: m_bRelogin and the attempt count stay, and StartRelogin
    // below goes on with them.
    if (m_nLoginState & eLoginState_Online) {
        m_bRelogin = 1;
        m_nReloginAttempts = 0;
    } else {
        Post(eRouterMsg_LoginPanelMode, 0, 2);
    }
    // Logout has to come first: it stops the relogin timers and leaves the state Idle, which
    // OnTimer requires. The other way round, the wait just started would be stopped at once.
    Logout();
    StartRelogin();
}

// Asks for the missing name and e-mail and sends them to the session. The loop goes round again
// only for an error without a branch of its own, and only if the user agrees.
void CVLServiceLayer::OnProfileCompletion()
{
    if (!m_pAccount) {
        Logout();
        Post(eRouterMsg_LoginPanelMode, 0, 0);
        return;
    }
    // The user may need longer than the three minutes of the login timeout, so it is off while the
    // dialog is open and starts afresh when the details are accepted.
    StopTimer(eTimer_LoginTimeout);
    IPrompts* prompts = Shell().prompts;
    for (;;) {
        std::wstring name, email;
        if (!prompts->ShowIVRCheckDialog(name, email)) {
            Logout();
            Post(eRouterMsg_LoginPanelMode, 0, 0);
            return;
        }
        USHORT code = 0;
        CComBSTR n(name.c_str()), e(email.c_str());
        if (m_pSession)
            ThrowIfFailed(m_pSession->CompleteIVRInfo(n, e, &code));
        if (code == ALAYER_ERROR_SUCCESS) {
            StartTimer(eTimer_LoginTimeout, 180000);
            return;
        }
        if (code == ALAYER_ERROR_IVREMAILUSED) {
            prompts->MessageBox(L"邮箱已经被使用，请重新输入！", 0x30);
            return;
        }
        if (code == ALAYER_ERROR_IVRNOTNEEDED) {
            prompts->MessageBox(L"非IVR注册或注册信息已完善！", 0x30);
            return;
        }
        if (prompts->MessageBox(L"基本资料保存失败，是否继续！", MB_YESNO | MB_ICONWARNING) != IDYES) {
            Logout();
            Post(eRouterMsg_LoginPanelMode, 0, 0);
            return;
        }
    }
}

void CVLServiceLayer::OnIncompleteProfile()
{
    Shell().prompts->MessageBox(L"您的资料不全，无法登录客户端，请完善资料以后再尝试登录！", 0x40);
    Shell().prompts->OpenUrl(Shell().config->GetCompanyWebSite());
    Post(eRouterMsg_Restart);
}

void CVLServiceLayer::OnForcedOffline(int code)
{
    AppLogWriteF(L"您的帐号在另一地点登录，您被迫下线，错误码 %d", code);
    // Set before Logout, which picks the tray text by this bit and then resets the state to Idle.
    m_nLoginState |= eLoginState_ForcedOffline;
    Logout();
    Shell().prompts->MessageBox(L"您的帐号在另一地点登录，您被迫下线！", 0x30);
    Post(eRouterMsg_Restart);
}

void CVLServiceLayer::OnOrgMessage(const tagVLALayerIMNoticeMessage* notice)
{
    Shell().sound->PlaySound(L"SOUND_SYS");
    if (!notice)
        return;
    auto detail = std::make_unique<tagSystemIMessageDetail>();
    // OrgMsgToSysIMessage leaves the buffer of a null text untouched, so the record has to be zero
    // for such a text to read as empty.
    memset(detail.get(), 0, sizeof(tagSystemIMessageDetail));
    CStructProc::OrgMsgToSysIMessage(notice, detail.get());
    const tagVLALayerIMessageDetail& d = notice->IMessageDetail;
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    // A notice may come without the organisation's short name; it is then looked up by id, for ids
    // above 0 only. If the lookup brings no name, the field stays empty and the notice is stored
    // all the same.
    if ((!d.pstrShortName || !*d.pstrShortName) && d.llOrgId > 0) {
        vlau::COrgDetail org;
        if (agent->GetOrgDetail(d.llOrgId, org.get()) && org->pstrShortName)
            CopyText(detail->TOrgShortName, org->pstrShortName);
    }
    // Stored for the user; the instant-message controller shows it from the store.
    if (DataBase_INSTANTMESSAGE_AddRecord(agent->FormatUserId(), detail.get()))
        Shell().messages->RestartInstantMsgTimer();
}

// Several bits may be set at once: 0x19 is 1 + 8 + 0x10 and posts four messages, two of them for
// bit 1. The messages for 0x40 and 2 are posted after SaveLoginAccount has been called, the others
// before it.
void CVLServiceLayer::OnUserDetailEdited(LONG_PTR bits)
{
    if (bits & 1) {
        Post(eRouterMsg_UserDetailChanged1);
        Post(eRouterMsg_PictureChanged);
    }
    if (bits & 8)
        Post(eRouterMsg_CaptureModeChanged);
    if (bits & 0x100)
        Post(eRouterMsg_MessageHotKeyChanged);
    if (bits & 0x10)
        Post(eRouterMsg_CaptureHotKeyChanged);
    CVLServiceMAgent::GetInstance()->SaveLoginAccount();
    if (bits & 0x40)
        Post(eRouterMsg_UserDetailBit40);
    if (bits & 2)
        Post(eRouterMsg_PasswordChangedNotice);
}

// ---- event sinks ----------------------------------------------------------------------------

namespace {

// The router type of an event code by a table of (code, router type); type 0 when the code
// has none.
template <class Code, size_t N>
INT RouterTypeOf(const std::pair<Code, emRouterMsgType> (&table)[N], long long code)
{
    for (const auto& [c, routerType] : table) {
        if (static_cast<long long>(c) == code)
            return routerType;
    }
    return eRouterMsg_None;
}

// The sources the account and contact answers are posted with.
constexpr INT kContactSource = 3, kAccountSource = 6;

// A contact or group answer: its result as the parameter, its event record (of recordSize
// bytes) as the payload when the operation has a router type.
template <size_t N>
void PostContactAnswer(const std::pair<emVLCONTACT_EVENT_TYPE, emRouterMsgType> (&types)[N], VARIANT* v, ULONG type,
    VARIANT_BOOL result, UINT cookies, size_t recordSize)
{
    // An operation outside the table is still posted, as eRouterMsg_None with size 0 and no
    // payload, so a record is passed on only together with a type that tells how to read it.
    const INT routerType = RouterTypeOf(types, type);
    void* info = routerType != eRouterMsg_None ? VariantPointer(v) : nullptr;
    Post(routerType, ContactResultOf(result), LONG_PTR(cookies), kContactSource, info ? INT(recordSize) : 0, info);
}

} // namespace

// Called straight from the sink, so the flag changes without waiting for the router. A link event
// sets it either way; a successful login clears it and a failed one leaves it.
void CVLServiceLayer::NoteSessionState(LONG type, LONG code)
{
    if (type == eVLSS_STATE_EVENT_NET)
        m_bLinkOffline = code == eVLSS_STATE_RESULT_FAILED;
    else if (type == eVLSS_STATE_EVENT_LOGIN && code == eVLSS_STATE_RESULT_SUCCEEDED)
        m_bLinkOffline = false;
}

HRESULT CVLServiceMEventSink::OnServiceStateEvent(LONG type, LONG code, VARIANT*, emVLSV_MODEL_TYPE src)
{
    CVLServiceLayer::GetInstance()->NoteSessionState(type, code);
    static const std::pair<emVLSS_STATE_EVENT_TYPE, emRouterMsgType> kTypes[] = {
        {eVLSS_STATE_EVENT_LOGIN, eRouterMsg_Login},
        {eVLSS_STATE_EVENT_LOGOUT, eRouterMsg_Logout},
        {eVLSS_STATE_EVENT_NET, eRouterMsg_Network},
        {eVLSS_STATE_EVENT_IVRREG, eRouterMsg_IVRProfile},
        {eVLSS_STATE_EVENT_HARDSEATREG, eRouterMsg_HardSeatProfile},
        {eVLSS_STATE_EVENT_UPGRADE, eRouterMsg_Upgrade},
        {eVLSS_STATE_EVENT_MODEL_STATE, eRouterMsg_ModelState},
        {eVLSS_STATE_EVENT_FORCE_OFFLINE, eRouterMsg_ForceOffline},
    };
    Post(RouterTypeOf(kTypes, type), code, 0, src);
    return S_OK;
}

HRESULT CVLAccountServiceMEventSink::OnAccountOperatResponse(ULONG type, VARIANT_BOOL success, VARIANT*,
    UINT cookies)
{
    static const std::pair<emVLAC_ACTION_TYPE, emRouterMsgType> kTypes[] = {
        {eVLAC_Action_ChangeIdentify, eRouterMsg_IdentitySwitched},
        {eVLAC_Action_UpdateLADetail, eRouterMsg_UserDetailUpdated},
        {eVLAC_Action_UpdateAllLADetail, eRouterMsg_AllUserDetailUpdated},
        {eVLAC_Action_ModifyPassword, eRouterMsg_PasswordChanged},
        {eVLAC_Action_UpdateDefaultAreaCode, eRouterMsg_AreaCodeUpdated},
        {eVLAC_Action_AddNewSeatPhone, eRouterMsg_SeatPhoneAdded},
        {eVLAC_Action_SwitchSeatPhone, eRouterMsg_SeatPhoneSwitched},
        {eVLAC_Action_DelSeatPhone, eRouterMsg_SeatPhoneDeleted},
        {eVLAC_Action_ModifySeatPhone, eRouterMsg_SeatPhoneModified},
        {eVLAC_Action_UpdateSMSRecvType, eRouterMsg_SMSRecvTypeUpdated},
        {eVLAC_Action_UpdateSMSRecvMobile, eRouterMsg_SMSRecvMobileUpdated},
        {eVLAC_Action_ResetOutBindPhone, eRouterMsg_OutPhoneReset},
        {eVLAC_Action_SwitchOutPhone, eRouterMsg_OutPhoneSwitched},
        {eVLAC_Action_GetOrgBalance, eRouterMsg_OrgBalance},
        {eVLAC_Action_GetOrgConsumelimit, eRouterMsg_OrgConsumeLimit},
    };
    // Anything but VARIANT_TRUE, which is -1, counts as failed, a plain 1 included. The cookies
    // travel as the message's value.
    Post(RouterTypeOf(kTypes, type), success == VARIANT_TRUE ? eRouterAccount_Succeeded : eRouterAccount_Failed,
        LONG_PTR(cookies), kAccountSource);
    return S_OK;
}

HRESULT CVLAccountServiceMEventSink::OnAccountNotifyEvent(LONG type, LONG code, VARIANT*)
{
    static const std::pair<emVLAC_NOTIFY_EVENT_TYPE, emRouterMsgType> kTypes[] = {
        {eVLAC_NOTIFY_ADMIN_LISTEN_PHONE_CHANGE, eRouterMsg_ListenPhoneChanged},
        {eVLAC_NOTIFY_ADMIN_DISPLAY_PHONE_CHANGE, eRouterMsg_DisplayPhoneChanged},
        {eVLAC_NOTIFY_IVR_LISTEN_PHONE_SWITCH, eRouterMsg_ListenPhoneChanged},
    };
    Post(RouterTypeOf(kTypes, type), code, 0, kAccountSource);
    return S_OK;
}

HRESULT CVLContactServiceEventSink::OnContactOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL result,
    UINT cookies)
{
    static const std::pair<emVLCONTACT_EVENT_TYPE, emRouterMsgType> kTypes[] = {
        {eVLCONTACT_Event_Type_AddContact, eRouterMsg_ContactAdded},
        {eVLCONTACT_Event_Type_ModifyContact, eRouterMsg_ContactModified},
        {eVLCONTACT_Event_Type_DeleteContact, eRouterMsg_ContactDeleted},
        {eVLCONTACT_Event_Type_MoveContact, eRouterMsg_ContactMoved},
    };
    PostContactAnswer(kTypes, v, type, result, cookies, sizeof(tagContactEventInfo));
    return S_OK;
}

HRESULT CVLContactServiceEventSink::OnDepartMentOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL result,
    UINT cookies)
{
    static const std::pair<emVLCONTACT_EVENT_TYPE, emRouterMsgType> kTypes[] = {
        {eVLCONTACT_Event_Type_AddGroup, eRouterMsg_GroupAdded},
        {eVLCONTACT_Event_Type_ModifyGroup, eRouterMsg_GroupModified},
        {eVLCONTACT_Event_Type_DeleteGroup, eRouterMsg_GroupDeleted},
    };
    PostContactAnswer(kTypes, v, type, result, cookies, sizeof(tagDepartmentEventInfo));
    return S_OK;
}

HRESULT CVLSerMessageSink::OnQueryShortMessageMoney(SHORT code, VARIANT* money, ULONG cookies)
{
    // A local is enough because the router copies the payload. Without a money record the balance
    // stays zeroed and only the return code and the cookies are filled in.
    tagSMBalanceInfo info {};
    info.nRetCode = code;
    if (auto* p = static_cast<tagVLALayerPullBalanceEtcResponse*>(VariantPointer(money)))
        CStructProc::CopyBalanceResponse(p, &info.Balance);
    info.ulCookies = UINT(cookies);
    Post(eRouterMsg_SMBalance, code, 0, 0, INT(sizeof(info)), &info);
    return S_OK;
}

// Shared end of the status events: posts, then frees the five texts, null ones included since free
// accepts them. They must therefore be heap copies as AllocAndCopy makes them, and info's texts
// are gone after the call.
HRESULT CVLSerMessageSink::PostStatus(INT type, INT param, LONG_PTR value, tagSMStatusInfo& info)
{
    Post(type, param, value, 0, -1, &info);
    // The router has made its copies; the texts duplicated here are this sink's own.
    free(info.pstrSendTime);
    free(info.pstrIllegalWords);
    free(info.pstrMessageId);
    free(info.pstrReport);
    free(info.pstrToMobile);
    return S_OK;
}

namespace {

LPWSTR DupNonEmpty(BSTR text)
{
    return text && *text ? CStructProc::AllocAndCopy(text) : nullptr;
}

// So 9 becomes eSMStatus_NumberUserMismatch, 11 becomes eSMStatus_ConsecutiveNumbers, and 5 stays
// 5. Only nStatus is mapped; the posted message's parameter keeps the service's own code.
INT RemapSendResult(ULONG code)
{
    // The service's send results that the message statuses number differently.
    constexpr ULONG kSentNumberUserMismatch = 9, kSentConsecutiveNumbers = 11;
    return code == kSentNumberUserMismatch ? eSMStatus_NumberUserMismatch
         : code == kSentConsecutiveNumbers ? eSMStatus_ConsecutiveNumbers
                                           : INT(code);
}

} // namespace

HRESULT CVLSerMessageSink::OnShortMessageReport(BSTR id, BYTE status, BSTR report, BSTR to)
{
    tagSMStatusInfo info {};
    // The report statuses of a failed and a refused delivery.
    constexpr BYTE kReportFailed = 4, kReportRefused = 7;
    info.nStatus = status == kReportFailed    ? eSMStatus_ReportFailed
                 : status == kReportRefused ? eSMStatus_ReportRefused
                                            : status;
    info.pstrMessageId = CStructProc::AllocAndCopy(id);
    info.pstrReport = DupNonEmpty(report);
    info.pstrToMobile = DupNonEmpty(to);
    return PostStatus(eRouterMsg_SMReport, status, 0, info);
}

HRESULT CVLSerMessageSink::OnShortMessageTmpReport(BSTR id, BYTE status, BSTR to)
{
    tagSMStatusInfo info {};
    info.nStatus = status;
    info.pstrMessageId = CStructProc::AllocAndCopy(id);
    info.pstrToMobile = DupNonEmpty(to);
    return PostStatus(eRouterMsg_SMTmpReport, status, 0, info);
}

HRESULT CVLSerMessageSink::OnShortMessageStatus(BSTR id, ULONG code, BSTR time, BSTR illegal, ULONG cookie)
{
    tagSMStatusInfo info {};
    info.nStatus = RemapSendResult(code);
    info.pstrSendTime = CStructProc::AllocAndCopy(time);
    info.pstrIllegalWords = CStructProc::AllocAndCopy(illegal);
    info.pstrMessageId = CStructProc::AllocAndCopy(id);
    return PostStatus(eRouterMsg_SMStatus, INT(code), LONG_PTR(cookie), info);
}

HRESULT CVLSerMessageSink::OnGroupShortMessageStatus(BSTR id, ULONG code, BSTR time, BSTR illegal, ULONG cookie)
{
    tagSMStatusInfo info {};
    info.nStatus = RemapSendResult(code);
    info.pstrSendTime = CStructProc::AllocAndCopy(time);
    info.pstrIllegalWords = CStructProc::AllocAndCopy(illegal);
    info.pstrMessageId = CStructProc::AllocAndCopy(id);
    return PostStatus(eRouterMsg_GroupSMStatus, INT(code), LONG_PTR(cookie), info);
}

HRESULT CVLSerMessageSink::OnMessage(LONG type, VARIANT* msg)
{
    void* payload = VariantPointer(msg);
    switch (type) {
    case eVLMSG_MESSAGE_SHORT: {
        // Stored before this event returns: the layer acknowledges the push only then.
        bool fresh = true;
        if (payload) {
            HRESULT kept = Shell().messages->StoreReceivedSMessage(*static_cast<tagVLMSG_SHORT_MSG*>(payload), fresh);
            if (FAILED(kept))
                return kept;
        }
        // A message that is not fresh ends with S_OK, so the push is acknowledged, but there is no
        // second sound or router message for it.
        if (!fresh)
            break;
        Shell().sound->PlaySound(L"SOUND_SMSG");
        Post(eRouterMsg_ShortMessage, 0, 0, 0, -1, payload);
        break;
    }
    case eVLMSG_MESSAGE_QD_NEW_TASK:
        Shell().sound->PlaySound(L"SOUND_SYS");
        Post(eRouterMsg_QuickDialTask, 0, 0, 0, -1, payload);
        break;
    case eVLMSG_MESSAGE_ORG_MSG:
        Shell().sound->PlaySound(L"SOUND_SYS");
        Post(eRouterMsg_OrgMessage, 0, 0, 0, payload ? INT(sizeof(tagVLALayerIMNoticeMessage)) : 0, payload);
        break;
    default:
        Post(eRouterMsg_None);
        break;
    }
    return S_OK;
}

HRESULT CVLSerMessageSink::OnInternalMessage(LONG type, VARIANT* msg, ULONG cookies)
{
    void* payload = VariantPointer(msg);
    LONG_PTR value = LONG_PTR(cookies);
    switch (type) {
    case eVLMSG_MESSAGE_INTER_SMS_POP:
        Post(eRouterMsg_SMPopRequest, 0, value, 0, -1, payload);
        break;
    case eVLMSG_MESSAGE_INTER_ADDLM_POP:
        Post(eRouterMsg_AddContactPopRequest, 0, value, 0, -1, payload);
        break;
    case eVLMSG_MESSAGE_INTER_RECHARGE: {
        CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
        agent->OpenPayPage(agent->GetIdentify());
        break;
    }
    case eVLMSG_MESSAGE_INTER_MEMO:
        Post(eRouterMsg_MemoRequest, 0, value, 0, -1, payload);
        break;
    case eVLMSG_MESSAGE_INTER_MCR:
        Post(eRouterMsg_McrRequest, 0, value, 0, -1, payload);
        break;
    case eVLMSG_MESSAGE_INTER_LKMINFO_POP:
        Post(eRouterMsg_ContactPopRequest, 0, value, 0, payload ? INT(sizeof(tagVLMSG_INTER_POP_REQUEST)) : 0,
            payload);
        break;
    case eVLMSG_MESSAGE_INTER_ADD_GROUP:
    case eVLMSG_MESSAGE_INTER_MODIFY_GROUP:
    case eVLMSG_MESSAGE_INTER_ADD_CONTACT:
    case eVLMSG_MESSAGE_INTER_MODIFY_CONTACT:
        Post(eRouterMsg_ContactAdded, 0, value, 0, 0, payload);
        break;
    case eVLMSG_MESSAGE_INTER_PULL_LASTORG:
        Post(eRouterMsg_PullLastOrg, INT(cookies));
        break;
    default:
        Post(eRouterMsg_None, 0, value);
        break;
    }
    return S_OK;
}

HRESULT CVLSerMessageSink::OnOperSynMsgPush(INT type, LONGLONG org, BYTE resend)
{
    tagOperSynPush push {type, org, resend};
    Post(eRouterMsg_OperSynPush, 0, 0, 0, -1, &push);
    return S_OK;
}

namespace {

std::wstring Widen(const char* text)
{
    return text ? vl::GbkToWide(text) : std::wstring();
}

// A number dialled as "switchboard|extension", or a sub-phone, belongs to the contact whose
// sub-phone it is: the record then carries the sub-phone type and that contact's type. The
// dialled text loses everything up to the first '|' that is not its last character.
void MatchSubPhone(std::wstring& dialled, INT& phoneType, INT& contactType, LONGLONG orgId, UINT contactId)
{
    // For "8001|12" bar is 4 and 5 < 7, so hasSub holds and dialled becomes "12". For "8001|" 5
    // equals the length, so the text stays whole and only a phone type of sub-phone lets the match
    // go on.
    size_t bar = dialled.find(L'|');
    bool hasSub = bar != std::wstring::npos && bar + 1 < dialled.size();
    if (!hasSub && phoneType != eSYSTEM_PType_SubPhone)
        return;
    if (hasSub)
        dialled.erase(0, bar + 1);
    vlsm::CServicePhone formatted;
    VARIANT found;
    VariantInit(&found);
    ContactService_FindContactByInputPhone(dialled, formatted.get(), &found);
    CComPtr<IContact> contact;
    // Attach takes over the reference held in found without adding another, so contact releases it
    // on every return.
    contact.Attach(static_cast<IContact*>(VariantPointer(&found)));
    if (!contact || formatted->nPhoneType != eSYSTEM_PType_SubPhone)
        return;
    LONG org = 0, id = 0;
    emContactType type {};
    ThrowIfFailed(contact->get_OrgServerID(&org));
    ThrowIfFailed(contact->get_LMServerID(&id));
    // The types change only if the found contact is the ticket's own, by organisation and id. On a
    // mismatch dialled stays shortened, while phoneType and contactType are as they came.
    if (LONGLONG(org) != orgId || UINT(id) != contactId)
        return;
    ThrowIfFailed(contact->get_ContactType(&type));
    phoneType = eSYSTEM_PType_SubPhone;
    contactType = INT(type);
}

} // namespace

// Turns the engine's call ticket into a row of the user's call records and announces it once it is
// stored. S_FALSE means that no row was stored: fields were missing, the call could not be
// identified or the database did not take it.
HRESULT CVLTelephoneServiceEventSink::OnCallTicketNotify(VARIANT* v)
{
    auto* ticket = static_cast<CALL_TICKET*>(VariantPointer(v));
    if (!ticket)
        return S_FALSE;
    // Logged before the field checks, so incomplete tickets leave a trace too. The Widen results
    // are temporaries, which live until this whole statement has ended.
    AppLogWriteF(L"Ticket SeatPhone = %s, OutPhone = %s, BeginTime = %s,\t\t\t\t\t\t InPhone = %s, "
                 L"ContactPersonName = %s, Description = %s,\t\t\t\t\t\t uRID = %d, CallDur = %s, "
                 L"ContactPersonID = %d, llOrgId = %I64d, ContactType = %d, makeType:%d, nConfId:%I64d",
        Widen(ticket->pstrSeatPhone).c_str(), Widen(ticket->pstrOutPhone).c_str(),
        Widen(ticket->pstrBeginTime).c_str(), Widen(ticket->Phone.pstrPhone).c_str(),
        ticket->pstrContactPersonName ? ticket->pstrContactPersonName : L"", Widen(ticket->pstrDescription).c_str(),
        int(ticket->uRID), Widen(ticket->pstrCallDur).c_str(), int(ticket->uContactPersonID),
        (long long)ticket->llOrgId, ticket->nContactType, ticket->iMakeType, (long long)ticket->nConfId);
    if (!ticket->pstrSeatPhone || !ticket->pstrOutPhone || !ticket->Phone.pstrPhone || !ticket->pstrBeginTime)
        return S_FALSE;
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    CVLServiceMAgent* agent = CVLServiceMAgent::GetInstance();
    std::wstring called = FormatKernelPhoneText(ticket->Phone);
    UINT contactId = ticket->uContactPersonID;
    // An incoming call from a stranger gets its contact id from AddStranger in place of the
    // ticket's. This has to precede MatchSubPhone, which compares against that id.
    if (ticket->nContactType == eContactType_Stranger && ticket->cDirect == 'I')
        contactId = UINT(ContactService_AddStranger(called));
    // The engine's record stays the engine's: the match works on copies of its values.
    std::wstring dialled = Widen(ticket->Phone.pstrPhone);
    INT phoneType = ticket->Phone.nPhoneType;
    INT contactType = ticket->nContactType;
    MatchSubPhone(dialled, phoneType, contactType, ticket->llOrgId, contactId);
    std::wstring userId = agent->GetUserIdString();
    std::wstring name = ticket->pstrContactPersonName ? ticket->pstrContactPersonName : L"";
    std::wstring phoneText = called.empty() ? dialled : called;
    std::wstring seat = Widen(ticket->pstrSeatPhone), out = Widen(ticket->pstrOutPhone);
    // A non-zero nConfId changes two fields: the result reads "Mult", and the ticket id below is
    // nConfId instead of uRID.
    std::wstring result = ticket->nConfId != 0 ? L"Mult" : Widen(ticket->pstrDescription);
    std::wstring begin = Widen(ticket->pstrBeginTime);
    std::wstring now = CDateTimeOPT::GetCurrentDTString();

    // The record points into the local strings above, so those must not change or go out of scope
    // before AddCommRecord returns.
    tagCommRecord record {};
    record.nLocalSequence = 0;
    record.pOAInternalID = userId.data();
    record.eCommType = ticket->nCDRType == eQPCDR_Unknown    ? eCommType_UnknowCall
                     : ticket->nCDRType == eQPCDR_Incoming ? eCommType_CallIn
                                                           : eCommType_CallOut;
    record.nOrgServerID = LONG(ticket->llOrgId);
    record.nLMServerID = LONG(contactId);
    record.eLinkmanType = emLinkmanType(contactType);
    record.pLinkmanName = name.data();
    record.pCalledPhone = phoneText.data();
    record.nPhoneType = phoneType;
    record.pSeatPhone = seat.data();
    record.pSeatOutPhone = out.data();
    record.nCallTicketID = ticket->nConfId != 0 ? int64_t(ticket->nConfId) : int64_t(ticket->uRID);
    record.bTalkingRecord = ticket->bRecord;
    record.pTalkingResult = result.data();
    record.pBeginDateTime = begin.data();
    // strtol reads the leading digits, so "65" gives 65; a text without a number gives 0, as null
    // does.
    record.nTalkingTime = ticket->pstrCallDur ? LONG(strtol(ticket->pstrCallDur, nullptr, 10)) : 0;
    record.pLocalDateTime = now.data();
    // A ticket without a number is still recorded if it names a contact, by a contact or
    // organisation id and a type other than stranger. With neither, nothing would identify the
    // other party.
    bool namesContact =
        (record.nLMServerID != 0 || record.nOrgServerID != 0) && record.eLinkmanType != eLinkmanType_Stranger;
    if (phoneText.empty() && !namesContact)
        return S_FALSE;
    CComPtr<IDataBase> db = layer->GetDataBase();
    if (!db)
        return S_FALSE;
    LONG stored = 0;
    CComBSTR id(userId.c_str());
    ThrowIfFailed(db->AddCommRecord(id, &record, &stored));
    if (!stored)
        return S_FALSE;
    // Posted only after the database reports the row as stored, so a listener can read it back.
    // The value is uRID even for a ticket stored under nConfId.
    Post(eRouterMsg_CallRecordStored, 1, LONG_PTR(ticket->uRID), 4);
    return S_OK;
}

} // namespace shell
