/*
 * Runs one reference-counted core object that owns three COM components (contacts, telephony
 * engine, authentication agent), their states and their credentials, together with the log it
 * writes to. Start creates the components, Connect and Disconnect work on one link at a time, and
 * Teardown stops and releases everything when the last reference goes. StartConnectXRCTask turns
 * the account distributed by the agent into an engine login, while two worker threads handle
 * queued reconnects and delayed identity switches. Shared fields are guarded by m_lock, and the
 * link calls work on copies taken under it, because component events come back into the core.
 * Deliveries to a session are tracked in m_calls, so that ClearSession can wait for those still
 * running.
 */
#include "ServiceCore.h"
#include "ContactLookup.h"
#include "CoreText.h"
#include "Services.h"

#include "kxhelp/MD5.h"
#include "win/codepage.h"
#include "win/format.h"
#include "win/kernel.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace vlsm {

using namespace coretext;

namespace {

// Guards g_core and the core's m_refs together; g_logLock does the same for the log. Neither is
// recursive.
std::mutex g_coreLock;
ServiceCore* g_core = nullptr;
std::mutex g_logLock;
ServiceLog* g_log = nullptr;

} // namespace

// The digest is taken over the GBK bytes, so text outside ASCII gives another value than its UTF-8
// or UTF-16 form would.
std::string MD5Hex(const std::wstring& text)
{
    return CMD5::EncodeLowerCase(vl::WideToGbk(text));
}

void FreeContactContent(_structVLLM_CONTACTINFO& info)
{
    FreeVLLMContactInfo(&info);
}

// The result borrows the four string buffers: it is valid only while this StoredPhone lives and
// its strings stay unchanged.
PHONE_INFO StoredPhone::View()
{
    PHONE_INFO p;
    p.nPhoneType = 0;
    p.pstrCountry = country.data();
    p.pstrArea = area.data();
    p.pstrPhone = number.data();
    p.pstrExtend = extension.data();
    return p;
}

// ---- Log ----------------------------------------------------------------------------------

ServiceLog* ServiceLog::GetInstance()
{
    // Lookup, creation and counting share one lock section, so a Release on another thread cannot
    // delete the log between finding it and counting the new reference.
    std::lock_guard<std::mutex> g(g_logLock);
    if (!g_log)
        g_log = new ServiceLog();
    ++g_log->m_refs;
    return g_log;
}

void ServiceLog::AddRef()
{
    std::lock_guard<std::mutex> g(g_logLock);
    ++m_refs;
}

void ServiceLog::Release()
{
    ServiceLog* dead = nullptr;
    {
        std::lock_guard<std::mutex> g(g_logLock);
        if (--m_refs == 0) {
            dead = this;
            // Cleared in the same lock section as the last count, so the next GetInstance creates
            // a new log instead of returning the dying one.
            if (g_log == this)
                g_log = nullptr;
        }
    }
    delete dead;
}

// An empty path, one over 259 characters or one that is no directory is ignored without a message,
// and the previous folder stays in use.
void ServiceLog::SetFolder(const std::wstring& folder)
{
    std::error_code ec;
    if (folder.empty() || folder.size() > 259 || !std::filesystem::is_directory(vl::WideToUtf8(folder), ec))
        return;
    std::lock_guard<std::mutex> g(m_lock);
    if (folder == m_folder)
        return;
    m_folder = folder;
    // Only an open log moves to the new folder at once; otherwise the first Write opens the file
    // there.
    if (m_file.IsOpen())
        OpenLocked();
}

std::wstring ServiceLog::Folder()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_folder;
}

// The caller holds m_lock. The day in the file name is the local date at the moment of opening.
void ServiceLog::OpenLocked()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::error_code ec;
    const std::string folder = vl::WideToUtf8(m_folder);
    // Without a usable folder the prefix is empty, so the file is created relative to the
    // process's current directory.
    const std::string dir = (!folder.empty() && std::filesystem::is_directory(folder, ec)) ? folder + "/" : "";
    m_file.Open(vl::DayFileName(dir + "VLS_", now, ".txt"));
}

// Formats the whole entry before taking m_lock, so threads wait for each other only while the file
// is opened or written.
void ServiceLog::Write(const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::wstring text = vl::VFormatW(fmt, args);
    va_end(args);
    // The message is cut to 511 characters; the stamp and thread id added below do not count
    // towards that.
    if (text.size() > 511)
        text.resize(511);
    time_t now = time(nullptr);
    char stamp[32] = {};
    // ctime_r ends its text with a newline, so the time stands on a line of its own and the thread
    // id and message follow on the next.
    ctime_r(&now, stamp);
    std::string line = stamp;
    char thread[32];
    snprintf(thread, sizeof thread, " ThreadId:0x%x ", unsigned(GetCurrentThreadId()));
    line += thread;
    line += vl::WideToUtf8(text);
    line += "\r\n";
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_file.IsOpen())
        OpenLocked();
    if (!m_file.Write(line))
        fputs("LogFile writes failed\n", stdout);
}

// ---- Core ---------------------------------------------------------------------------------

ServiceCore* ServiceCore::GetInstance()
{
    std::lock_guard<std::mutex> g(g_coreLock);
    if (!g_core)
        g_core = new ServiceCore();
    ++g_core->m_refs;
    return g_core;
}

void ServiceCore::AddRef()
{
    std::lock_guard<std::mutex> g(g_coreLock);
    ++m_refs;
}

void ServiceCore::Release()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> g(g_coreLock);
        if (--m_refs == 0) {
            last = true;
            if (g_core == this)
                g_core = nullptr;
        }
    }
    // Deleted only after g_coreLock is free: the destructor stops components and joins threads,
    // and other threads calling GetInstance or AddRef would be blocked all that time.
    if (last)
        delete this;
}

ServiceCore::ServiceCore() : m_log(ServiceLog::GetInstance()) {}

ServiceCore::~ServiceCore()
{
    Teardown();
    // Released after Teardown, because the engine thread may log until it has been joined there.
    m_log->Release();
}

// Moves the component pointers out under the lock, so that the getters and Connect find nothing
// from then on, and makes the stop calls without it, since events raised meanwhile may need
// m_lock.
void ServiceCore::Teardown()
{
    CComPtr<IQPServer> engine;
    CComPtr<IVLAuthLayerAgent> agent;
    CComPtr<IContactApp> contacts;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        engine = std::move(m_engine);
        agent = std::move(m_agent);
        contacts = std::move(m_contacts);
        // IdentitySwitchLoop sees this on its next pass. If it is in its one-second Sleep, the
        // join below waits for that to end.
        m_stopping = true;
        m_pendingIdentity = -1;
    }
    if (contacts)
        AtlUnadvise(contacts, __uuidof(_IContactAppEvents), m_contactSink.cookie);
    if (engine) {
        engine->StopProto();
        AtlUnadvise(engine, __uuidof(_IQPServerEvents), m_engineSink.cookie);
        m_engineSink.SetPhoneFormat(nullptr);
    }
    if (agent) {
        agent->StopAuthLayer();
        AtlUnadvise(agent, __uuidof(_IVLAuthLayerAgentEvents), m_authSink.cookie);
    }
    // Both worker threads are joined, never left running past the components they call.
    if (m_identityThread.joinable())
        m_identityThread.join();
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        // Quit goes to the back of the queue, so earlier Reconnect requests are still taken out
        // first; they end at once, because m_engine is already empty and Connect then returns 1.
        m_queue.push_back(EngineRequest::Quit);
    }
    m_queueWake.notify_all();
    if (m_engineThread.joinable())
        m_engineThread.join();
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // The listeners are dropped only after both workers have ended, so neither thread can
        // still be using the list.
        m_listeners.Clear();
    }
    // The components go in this order: contacts, agent, engine.
    contacts.Release();
    agent.Release();
    engine.Release();
}

// Creates one component, keeps it and advises the core's sink on it; without it, the model
// is not registered and the failure is logged.
template <class Itf, class Sink>
Itf* ServiceCore::CreateComponent(const CLSID& clsid, CComPtr<Itf>& slot, Sink* sink, DWORD& cookie,
    emVLSV_MODEL_STATE& state, const wchar_t* failure)
{
    Itf* created = nullptr;
    if (FAILED(vl::com::CreateInstance<Itf>(clsid, &created)) || !created) {
        // The failure text is passed as an argument and not as the format, so a percent sign in it
        // would do no harm.
        m_log->Write(L"%s", failure);
        std::lock_guard<std::recursive_mutex> g(m_lock);
        state = eVLSV_MODEL_STATE_NOREG;
        return nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // The slot takes over the reference from CreateInstance. The pointer returned below is
        // borrowed and lives only as long as the slot, or a copy of it, holds the component.
        slot.Attach(created);
    }
    // The sink is advised after the slot is filled, so an event that arrives at once already finds
    // the component through the getters.
    AtlAdvise(created, sink, sink->EventsIid(), &cookie);
    return created;
}

// Creates the components that do not exist yet, in the order contacts, engine, agent. One that
// cannot be created is logged and passed over, while a failing setup call ends Start with its
// HRESULT and leaves m_started false. Success is 1, also when the core was already started.
HRESULT ServiceCore::Start()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (m_started)
            return 1;
    }
    std::wstring folder = m_log->Folder();
    if (!m_contacts) {
        if (auto* contacts = CreateComponent(CLSID_ContactApp, m_contacts, &m_contactSink, m_contactSink.cookie,
                m_contactsState, L"创建联系人组件失败.")) {
            CComBSTR path(folder.c_str());
            HRESULT hr = contacts->SetLogPath(path);
            if (FAILED(hr))
                return hr;
            m_log->Write(L"创建联系人组件成功.");
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_contactsState = eVLSV_MODEL_STATE_NOREADY;
        }
    }
    if (!m_engine) {
        if (auto* engine = CreateComponent(CLSID_QPEngine, m_engine, &m_engineSink, m_engineSink.cookie,
                m_engineState, L"创建QPKernel组件模块失败.")) {
            // The joinable test keeps this to a single reconnect thread. It runs before
            // StartProto, so requests queued by early engine events have a consumer.
            if (!m_engineThread.joinable())
                m_engineThread = std::thread([this] { EngineMessageLoop(); });
            // The engine takes its log path as GBK narrow text, unlike the other two components,
            // which take a BSTR.
            std::string path = vl::WideToGbk(folder);
            HRESULT hr = engine->SetLogPath(path.data());
            if (FAILED(hr))
                return hr;
            CComPtr<IPhoneFormat> format;
            vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &format);
            m_engineSink.SetPhoneFormat(format);
            hr = engine->StartProto(0);
            if (FAILED(hr))
                return hr;
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_engineState = eVLSV_MODEL_STATE_NOREADY;
            }
            m_log->Write(L"创建电话模块组件成功.");
        }
    }
    if (!m_agent) {
        if (auto* agent = CreateComponent(CLSID_VLAuthLayerAgent, m_agent, &m_authSink, m_authSink.cookie,
                m_authState, L"创建认证通讯组件失败.")) {
            CComBSTR path(folder.c_str());
            HRESULT hr = agent->SetLogDirectPath(path);
            if (FAILED(hr))
                return hr;
            m_log->Write(L"创建认证通讯模块组件成功.");
            // The list is copied under the lock, so StartAuthLayer can run without it and a
            // concurrent SetServerParam cannot change the array being read.
            std::vector<VL_SERVER_INFO> servers;
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_NOREADY;
                servers = m_servers;
            }
            // Servers are handed to the agent only here, and a started core skips this code.
            // SetServerParam therefore has to come before Start; with an empty list the agent is
            // created but its layer is not started.
            if (!servers.empty()) {
                // The cast below relies on both structures having the same layout. The assertion
                // compares only their sizes, so a reordered field would pass it unnoticed.
                static_assert(sizeof(VL_SERVER_INFO) == sizeof(tagVLALayerServerInfo));
                tagVLALayerServerInfoArray list {INT(servers.size()),
                    reinterpret_cast<tagVLALayerServerInfo*>(servers.data())};
                hr = agent->StartAuthLayer(&list);
                if (FAILED(hr))
                    return hr;
                m_log->Write(L"认证通讯模块启动成功,DMU服务器数目:%d.", int(servers.size()));
            } else {
                m_log->Write(L"认证通讯模块启动失败,DMU服务器数目:%d.", int(servers.size()));
            }
        }
    }
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Reached even if a component could not be created, so m_started means that Start ran through
    // and not that all three exist; GetModelState tells them apart.
    m_started = true;
    return 1;
}

// Stores the list for a later Start. The result is 0 whether the list was accepted or refused, so
// it tells the caller nothing.
LONG ServiceCore::SetServerParam(emVLSV_SERVER_TYPE type, const VL_SERVER_INFO_ARRAY* servers)
{
    if (type != eVLSV_SERVER_AUTH || !servers || servers->nServerCount < 1 || !servers->pServers)
        return 0;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // Replacing a list also drops the login that belonged to it, so SetAccount for Auth has to
    // follow the new list. A first list leaves an account set earlier in place.
    if (!m_servers.empty()) {
        m_servers.clear();
        m_authAccount.clear();
        m_authPassword.clear();
        // The state is kept: a new server list is no login, so it must not read as running.
    }
    m_servers.assign(servers->pServers, servers->pServers + servers->nServerCount);
    // Forces a terminator into each address, so a caller's completely filled field cannot be read
    // past its end.
    for (auto& s : m_servers)
        s.ServerIP[sizeof s.ServerIP - 1] = 0;
    return 0;
}

// Only stores the texts for the next Connect. They are converted to GBK and cut to 126 bytes, so a
// 130-byte text loses its last 4; a null pointer is kept as empty text.
void ServiceCore::SetAccount(Component component, const wchar_t* account, const wchar_t* password)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::string a = Cut126(Narrow(account)), p = Cut126(Narrow(password));
    switch (component) {
    case Component::Auth:
        m_authAccount = a, m_authPassword = p;
        break;
    case Component::Contacts:
        m_contactsAccount = a, m_contactsPassword = p;
        break;
    case Component::Engine:
        m_engineAccount = a, m_enginePassword = p;
        break;
    }
}

void ServiceCore::AuthCredentials(std::string& account, std::string& password)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    account = m_authAccount;
    password = m_authPassword;
}

// Starts the login of one component with the stored credentials. The result 1 also covers a
// missing component, so it does not prove a link; for the engine, ReportEngineConnected brings the
// outcome later.
HRESULT ServiceCore::Connect(Component component)
{
    if (component == Component::Auth) {
        CComPtr<IVLAuthLayerAgent> agent;
        std::string account, password;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            // The copy holds its own reference, so the agent survives the Login call even if
            // Teardown empties the slot meanwhile.
            agent = m_agent;
            account = m_authAccount;
            password = m_authPassword;
        }
        if (!agent)
            return 1;
        m_log->Write(L"ConnectSver: Auth Server");
        CComBSTR a(Wide(account).c_str()), p(Wide(password).c_str());
        HRESULT hr = agent->Login(a, p);
        return FAILED(hr) ? hr : 1;
    }
    if (component == Component::Contacts) {
        CComPtr<IContactApp> contacts;
        std::string account;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            // A contacts application that is already running is not started a second time, and
            // this counts as success.
            if (!m_contacts || m_contactsState == eVLSV_MODEL_STATE_RUNNING)
                return 1;
            contacts = m_contacts;
            account = m_contactsAccount;
        }
        // The contacts application is called without the core's lock: its answers come
        // back into the core on the link's threads.
        m_log->Write(L"StartupContactApp: LinkMan Server");
        CComBSTR user(Wide(account).c_str());
        HRESULT hr = contacts->StartupContactApp(user);
        return FAILED(hr) ? hr : 1;
    }
    if (component == Component::Engine) {
        CComPtr<IQPServer> engine;
        std::string account, password;
        // Local copies on purpose: param receives raw pointers into these strings and into account
        // and password, so they must stay alive and unchanged until ConnectServer returns.
        StoredPhone seat, out;
        LONGLONG serverId;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            engine = m_engine;
            account = m_engineAccount;
            password = m_enginePassword;
            seat = m_seatPhone;
            out = m_outPhone;
            serverId = m_xrcServerId;
        }
        if (!engine)
            return 1;
        QPENGINE_INIT_PARAM param;
        param.pstrUsr = Text(account);
        param.pstrPsw = Text(password);
        param.XRCServerID = serverId;
        param.CallingPartyPhone = seat.View();
        param.DisplayPhone = out.View();
        // The password never reaches the log.
        m_log->Write(L"ConnectSver:XRCServer id:%I64d usr:%S psw:%s , seatphone:%S-%S-%S outphone:%S-%S-%S", serverId,
            vl::GbkToUtf8(account).c_str(), L"********", vl::GbkToUtf8(seat.country).c_str(),
            vl::GbkToUtf8(seat.area).c_str(), vl::GbkToUtf8(seat.number).c_str(), vl::GbkToUtf8(out.country).c_str(),
            vl::GbkToUtf8(out.area).c_str(), vl::GbkToUtf8(out.number).c_str());
        LONG result = 0;
        HRESULT hr = engine->ConnectServer(param, &result);
        return FAILED(hr) ? hr : 1;
    }
    return 1;
}

// Auth ends both the agent's login and the engine's link, Engine only the link, and Contacts
// nothing. If Logout fails, the engine stays connected and the error is returned.
HRESULT ServiceCore::Disconnect(Component component)
{
    CComPtr<IQPServer> engine;
    CComPtr<IVLAuthLayerAgent> agent;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        engine = m_engine;
        agent = m_agent;
    }
    if (component == Component::Auth && agent) {
        HRESULT hr = agent->Logout();
        if (FAILED(hr))
            return hr;
    }
    if ((component == Component::Auth || component == Component::Engine) && engine) {
        HRESULT hr = engine->DisConnectServer();
        if (FAILED(hr))
            return hr;
    }
    return 1;
}

emVLSV_MODEL_STATE ServiceCore::GetModelState(emVLSV_MODEL_TYPE model)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    switch (model) {
    case eVLSV_MODEL_VLUSERAPP:
        return m_authState;
    case eVLSV_MODEL_VLCONTACTAPP:
        return m_contactsState;
    case eVLSV_MODEL_QPKERNEL:
        return m_engineState;
    default:
        return eVLSV_MODEL_STATE_UNKNOWN;
    }
}

bool ServiceCore::CheckPassword(const wchar_t* text)
{
    // The text is hashed before comparing, so the check can succeed only if SetAccount was given
    // the lower-case MD5 digest as the Auth password.
    std::string digest = MD5Hex(text ? text : L"");
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return digest == m_authPassword;
}

// Gives 0 when there is no agent or it offers no utility interface, so callers should expect 0 as
// well as a real id.
LONGLONG ServiceCore::GetIdentify()
{
    CComPtr<IVLAuthUtility> utility;
    utility.p = GetUtility();
    LONGLONG id = 0;
    if (utility)
        utility->GetIdentify(&id);
    return id;
}

// The caller provides room for eight values. Slot 0 is 1 or 0 for the single session, slot 6 is
// set to 0, and the others are listener counts taken under one lock, so they fit together.
void ServiceCore::GetHook2ServiceCount(LONG counts[8])
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    counts[0] = m_session ? 1 : 0;
    counts[1] = LONG(m_listeners.Of<CVLContactService>().size());
    counts[2] = LONG(m_listeners.Of<CVLAccountService>().size());
    counts[3] = LONG(m_listeners.Of<CVLTelephoneService>().size());
    counts[4] = LONG(m_listeners.Of<CVLMsgService>().size());
    counts[5] = LONG(m_listeners.Of<CVLPNLocaleService>().size());
    counts[6] = 0;
    counts[7] = LONG(m_listeners.Of<CVLMonitorService>().size());
}

bool ServiceCore::IsServiceAllowed()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_session && m_started;
}

bool ServiceCore::HasSession()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_session != nullptr;
}

// The core serves one session at a time: while one is set, a further call returns false and
// changes nothing, even for the same session.
bool ServiceCore::SetSession(CVLServiceSession* session)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_session)
        return false;
    m_session = session;
    return true;
}

void ServiceCore::ClearSession(CVLServiceSession* session)
{
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // Compared first, so a session that was refused by SetSession cannot remove the one in
        // use.
        if (m_session == session)
            m_session = nullptr;
    }
    // Waits only after m_session is cleared, when the test in DeliverToSession no longer admits
    // new calls, and without m_lock, because a handler still running may need it to finish.
    WaitForCallsToEnd(session);
}

// No reference is added for the caller, unlike in GetContactApp and GetEngine. Store the result by
// normal CComPtr assignment; adopting it through .p would release one reference too many.
IVLAuthLayerAgent* ServiceCore::GetAgent()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_agent;
}

IVLAuthUtility* ServiceCore::GetUtility()
{
    CComPtr<IVLAuthLayerAgent> agent;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        agent = m_agent;
    }
    // QueryInterface adds the reference that the caller has to release; the pointer stays null if
    // the agent is missing or lacks the interface.
    IVLAuthUtility* utility = nullptr;
    if (agent)
        agent->QueryInterface(__uuidof(IVLAuthUtility), reinterpret_cast<void**>(&utility));
    return utility;
}

IContactApp* ServiceCore::GetContactApp()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_contacts)
        m_contacts->AddRef();
    return m_contacts;
}

IQPServer* ServiceCore::GetEngine()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_engine)
        m_engine->AddRef();
    return m_engine;
}

// Reads the bound phones and the first distributed XRC account, then either switches the phones on
// the running link or stores the account and connects anew. It needs agent, engine and utility,
// and returns quietly if one is missing.
void ServiceCore::StartConnectXRCTask()
{
    m_log->Write(L"StartConnectXRCTask");
    CComPtr<IVLAuthUtility> utility;
    utility.p = GetUtility();
    CComPtr<IQPServer> engine;
    engine.p = GetEngine();
    CComPtr<IVLAuthLayerAgent> agent = GetAgent();
    if (!agent || !engine || !utility)
        return;
    tagVLALayerPhoneNode seat {};
    tagVLALayerOutPhone out {};
    utility->GetBindSeatPhone(&seat);
    utility->GetBindOutPhone(&out);
    StoredPhone seatPhone {vl::WideToGbk(seat.TCountryCode), vl::WideToGbk(seat.TAreaCode),
        vl::WideToGbk(seat.TPhoneNumber), vl::WideToGbk(seat.TExtention)};
    StoredPhone outPhone {vl::WideToGbk(out.TCountryCode), vl::WideToGbk(out.TAreaCode),
        vl::WideToGbk(out.TPhoneNumber), vl::WideToGbk(out.TExtention)};
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // Stored before the account is looked at, so a later Connect uses the new phones even if
        // no account is found now.
        m_seatPhone = seatPhone;
        m_outPhone = outPhone;
    }
    tagVLALayerXrcDistAccountDetail first {};
    {
        vlau::CXrcAccountArray accounts;
        agent->GetXrcDistributeAccountAndPsw(accounts.get());
        if (accounts->nSize <= 0 || !accounts->pArray) {
            m_log->Write(L"StartConnectXRCTask:XrcDistributeAccountArray is Empty ,Don't ReConnect XRC .");
            return;
        }
        // Only the first account is used. It is copied by value because the array does not outlive
        // this block.
        first = accounts->pArray[0];
    }
    // Index 63 is forced to zero in both texts, so the conversions and the comparison below stop
    // there at the latest.
    first.TAccount[63] = 0;
    first.TPassword[63] = 0;
    bool same;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // A server id of 0 counts as unset and never matches. With id 7 stored, the same account
        // and a RUNNING engine only the phones are switched; the same data with the engine at
        // NOREADY leads to a reconnect.
        same = first.llBelongServerId == m_xrcServerId && m_xrcServerId != 0 &&
            m_engineState == eVLSV_MODEL_STATE_RUNNING && Wide(m_engineAccount) == first.TAccount;
    }
    if (same) {
        m_log->Write(L"StartConnectXRCTask:ServerId(%I64d) and Account(%s)is Same,Don't ReConnect XRC.",
            first.llBelongServerId, first.TAccount);
        engine->SwitchCallingParty(seatPhone.View());
        engine->SwitchDisplayPhone(outPhone.View());
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_engineAccount = Cut126(vl::WideToGbk(first.TAccount));
        m_enginePassword = Cut126(vl::WideToGbk(first.TPassword));
        m_xrcServerId = first.llBelongServerId;
    }
    // The password is wiped from this stack copy once m_enginePassword holds it.
    std::fill(std::begin(first.TPassword), std::end(first.TPassword), L'\0');
    SHORT state = 0;
    engine->GetQPEngineState(&state);
    // An existing link is closed first, so that Connect logs in with the new account and not on
    // top of the old one.
    if (state == eQPEngineConnected || state == eQPEngineIVRInUse)
        engine->DisConnectServer();
    Connect(Component::Engine);
}

void ServiceCore::EngineMessageLoop()
{
    for (;;) {
        EngineRequest request;
        {
            // The queue lock covers only the removal of a request, so PostEngineReconnect never
            // has to wait for a slow Connect.
            std::unique_lock<std::mutex> q(m_queueLock);
            m_queueWake.wait(q, [this] { return !m_queue.empty(); });
            request = m_queue.front();
            m_queue.pop_front();
        }
        if (request == EngineRequest::Quit)
            return;
        // No caller receives a failure here: it is logged and the loop goes on.
        HRESULT hr = Connect(Component::Engine);
        if (FAILED(hr))
            m_log->Write(L"EngineMessageThread: reconnect failed 0x%08x", unsigned(hr));
    }
}

// Only queues the request and returns, so the connect runs on the engine thread and not on the
// caller's. Requests are not merged: two posts lead to two connects.
void ServiceCore::PostEngineReconnect()
{
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        m_queue.push_back(EngineRequest::Reconnect);
    }
    m_queueWake.notify_all();
}

// Expects GBK text, as m_engineAccount is kept, and a non-null pointer, since the string
// comparison reads it directly.
bool ServiceCore::EngineAccountDiffers(const char* account)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_engineAccount != account;
}

// Holds an identity switch back until the engine has no line in use, looking again after each
// second. The loop also ends when the core stops or a component is missing.
void ServiceCore::IdentitySwitchLoop()
{
    for (;;) {
        LONGLONG pending;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            // Read anew on each pass, so an identity set while waiting for a call to end replaces
            // the earlier one. A negative value means that none is pending.
            pending = m_pendingIdentity;
            if (pending < 0 || m_stopping) {
                m_identityRunning = false;
                return;
            }
        }
        CComPtr<IQPServer> engine;
        engine.p = GetEngine();
        CComPtr<IVLAuthUtility> utility;
        utility.p = GetUtility();
        if (!engine || !utility) {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_identityRunning = false;
            return;
        }
        LONG used = 0;
        INT busy = 0;
        engine->IsLineUsed(&used, &busy);
        // Both values must show an idle engine: busy 0 with used 0 switches now, while busy 0 with
        // used 2 waits for another pass.
        if (!busy && used <= 0) {
            utility->SwtichIdentify(pending, 0);
            std::lock_guard<std::recursive_mutex> g(m_lock);
            m_pendingIdentity = -1;
            m_identityRunning = false;
            return;
        }
        Sleep(1000);
    }
}

// Removes one entry of the current thread for this listener. Nested deliveries have an entry each,
// so an inner one that ends leaves the outer one registered.
void ServiceCore::LeaveCall(const void* listener)
{
    {
        std::lock_guard<std::mutex> calls(m_callsLock);
        auto [first, last] = m_calls.equal_range(listener);
        for (auto it = first; it != last; ++it) {
            if (it->second == std::this_thread::get_id()) {
                m_calls.erase(it);
                break;
            }
        }
    }
    m_callEnded.notify_all();
}

// Blocks until no other thread is inside a call to this listener. Entries of the current thread
// are ignored, since a listener that detaches in its own handler would otherwise wait for itself:
// with entries from threads A and B, a call on A waits only for B.
void ServiceCore::WaitForCallsToEnd(const void* listener)
{
    std::unique_lock<std::mutex> calls(m_callsLock);
    m_callEnded.wait(calls, [&] {
        auto [first, last] = m_calls.equal_range(listener);
        return std::all_of(first, last, [](const auto& c) { return c.second == std::this_thread::get_id(); });
    });
}

template <class F>
void ServiceCore::DeliverToSession(F&& call)
{
    CVLServiceSession* session;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        session = m_session;
    }
    // The session may have been cleared since it was read above, so it is tested again on entry,
    // and a cleared or replaced session gets no call.
    if (!session || !EnterCall(session, [&] { return m_session == session; }))
        return;
    CallGuard leave {this, session};
    call(session);
}

void ServiceCore::FireSessionNotify(emVLSS_NOTIFY_EVENT_TYPE type, emVLSS_NOTIFY_PROMT_TYPE code, VARIANT* v,
    emVLSV_MODEL_TYPE src)
{
    DeliverToSession([&](CVLServiceSession* session) {
        session->m_cpEvents.Fire([&](_IVLServiceSessionEvents* s) { s->OnServiceNofityEvent(type, code, v, src); });
    });
}

void ServiceCore::FireSessionState(emVLSS_STATE_EVENT_TYPE type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src)
{
    DeliverToSession([&](CVLServiceSession* session) {
        session->m_cpEvents.Fire([&](_IVLServiceSessionEvents* s) { s->OnServiceStateEvent(type, code, v, src); });
    });
}

// Messages for the main application go to the message services, those for the kernel or its UI to
// the engine, and other targets are dropped. The source model is not used.
void ServiceCore::RouteBusMessage(emVLSV_MODEL_TYPE, emVLSV_MODEL_TYPE des, LONG type, VARIANT* msg, ULONG cookie)
{
    if (des == eVLSV_MODEL_MAINAPP) {
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnInternalMessage(type, msg, cookie); });
        });
    } else if (des == eVLSV_MODEL_QPKERNEL || des == eVLSV_MODEL_QPUICOM) {
        CComPtr<IQPServer> engine;
        engine.p = GetEngine();
        if (engine)
            engine->SendQPUIMessage(type, msg, LONG(cookie));
    }
}

void ServiceCore::BroadcastMonitorMessage(emVLSV_MODEL_TYPE src, emVLSV_MONITOR_LEVEL level, const wchar_t* text)
{
    Deliver<CVLMonitorService>([&](CVLMonitorService* m) {
        m->Deliver(src, level, text);
    });
}

} // namespace vlsm
