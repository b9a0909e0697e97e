#include "ServiceCore.h"
#include "ContactLookup.h"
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

namespace {

std::mutex g_coreLock;
ServiceCore* g_core = nullptr;
std::mutex g_logLock;
ServiceLog* g_log = nullptr;

std::string Narrow(const wchar_t* s)
{
    return s ? vl::WideToGbk(s) : std::string();
}

// A stored credential text: at most 126 bytes, as the fixed fields kept them.
std::string Cut126(std::string s)
{
    if (s.size() > 126)
        s.resize(126);
    return s;
}

std::wstring Wide(const std::string& gbk)
{
    return vl::GbkToWide(gbk);
}

LPSTR Text(std::string& s)
{
    return s.data();
}

VARIANT StringVariant(BSTR s)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = s;
    return v;
}

} // namespace

std::string MD5Hex(const std::wstring& text)
{
    return CMD5::EncodeLowerCase(vl::WideToGbk(text));
}

void FreeContactContent(_structVLLM_CONTACTINFO& info)
{
    FreeVLLMContactInfo(&info);
}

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
            if (g_log == this)
                g_log = nullptr;
        }
    }
    delete dead;
}

void ServiceLog::SetFolder(const std::wstring& folder)
{
    std::error_code ec;
    if (folder.empty() || folder.size() > 259 || !std::filesystem::is_directory(vl::WideToUtf8(folder), ec))
        return;
    std::lock_guard<std::mutex> g(m_lock);
    if (folder == m_folder)
        return;
    m_folder = folder;
    if (m_file.IsOpen())
        OpenLocked();
}

std::wstring ServiceLog::Folder()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_folder;
}

void ServiceLog::OpenLocked()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::error_code ec;
    const std::string folder = vl::WideToUtf8(m_folder);
    const std::string dir = (!folder.empty() && std::filesystem::is_directory(folder, ec)) ? folder + "/" : "";
    m_file.Open(vl::DayFileName(dir + "VLS_", now, ".txt"));
}

void ServiceLog::Write(const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::wstring text = vl::VFormatW(fmt, args);
    va_end(args);
    if (text.size() > 511)
        text.resize(511);
    time_t now = time(nullptr);
    char stamp[32] = {};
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

// ---- Sinks --------------------------------------------------------------------------------

HRESULT AuthSink::OnServiceEvent(LONG nType, VARIANT* pWParam, VARIANT* pLParam)
{
    if (m_core)
        m_core->ProcessAuthServerEvent(nType, pWParam, pLParam);
    return S_OK;
}

HRESULT AuthSink::OnServiceMessage(LONG nType, VARIANT* pWParam, VARIANT* pLParam)
{
    if (m_core)
        m_core->ProcessAuthServerMsg(nType, pWParam, pLParam);
    return S_OK;
}

HRESULT AuthSink::OnRequestResult(LONG nType, VARIANT* pWParam, VARIANT* pLParam)
{
    if (m_core)
        m_core->ProcessAuthServerOperResponse(nType, pWParam, pLParam);
    return S_OK;
}

HRESULT ContactSink::OnDepartmentEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies)
{
    if (m_core)
        m_core->RelayContactEvent(false, eType, eResult, pInfo, nCookies);
    return S_OK;
}

HRESULT ContactSink::OnContactEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies)
{
    if (m_core)
        m_core->RelayContactEvent(true, eType, eResult, pInfo, nCookies);
    return S_OK;
}

HRESULT ContactSink::OnCommonEvent(LONG, LONG, ULONG)
{
    if (m_core)
        m_core->OnContactsReady();
    return S_OK;
}

HRESULT EngineSink::IsEnoughMoney(VARIANT, VARIANT, LONG*, VARIANT_BOOL*, LONG reserved)
{
    if (!m_core)
        return S_OK;
    CComPtr<IQPServer> engine;
    engine.p = m_core->GetEngine();
    if (engine) {
        INT record[5] = {0, 0, INT(reserved), 1, 7200};
        VARIANT v = vl::com::ByRefVariant(record);
        engine->SendQPUIMessage(0, &v, reserved);
    }
    return S_OK;
}

HRESULT EngineSink::DisplayContactPersonDetail(LONGLONG, ULONG, LONG)
{
    if (m_core)
        m_core->RouteBusMessage(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, eVLMSG_MESSAGE_INTER_LKMINFO_POP, nullptr, 0);
    return S_OK;
}

HRESULT EngineSink::DisplayUserDetail()
{
    if (m_core)
        m_core->RouteBusMessage(eVLSV_MODEL_QPUICOM, eVLSV_MODEL_MAINAPP, eVLMSG_MESSAGE_INTER_ACCINFO_POP, nullptr, 0);
    return S_OK;
}

void EngineSink::SetPhoneFormat(IPhoneFormat* format)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_format = format;
}

CComPtr<IPhoneFormat> EngineSink::PhoneFormat()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_format;
}

HRESULT EngineSink::QueryLocateFromPhone(VARIANT pPhone, VARIANT* ppLocate, LONG reserved)
{
    CComPtr<IVLPNLocaleService> locale;
    HRESULT hr = vl::com::CreateInstance<IVLPNLocaleService>(CLSID_VLPNLocaleService, &locale);
    if (hr == E_NOINTERFACE)
        return S_FALSE;
    if (FAILED(hr))
        return hr;
    auto* phone = static_cast<PHONE_INFO*>(vl::com::ByRefAddress(&pPhone));
    if (!phone || !locale)
        return S_OK;
    auto wide = [](const char* s) { return s ? vl::GbkToWide(s) : std::wstring(); };
    std::wstring country = wide(phone->pstrCountry), area = wide(phone->pstrArea), number = wide(phone->pstrPhone),
                 extension = wide(phone->pstrExtend);
    VLSV_PHONE_INFO asked {0, phone->pstrCountry ? country.data() : nullptr, phone->pstrArea ? area.data() : nullptr,
        phone->pstrPhone ? number.data() : nullptr, phone->pstrExtend ? extension.data() : nullptr};
    CComBSTR text;
    BYTE async = 0;
    hr = locale->GetPhoneLocale2(&asked, &text, &async, ULONG(reserved));
    if (FAILED(hr))
        return hr;
    // The engine's caller owns the copy and frees it from task memory.
    auto** out = static_cast<LPWSTR*>(vl::com::ByRefAddress(ppLocate));
    if (text && out)
        *out = vl::com::TaskStrDup(std::wstring_view(text.m_str, text.Length()));
    return S_OK;
}

HRESULT EngineSink::TranslatePhoneNumber(ULONG aTo, VARIANT pPhone, VARIANT* pStrVar)
{
    // The texts the call windows type fit a 127-character field; longer ones are no number.
    constexpr size_t kMaxTypedChars = 127;
    auto* phone = static_cast<PHONE_INFO*>(pPhone.byref);
    if (!phone)
        return S_OK;
    CComPtr<IPhoneFormat> format = PhoneFormat();
    if (aTo == 0 || aTo == 2) {
        // The value slot holds the narrow text, whatever the VARIANT's type word says.
        const char* typed = pStrVar ? static_cast<const char*>(pStrVar->byref) : nullptr;
        std::wstring text = typed ? vl::GbkToWide(typed) : std::wstring();
        if (text.size() > kMaxTypedChars) {
            if (m_core)
                m_core->Log()->Write(L"TranslatePhoneNumber: number text of %d characters refused", int(text.size()));
            text.clear();
        }
        if (text.empty()) {
            phone->pstrCountry = phone->pstrArea = phone->pstrPhone = phone->pstrExtend = nullptr;
            return S_OK;
        }
        if (!format)
            return S_FALSE;
        CComBSTR number(text.c_str()), area(L"0755");
        VLPhoneInfo info;
        HRESULT hr = format->AnalyzePhone(number, area, aTo == 0 ? eInputFromMoreManCall : eFromXrcCallPhone, &info);
        if (FAILED(hr))
            return hr;
        auto stored = std::make_unique<StoredPhone>();
        auto narrow = [](LPWSTR s) { return s ? vl::WideToGbk(s) : std::string(); };
        stored->country = narrow(info.pCountryCode);
        stored->area = narrow(info.pAreacode);
        stored->number = narrow(info.pPhoneNumber);
        stored->extension = narrow(info.pExtention);
        // A part the analysis left out stays null: a text that could not be split has no number.
        PHONE_INFO view = stored->View();
        view.nPhoneType = INT(info.nPhoneType);
        if (!info.pCountryCode)
            view.pstrCountry = nullptr;
        if (!info.pAreacode)
            view.pstrArea = nullptr;
        if (!info.pPhoneNumber)
            view.pstrPhone = nullptr;
        if (!info.pExtention)
            view.pstrExtend = nullptr;
        for (LPWSTR t : {info.pCountryCode, info.pAreacode, info.pPhoneNumber, info.pExtention})
            CoTaskMemFree(t);
        {
            // The thread's previous parts go only now: the engine copied them after that call.
            std::lock_guard<std::mutex> g(m_lock);
            m_translated[GetCurrentThreadId()] = std::move(stored);
        }
        *phone = view;
        return S_OK;
    }

    if (!format || !pStrVar)
        return S_OK;
    auto wide = [](const char* s) { return s ? vl::GbkToWide(s) : std::wstring(); };
    std::wstring country = wide(phone->pstrCountry), area = wide(phone->pstrArea), number = wide(phone->pstrPhone),
                 extension = wide(phone->pstrExtend);
    VLPhoneInfo info;
    info.nPhoneType = phone->nPhoneType;
    info.pCountryCode = phone->pstrCountry ? country.data() : nullptr;
    info.pAreacode = phone->pstrArea ? area.data() : nullptr;
    info.pPhoneNumber = phone->pstrPhone ? number.data() : nullptr;
    info.pExtention = phone->pstrExtend ? extension.data() : nullptr;
    LPWSTR shown = nullptr;
    HRESULT hr = format->GetPhoneShowNumber(&info, eToXRCService, &shown);
    if (FAILED(hr))
        return hr;
    // Too short a number has no text for the call server: the caller gets an empty one.
    pStrVar->vt = VT_BSTR;
    pStrVar->bstrVal = SysAllocString(shown ? shown : L"");
    CoTaskMemFree(shown);
    return S_OK;
}

HRESULT EngineSink::QueryContactPersonFromPhone(BYTE chDirect, VARIANT pPhone, VARIANT pContactPerson, LONG)
{
    auto* person = static_cast<CONTACT_PERSON*>(vl::com::ByRefAddress(&pContactPerson));
    auto* phone = static_cast<PHONE_INFO*>(vl::com::ByRefAddress(&pPhone));
    if (!m_core || !person)
        return S_FALSE;
    CComPtr<IContactApp> contacts;
    contacts.p = m_core->GetContactApp();
    if (!contacts || !phone)
        return phone && phone->nPhoneType == 6 ? S_FALSE : S_OK;
    auto wide = [](const char* s) -> std::optional<std::wstring> {
        return s ? std::optional<std::wstring>(vl::GbkToWide(s)) : std::nullopt;
    };
    OwnedPhone asked {0, wide(phone->pstrCountry), wide(phone->pstrArea), wide(phone->pstrPhone),
        wide(phone->pstrExtend)};
    LONG current = LONG(m_core->GetIdentify());
    if (phone->nPhoneType != 6) {
        FillContactPerson(contacts, current, chDirect, asked, *person);
        return S_OK;
    }

    // A short number of the organisation: only a sub phone answers it.
    CComPtr<IPhoneFormat> format;
    vl::com::CreateInstance<IPhoneFormat>(CLSID_PhoneFormat, &format);
    CComPtr<IVLAuthUtility> utility;
    utility.p = m_core->GetUtility();
    std::wstring text = asked.number.value_or(L"");
    auto match = FindTypedPhone(contacts, current, chDirect, text.c_str(), format, utility);
    if (!match || match->phone.type != 6)
        return S_FALSE;
    IContact* c = match->contact;
    auto facts = ContactFacts::Of(c);
    person->pstrUsr = facts.name ? wcsdup(facts.name) : nullptr;
    person->uSort = facts.sort;
    person->uContactPersonID = UINT(facts.id);
    person->uOrgID = LONGLONG(facts.org);
    person->nContactType = INT(facts.type);
    // Organisation members and registered contacts have a head image by sex; others none.
    bool typeFits = facts.org != 0 ? (facts.type == 1 || facts.type == 2) : facts.type == 2;
    person->uHeadImageID = !typeFits ? 0 : facts.sex == 0 ? 1 : facts.sex == 1 ? 2 : 0;
    person->pstrDepartment = HeapGroupName(c);
    if (!person->pPhoneArray)
        person->pPhoneArray = static_cast<PHONE_ARRAY*>(calloc(1, sizeof(PHONE_ARRAY)));
    auto narrow = [](const std::optional<std::wstring>& s) -> char* {
        return s ? strdup(vl::WideToGbk(*s).c_str()) : nullptr;
    };
    auto* entry = static_cast<PHONE_INFO*>(calloc(1, sizeof(PHONE_INFO)));
    entry->nPhoneType = 6;
    entry->pstrCountry = narrow(match->phone.country);
    entry->pstrArea = narrow(match->phone.area);
    entry->pstrPhone = narrow(match->phone.number);
    entry->pstrExtend = narrow(match->phone.extension);
    person->pPhoneArray->nPhoneCount = 1;
    person->pPhoneArray->pPhone = entry;
    person->nDefaultPhoneNum = 0;
    return S_OK;
}

HRESULT EngineSink::CallTicketNotify(VARIANT pCallTicketDetail)
{
    if (!m_core)
        return S_FALSE;
    VARIANT v = vl::com::ByRefVariant(vl::com::ByRefAddress(&pCallTicketDetail));
    m_core->FireCallTicket(&v);
    return S_OK;
}

HRESULT EngineSink::OnServerEvent(ULONG source, ULONG event, LONG value, VARIANT* pEventDetail)
{
    if (!m_core || source != 1)
        return S_OK;
    switch (event) {
    case 1:
        if (value == 1) {
            const char* account = static_cast<const char*>(vl::com::ByRefAddress(pEventDetail));
            if (account && *account && m_core->EngineAccountDiffers(account)) {
                m_core->PostEngineReconnect();
                break;
            }
            m_core->ReportEngineConnected(true);
        }
        break;
    case 2:
        if (value == 1)
            m_core->ReportEngineConnected(true);
        else if (value == 7)
            m_core->ReportEngineConnected(false);
        break;
    case 3:
        m_core->ReportEngineConnected(false);
        m_core->PostEngineReconnect();
        break;
    case 4:
        m_core->ReportEngineConnected(false);
        break;
    default:
        break;
    }
    return S_OK;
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
    if (last)
        delete this;
}

ServiceCore::ServiceCore() : m_log(ServiceLog::GetInstance()) {}

ServiceCore::~ServiceCore()
{
    Teardown();
    m_log->Release();
}

void ServiceCore::Teardown()
{
    IQPServer* engine;
    IVLAuthLayerAgent* agent;
    IContactApp* contacts;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        engine = m_engine;
        agent = m_agent;
        contacts = m_contacts;
        m_engine = nullptr;
        m_agent = nullptr;
        m_contacts = nullptr;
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
        m_queue.push_back(0);
    }
    m_queueWake.notify_all();
    if (m_engineThread.joinable())
        m_engineThread.join();
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        for (auto& list : m_lists)
            list.clear();
    }
    if (contacts)
        contacts->Release();
    if (agent)
        agent->Release();
    if (engine)
        engine->Release();
}

// Creates one component, keeps it and advises the core's sink on it; without it, the model
// is not registered and the failure is logged.
template <class Itf, class Sink>
Itf* ServiceCore::CreateComponent(const CLSID& clsid, Itf*& slot, Sink* sink, DWORD& cookie,
    emVLSV_MODEL_STATE& state, const wchar_t* failure)
{
    Itf* created = nullptr;
    if (FAILED(vl::com::CreateInstance<Itf>(clsid, &created)) || !created) {
        m_log->Write(L"%s", failure);
        std::lock_guard<std::recursive_mutex> g(m_lock);
        state = eVLSV_MODEL_STATE_NOREG;
        return nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        slot = created;
    }
    AtlAdvise(created, sink, sink->EventsIid(), &cookie);
    return created;
}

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
            if (!m_engineThread.joinable())
                m_engineThread = std::thread([this] { EngineMessageLoop(); });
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
            std::vector<VL_SERVER_INFO> servers;
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_NOREADY;
                servers = m_servers;
            }
            if (!servers.empty()) {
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
    m_started = true;
    return 1;
}

LONG ServiceCore::SetServerParam(emVLSV_SERVER_TYPE type, const VL_SERVER_INFO_ARRAY* servers)
{
    if (type != eVLSV_SERVER_AUTH || !servers || servers->nServerCount < 1 || !servers->pServers)
        return 0;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_servers.empty()) {
        m_servers.clear();
        m_authAccount.clear();
        m_authPassword.clear();
        // The state is kept: a new server list is no login, so it must not read as running.
    }
    m_servers.assign(servers->pServers, servers->pServers + servers->nServerCount);
    for (auto& s : m_servers)
        s.ServerIP[sizeof s.ServerIP - 1] = 0;
    return 0;
}

void ServiceCore::SetAccount(int model, const wchar_t* account, const wchar_t* password)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::string a = Cut126(Narrow(account)), p = Cut126(Narrow(password));
    switch (model) {
    case 0:
        m_authAccount = a, m_authPassword = p;
        break;
    case 1:
        m_contactsAccount = a, m_contactsPassword = p;
        break;
    case 2:
        m_engineAccount = a, m_enginePassword = p;
        break;
    default:
        break;
    }
}

void ServiceCore::AuthCredentials(std::string& account, std::string& password)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    account = m_authAccount;
    password = m_authPassword;
}

HRESULT ServiceCore::Connect(int model)
{
    if (model == 0) {
        CComPtr<IVLAuthLayerAgent> agent;
        std::string account, password;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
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
    if (model == 1) {
        CComPtr<IContactApp> contacts;
        std::string account;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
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
    if (model == 2) {
        CComPtr<IQPServer> engine;
        std::string account, password;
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

HRESULT ServiceCore::Disconnect(int model)
{
    CComPtr<IQPServer> engine;
    CComPtr<IVLAuthLayerAgent> agent;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        engine = m_engine;
        agent = m_agent;
    }
    if (model == 0 && agent) {
        HRESULT hr = agent->Logout();
        if (FAILED(hr))
            return hr;
    }
    if ((model == 0 || model == 2) && engine) {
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
    std::string digest = MD5Hex(text ? text : L"");
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return digest == m_authPassword;
}

LONGLONG ServiceCore::GetIdentify()
{
    CComPtr<IVLAuthUtility> utility;
    utility.p = GetUtility();
    LONGLONG id = 0;
    if (utility)
        utility->GetIdentify(&id);
    return id;
}

void ServiceCore::GetHook2ServiceCount(LONG counts[8])
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    counts[0] = m_session ? 1 : 0;
    counts[1] = LONG(m_lists[size_t(ServiceKind::Contact)].size());
    counts[2] = LONG(m_lists[size_t(ServiceKind::Account)].size());
    counts[3] = LONG(m_lists[size_t(ServiceKind::Telephone)].size());
    counts[4] = LONG(m_lists[size_t(ServiceKind::Message)].size());
    counts[5] = LONG(m_lists[size_t(ServiceKind::Locale)].size());
    counts[6] = 0;
    counts[7] = LONG(m_lists[size_t(ServiceKind::Monitor)].size());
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
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_session == session)
        m_session = nullptr;
}

void ServiceCore::RegisterService(ServiceKind kind, void* object)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_lists[size_t(kind)].push_back(object);
}

void ServiceCore::UnregisterService(ServiceKind kind, void* object)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto& list = m_lists[size_t(kind)];
    std::erase(list, object);
}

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
        m_seatPhone = seatPhone;
        m_outPhone = outPhone;
    }
    tagVLALayerXrcDistAccountArray accounts {};
    agent->GetXrcDistributeAccountAndPsw(&accounts);
    if (accounts.nSize <= 0 || !accounts.pArray) {
        CoTaskMemFree(accounts.pArray);
        m_log->Write(L"StartConnectXRCTask:XrcDistributeAccountArray is Empty ,Don't ReConnect XRC .");
        return;
    }
    tagVLALayerXrcDistAccountDetail first = accounts.pArray[0];
    CoTaskMemFree(accounts.pArray);
    first.TAccount[63] = 0;
    first.TPassword[63] = 0;
    bool same;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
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
    std::fill(std::begin(first.TPassword), std::end(first.TPassword), L'\0');
    SHORT state = 0;
    engine->GetQPEngineState(&state);
    if (state == 1 || state == 7)
        engine->DisConnectServer();
    Connect(2);
}

void ServiceCore::EngineMessageLoop()
{
    for (;;) {
        int message;
        {
            std::unique_lock<std::mutex> q(m_queueLock);
            m_queueWake.wait(q, [this] { return !m_queue.empty(); });
            message = m_queue.front();
            m_queue.pop_front();
        }
        if (message == 0)
            return;
        // No caller receives a failure here: it is logged and the loop goes on.
        HRESULT hr = Connect(2);
        if (FAILED(hr))
            m_log->Write(L"EngineMessageThread: reconnect failed 0x%08x", unsigned(hr));
    }
}

void ServiceCore::PostEngineReconnect()
{
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        m_queue.push_back(1);
    }
    m_queueWake.notify_all();
}

bool ServiceCore::EngineAccountDiffers(const char* account)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_engineAccount != account;
}

void ServiceCore::IdentitySwitchLoop()
{
    for (;;) {
        LONGLONG pending;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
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

template <class T>
std::vector<T*> ServiceCore::Listeners(ServiceKind kind)
{
    std::vector<T*> out;
    for (void* p : m_lists[size_t(kind)])
        out.push_back(static_cast<T*>(p));
    return out;
}

void ServiceCore::FireSessionNotify(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_session)
        m_session->m_cpEvents.Fire([&](_IVLServiceSessionEvents* s) { s->OnServiceNofityEvent(type, code, v, src); });
}

void ServiceCore::FireSessionState(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_session)
        m_session->m_cpEvents.Fire([&](_IVLServiceSessionEvents* s) { s->OnServiceStateEvent(type, code, v, src); });
}

void ServiceCore::RouteBusMessage(emVLSV_MODEL_TYPE, emVLSV_MODEL_TYPE des, LONG type, VARIANT* msg, ULONG cookie)
{
    if (des == eVLSV_MODEL_MAINAPP) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        for (CVLMsgService* s : Listeners<CVLMsgService>(ServiceKind::Message))
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnInternalMessage(type, msg, cookie); });
    } else if (des == eVLSV_MODEL_QPKERNEL || des == eVLSV_MODEL_QPUICOM) {
        CComPtr<IQPServer> engine;
        engine.p = GetEngine();
        if (engine)
            engine->SendQPUIMessage(type, msg, LONG(cookie));
    }
}

void ServiceCore::BroadcastMonitorMessage(emVLSV_MODEL_TYPE src, emVLSV_MONITOR_LEVEL level, const wchar_t* text)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (CVLMonitorService* m : Listeners<CVLMonitorService>(ServiceKind::Monitor))
        m->Deliver(src, level, text);
}

namespace {

const wchar_t* kOffline = L"连接服务器超时，请重试！\r\n（错误码：0x00001）";

const wchar_t* LoginFailureText(USHORT code)
{
    switch (code) {
    case 258:
        return kOffline;
    case 273:
        return L"未知错误";
    case 274:
        return L"服务器内部错误";
    case 275:
        return L"连接服务器失败，请重试！\r\n（错误码：0x00002）";
    case 276:
        return L"连接服务器失败，请重试！\r\n（错误码：0x00003）";
    case 277:
        return L"连接服务器失败，请重试！\r\n（错误码：0x00004）";
    case 514:
        return L"用户名或密码错误";
    case 515:
        return L"帐号被禁用或已停用";
    case 516:
        return L"注册手机无效";
    case 517:
        return L"注册邮箱无效";
    default:
        return nullptr;
    }
}

LONG Int32Of(const VARIANT* v)
{
    if (!v)
        return 0;
    switch (v->vt) {
    case VT_I2:
        return v->iVal;
    case VT_UI2:
        return v->uiVal;
    case VT_I4:
    case VT_INT:
        return v->lVal;
    case VT_UI4:
    case VT_UINT:
        return LONG(v->ulVal);
    default:
        return v->lVal;
    }
}

} // namespace

void ServiceCore::ProcessAuthServerEvent(LONG type, VARIANT* wParam, VARIANT* lParam)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"AuthServerEvent");
    auto* detail = static_cast<tagVLALayerEventDetail*>(vl::com::ByRefAddress(lParam));
    bool session = HasSession();
    if (type == eALayer_Event_MWorkState) {
        LONG mode = Int32Of(wParam);
        if (mode == LONG(VLPROTOLAY_WORKMODE_ONLINE)) {
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_ONLINE.");
            if (!session)
                return;
            bool contactsReady, engineKnown;
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_RUNNING;
                contactsReady = m_contactsState == eVLSV_MODEL_STATE_RUNNING;
                engineKnown = m_engineState == eVLSV_MODEL_STATE_NOREADY || m_engine;
            }
            if (!contactsReady) {
                CComBSTR text(L"正在下载联系人");
                VARIANT v = StringVariant(text);
                FireSessionNotify(0, 0, &v, eVLSV_MODEL_SERVIVCEM);
                return;
            }
            FireSessionState(0, 1, lParam, eVLSV_MODEL_VLUSERAPP);
            if (engineKnown)
                StartConnectXRCTask();
        } else if (mode == LONG(VLPROTOLAY_WORKMODE_OFFLINE) && session) {
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_NOREADY;
            }
            CComBSTR text(kOffline);
            VARIANT v = StringVariant(text);
            FireSessionNotify(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
            FireSessionState(2, 0, lParam, eVLSV_MODEL_VLUSERAPP);
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_engineState = eVLSV_MODEL_STATE_NOREADY;
            }
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_OFFLINE.");
        } else if (mode == LONG(VLPROTOLAY_WORKMODE_FORCEOFFLINE) && session) {
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_NOREADY;
            }
            FireSessionState(7, 1, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_FORCEOFFLINE.");
        } else if (mode == LONG(VLPROTOLAY_WORKMODE_IVRREGISTER) && session) {
            FireSessionState(3, 0, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_IVRREGISTER.");
        } else if (mode == LONG(VLPROTOLAY_WORKMODE_HARDSEATREGISTER) && session) {
            FireSessionState(4, detail ? detail->uErrorCode : 0, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_HARDSEATREGISTER.");
        }
        return;
    }
    if (type == eALayer_Event_LoginProcess && detail) {
        if (detail->uErrorCode != 0) {
            if (!session)
                return;
            USHORT code = detail->uErrorCode;
            if (code == ALAYER_ERROR_IVRREGISTER) {
                FireSessionState(3, 0, lParam, eVLSV_MODEL_VLUSERAPP);
                m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess Login Failed "
                             L"Error:%d.(ALAYER_ERROR_IVRREGISTER)", int(code));
            } else if (code == ALAYER_ERROR_HARDSEATREGISTER) {
                FireSessionState(4, 0, lParam, eVLSV_MODEL_VLUSERAPP);
                m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess Login Failed "
                             L"Error:%d.(ALAYER_ERROR_HARDSEATREGISTER)", int(code));
            } else if (const wchar_t* text = LoginFailureText(code)) {
                CComBSTR s(text);
                VARIANT v = StringVariant(s);
                FireSessionNotify(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
                FireSessionState(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
                m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess Login Failed Error:%d.", int(code));
            }
            return;
        }
        auto progress = [&](const wchar_t* text, const wchar_t* action) {
            if (!session)
                return;
            CComBSTR s(text);
            VARIANT v = StringVariant(s);
            FireSessionNotify(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess %s %s", action, text);
        };
        switch (detail->eAction) {
        case eALayer_Action_Login: {
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_contactsAccount = std::to_string(Int32Of(wParam));
                m_contactsPassword = m_authPassword;
            }
            progress(L"正在登录      ", L"eALayer_Action_Login");
            break;
        }
        case eALayer_Action_PullLastOrg: {
            LONGLONG last = LONGLONG(uint32_t(Int32Of(wParam)));
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_lastOrg = last;
            }
            ActivateCurrentOrg();
            if (session) {
                CComBSTR s(L"正在登录.     ");
                VARIANT v = StringVariant(s);
                FireSessionNotify(0, 0, &v, eVLSV_MODEL_VLUSERAPP);
                RouteBusMessage(eVLSV_MODEL_SERVIVCEM, eVLSV_MODEL_MAINAPP, eVLMSG_MESSAGE_INTER_PULL_LASTORG, nullptr,
                    ULONG(last));
            }
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess eALayer_Action_PullLastOrg %d", int(last));
            break;
        }
        case eALayer_Action_PullSeatPhoneList:
            progress(L"正在登录..    ", L"eALayer_Action_PullSeatPhoneList");
            break;
        case eALayer_Action_PullOutPhoneList:
            progress(L"正在登录...   ", L"eALayer_Action_PullOutPhoneList");
            break;
        case eALayer_Action_PullXrcAccountList:
            progress(L"正在登录....  ", L"eALayer_Action_PullXrcAccountList");
            break;
        case eALayer_Action_PullXrcIPAddrList:
            if (session) {
                progress(L"正在登录..... ", L"eALayer_Action_PullXrcIPAddrList");
                StartConnectXRCTask();
            }
            break;
        case eALayer_Action_InitFinished:
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess eALayer_Action_InitFinished");
            {
                std::lock_guard<std::recursive_mutex> g(m_lock);
                m_authState = eVLSV_MODEL_STATE_RUNNING;
            }
            Connect(1);
            break;
        default:
            break;
        }
        return;
    }
    if (type == 3 /* eALayer_Event_LogoutProcess */ && detail && session) {
        FireSessionState(1, detail->uErrorCode, lParam, eVLSV_MODEL_VLUSERAPP);
        m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LogoutProcess ErrorCode:%d", int(detail->uErrorCode));
        return;
    }
    if (type == 6 /* eALayer_Event_UpdatePermission */ && session) {
        if (wParam) {
            LONG value = Int32Of(wParam) & 0xFFFF;
            FireSessionState(5, value, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_UpdatePermission pWParam->uiVal %d", int(value));
        } else {
            FireSessionState(5, 0, lParam, eVLSV_MODEL_VLUSERAPP);
            m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_UpdatePermission 0");
        }
    }
}

void ServiceCore::ProcessAuthServerMsg(LONG type, VARIANT*, VARIANT* lParam)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"AuthServerMsg");
    void* record = vl::com::ByRefAddress(lParam);
    if (!record)
        return;
    if (type == eALayer_Message_UPInternetMS) {
        // The sender is looked up in the contacts application without the core's lock held.
        ProcessUpInternetMessage(*static_cast<tagVLALayerUPInternetMessage*>(record));
        return;
    }
    std::lock_guard<std::recursive_mutex> g(m_lock);
    auto messages = Listeners<CVLMsgService>(ServiceKind::Message);
    switch (type) {
    case eALayer_Message_SMState: {
        auto* m = static_cast<tagVLALayerSMStateMessage*>(record);
        CComBSTR id(m->pstrSMessageId), report(m->pstrReport), to(m->pstrToMobile);
        for (auto* s : messages)
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnShortMessageReport(id, BYTE(m->nState), report, to); });
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_SMState MsID:%s State:%d", m->pstrSMessageId ? m->pstrSMessageId : L"",
            int(m->nState));
        break;
    }
    case eALayer_Message_SMTmpState: {
        auto* m = static_cast<tagVLALayerSMTmpStateMessage*>(record);
        CComBSTR id(m->pstrSMessageId), to(m->pstrToMobile);
        for (auto* s : messages)
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnShortMessageTmpReport(id, BYTE(m->nState), to); });
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_SMTmpState MsID:%s State:%d",
            m->pstrSMessageId ? m->pstrSMessageId : L"", int(m->nState));
        break;
    }
    case eALayer_Message_UPSMS: {
        auto* m = static_cast<tagVLALayerUPSMMessage*>(record);
        tagVLMSG_SHORT_MSG msg {m->llMKeyId, m->llOrgId, m->llBillOrgId, m->pstrSendUser, m->pstrSendTime,
            m->pstrMsgContent};
        std::wstring content = m->pstrMsgContent ? m->pstrMsgContent : L"";
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPSMS BillOrg:%I64d KeyID:%I64d OrgID:%I64d SendUser:%s "
                     L"SendTime:%s Send:Content:%s",
            m->llBillOrgId, m->llMKeyId, m->llOrgId, m->pstrSendUser ? m->pstrSendUser : L"",
            m->pstrSendTime ? m->pstrSendTime : L"", content.substr(0, 20).c_str());
        VARIANT v = vl::com::ByRefVariant(&msg);
        for (auto* s : messages)
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_SHORT, &v); });
        break;
    }
    case eALayer_Message_QDNewTask: {
        auto* m = static_cast<tagVLALayerQDNewTask*>(record);
        tagVLQD_NEW_TASK task {m->llOrgId, m->llUserId};
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_QDNewTask llOrgId:%I64d llUserId:%I64d", m->llOrgId,
            m->llUserId);
        VARIANT v = vl::com::ByRefVariant(&task);
        for (auto* s : messages)
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_QD_NEW_TASK, &v); });
        break;
    }
    case eALayer_Message_IVRSwitchSeatPhone: {
        auto* m = static_cast<tagVLALayerIVRSwitchSeatPhoneMessage*>(record);
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_IVRSwitchSeatPhone llMainKeyId:%I64d llOrgId:%I64d ",
            m->llMainKeyId, m->llOrgId);
        if (m->llOrgId != m_lastOrg)
            break;
        for (auto* s : Listeners<CVLAccountService>(ServiceKind::Account))
            s->m_cpEvents.Fire([&](_IVLAccountServiceEvents* e) {
                e->OnAccountNotifyEvent(eVLAC_NOTIFY_IVR_LISTEN_PHONE_SWITCH, 0, lParam);
            });
        break;
    }
    case eALayer_Message_OrgMemberPhoneChanged: {
        auto* m = static_cast<tagVLALayerIMPhoneOPMessage*>(record);
        for (auto* s : messages)
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_PHONE_MSG, lParam); });
        if (m->bListenPhoneFlag)
            m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OrgMemberPhoneChanged Change ListenPhone!");
        if (m->bDisplayPhoneFlag)
            m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OrgMemberPhoneChanged Change DisplayPhone! ");
        for (auto* s : Listeners<CVLAccountService>(ServiceKind::Account))
            s->m_cpEvents.Fire([&](_IVLAccountServiceEvents* e) {
                if (m->bListenPhoneFlag)
                    e->OnAccountNotifyEvent(eVLAC_NOTIFY_ADMIN_LISTEN_PHONE_CHANGE, 0, nullptr);
                if (m->bDisplayPhoneFlag)
                    e->OnAccountNotifyEvent(eVLAC_NOTIFY_ADMIN_DISPLAY_PHONE_CHANGE, 0, nullptr);
            });
        break;
    }
    case eALayer_Message_OrgNotic:
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OrgNotic ");
        for (auto* s : messages)
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_ORG_MSG, lParam); });
        break;
    case eALayer_Message_OperSynMsg: {
        auto* m = static_cast<tagVLALayerOperSynMsg*>(record);
        if (m->llOrgId < 0)
            break;
        if (m->nMessageType == 1 && m_engine) {
            m_pendingIdentity = m->llOrgId;
            LONG used = 0;
            INT busy = 0;
            m_engine->IsLineUsed(&used, &busy);
            if (busy || used > 0) {
                if (!m_identityRunning && !m_stopping) {
                    if (m_identityThread.joinable())
                        m_identityThread.join();
                    m_identityRunning = true;
                    m_identityThread = std::thread([this] { IdentitySwitchLoop(); });
                }
            } else {
                CComPtr<IVLAuthUtility> utility;
                utility.p = GetUtility();
                if (utility)
                    utility->SwtichIdentify(m->llOrgId, 0);
            }
        }
        for (auto* s : messages)
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
                e->OnOperSynMsgPush(m->nMessageType, m->llOrgId, m->bResend);
            });
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OperSynMsg type:%d org:%I64d resend:%d",
            int(m->nMessageType), m->llOrgId, int(m->bResend));
        break;
    }
    default:
        break;
    }
}

void ServiceCore::ProcessAuthServerOperResponse(LONG type, VARIANT* wParam, VARIANT* lParam)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"AuthServerOperResponse");
    auto* request = static_cast<tagVLALayerRequestResultDetail*>(vl::com::ByRefAddress(wParam));
    if (!request)
        return;
    std::unique_lock<std::recursive_mutex> g(m_lock);
    if ((type == eALayer_Action_SendSM || type == 33) && request->eAction == type) {
        auto* answer = static_cast<tagVLALayerSMSResponse*>(vl::com::ByRefAddress(lParam));
        if (!answer)
            return;
        CComBSTR id(answer->pstrMsId), illegal(answer->pstrIllegalStr);
        CComBSTR sent(request->uErrorCode == 0 ? answer->pstrSendTime : nullptr);
        for (auto* s : Listeners<CVLMsgService>(ServiceKind::Message))
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
                if (type == eALayer_Action_SendSM)
                    e->OnShortMessageStatus(id, ULONG(answer->nRetCode), sent, illegal, request->uCookies);
                else
                    e->OnGroupShortMessageStatus(id, ULONG(answer->nRetCode), sent, illegal, request->uCookies);
            });
        std::wstring illegalText = answer->pstrIllegalStr ? answer->pstrIllegalStr : L"";
        m_log->Write(type == eALayer_Action_SendSM
                ? L"ProcessAuthServerOperResponse: eALayer_Action_SendSM MsID:%s SendTime:%s Illega:%s RetCode:%d"
                : L"ProcessAuthServerOperResponse: eALayer_Action_SendGSM TakingID:%s SendTime:%s Illega:%s RetCode:%d",
            answer->pstrMsId ? answer->pstrMsId : L"", answer->pstrSendTime ? answer->pstrSendTime : L"",
            illegalText.substr(0, 20).c_str(), int(answer->nRetCode));
        return;
    }
    if (type == eALayer_Action_PullMaxcalldur) {
        auto* answer = static_cast<tagVLALayerPullMaxCallDurResponse*>(vl::com::ByRefAddress(lParam));
        if (!answer)
            return;
        m_log->Write(L"ProcessAuthServerOperResponse:eALayer_Action_PullMaxcalldur nRetCode:%d llMaxCallDur:%I64d "
                     L"llBalance:%I64d llAdditionalBalance:%I64d llPrice:%I64d bIsLimit:%d  llConsumeLimit:%I64d  "
                     L"llConsumeed:%I64d  llOrgId:%I64d",
            int(answer->nRetCode), answer->llMaxCallDur, answer->llBalance, answer->llAdditionalBalance,
            answer->llPrice, int(answer->bIsLimit), answer->llConsumeLimit, answer->llConsumeed, answer->llOrgId);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = LONG(answer->llMaxCallDur);
        for (auto* s : Listeners<CVLTelephoneService>(ServiceKind::Telephone))
            s->m_cpEvents.Fire([&](_IVLTelephoneServiceEvents* e) {
                e->OnQueryMaxCallDur(answer->nRetCode, &v, request->uCookies);
            });
        return;
    }
    if (type == eALayer_Action_PullOrgBalanceEtc) {
        auto* answer = static_cast<tagVLALayerPullBalanceEtcResponse*>(vl::com::ByRefAddress(lParam));
        if (answer)
            m_log->Write(L"ProcessAuthServerOperResponse: eALayer_Action_PullOrgBalanceEtc type:%d nRetCode:%d "
                         L"llBalance:%I64d llAdditionalBalance:%I64d llPrice:%I64d bIsLimit:0x%02x "
                         L"llConsumeLimit:%I64d llConsumeed:%I64d llOrgId:%I64d",
                int(answer->nServiceType), int(answer->nRetCode), answer->llBalance, answer->llAdditionalBalance,
                answer->llPrice, unsigned(answer->bIsLimit), answer->llConsumeLimit, answer->llConsumeed,
                answer->llOrgId);
        if (answer && answer->nServiceType == 1) {
            for (auto* s : Listeners<CVLMsgService>(ServiceKind::Message))
                s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
                    e->OnQueryShortMessageMoney(answer->nRetCode, lParam, request->uCookies);
                });
            return;
        }
        if (answer && answer->nServiceType == 2) {
            for (auto* s : Listeners<CVLTelephoneService>(ServiceKind::Telephone))
                s->m_cpEvents.Fire([&](_IVLTelephoneServiceEvents* e) {
                    e->OnQueryPhoneMoney(answer->nRetCode, lParam, request->uCookies);
                });
            return;
        }
    }
    // Answers that are account actions.
    // The log line of each answer; a "%d" takes the answered action, or the request's error
    // for the identity switch. The balance answer logged its own line above.
    static const struct {
        LONG layer;
        ULONG account;
        const wchar_t* log;
    } kActions[] = {
        {10, 13, L"ProcessAuthServerOperResponse: eALayer_Action_PullOrgBalance"},
        {14, 1, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateLADetail"},
        {15, 3, L"ProcessAuthServerOperResponse: eALayer_Action_ModifyPassword"},
        {16, 4, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateDefaultAreaCode"},
        {17, 6, L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {21, 5, L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {23, 7, L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {27, 8, L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {18, 9, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateSMSRecvType"},
        {19, 10, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateSMSRecvMobile"},
        {20, 2, L"ProcessAuthServerOperResponse: eALayer_Action_UpdateLADetailAndConfigure"},
        {22, 11, L"ProcessAuthServerOperResponse: Operate OutPhone %d"},
        {28, 12, L"ProcessAuthServerOperResponse: Operate OutPhone %d"},
        {24, 13, nullptr},
        {25, 14, L"ProcessAuthServerOperResponse: eALayer_Action_PullConsumeLimited"},
        {32, 0, L"ProcessAuthServerOperResponse: eALayer_Action_SwitchIndentify:%d"},
    };
    for (const auto& a : kActions) {
        if (a.layer != type)
            continue;
        if (a.log)
            m_log->Write(a.log, type == 32 ? int(request->uErrorCode) : int(type));
        bool ok = request->uErrorCode == 0;
        if (ok && (type == 17 || type == 21 || type == 23 || type == 27)) {
            // The engine answers on the new seat phone; it is called without the core's lock.
            g.unlock();
            SwitchEngineSeatPhone();
            g.lock();
        }
        if (ok && (type == 22 || type == 28 || type == 32)) {
            // The engine is reconnected without the core's lock held.
            g.unlock();
            if (type == 32)
                ActivateCurrentOrg();
            StartConnectXRCTask();
            g.lock();
        }
        VARIANT_BOOL success = ok ? VARIANT_TRUE : VARIANT_FALSE;
        for (auto* s : Listeners<CVLAccountService>(ServiceKind::Account))
            s->m_cpEvents.Fire([&](_IVLAccountServiceEvents* e) {
                e->OnAccountOperatResponse(a.account, success, lParam, request->uCookies);
            });
        return;
    }
}

void ServiceCore::ReportEngineConnected(bool connected)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"XRCServerEvent");
    emVLSV_MODEL_STATE state;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_engineState = connected ? eVLSV_MODEL_STATE_RUNNING : eVLSV_MODEL_STATE_NOREADY;
        state = m_engineState;
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = connected ? 1 : 0;
    FireSessionState(6, state, &v, eVLSV_MODEL_QPKERNEL);
}

void ServiceCore::FireCallTicket(VARIANT* ticket)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"XRCServerEvent");
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (auto* s : Listeners<CVLTelephoneService>(ServiceKind::Telephone))
        s->m_cpEvents.Fire([&](_IVLTelephoneServiceEvents* e) { e->OnCallTicketNotify(ticket); });
}

void ServiceCore::ActivateCurrentOrg()
{
    CComPtr<IContactApp> contacts;
    contacts.p = GetContactApp();
    if (contacts)
        contacts->SetActiveOrg(LONG(GetIdentify()));
}

void ServiceCore::SwitchEngineSeatPhone()
{
    CComPtr<IQPServer> engine;
    engine.p = GetEngine();
    CComPtr<IVLAuthUtility> utility;
    utility.p = GetUtility();
    if (!engine || !utility)
        return;
    tagVLALayerPhoneNode seat {};
    utility->GetBindSeatPhone(&seat);
    StoredPhone phone {vl::WideToGbk(seat.TCountryCode), vl::WideToGbk(seat.TAreaCode),
        vl::WideToGbk(seat.TPhoneNumber), vl::WideToGbk(seat.TExtention)};
    engine->SwitchCallingParty(phone.View());
}

void ServiceCore::ProcessUpInternetMessage(const tagVLALayerUPInternetMessage& m)
{
    tagVLMSG_SHORT_MSG msg {0, m.llOrgId, m.llBillOrgId, nullptr, nullptr, m.pstrMsgContent};
    std::wstring sender;
    bool found = false;
    CComPtr<IContactApp> contacts;
    contacts.p = GetContactApp();
    if (contacts) {
        CComPtr<IContact> contact;
        contacts->FindContactByMapID(LONG(m.llOrgId), LONG(m.fromUserId), &contact);
        if (!contact)
            return; // a sender unknown to the address book: the message is dropped
        if (msg.llOrgId <= 0) {
            LONG org = 0;
            contact->get_OrgServerID(&org);
            msg.llOrgId = org;
        }
        _structVLLM_CONTACTINFO info {};
        contact->GetContactContent(&info);
        if (auto* phones = info.pPhoneArray) {
            for (INT i = 0; phones->pPhone && i < phones->nPhoneCount; ++i) {
                if (phones->pPhone[i].Type == 0) {
                    found = phones->pPhone[i].PhoneNumber != nullptr;
                    sender = found ? phones->pPhone[i].PhoneNumber : L"";
                    break;
                }
            }
        }
        FreeContactContent(info);
    }
    if (!found)
        sender = m.pstrReceiveMoblieNo ? m.pstrReceiveMoblieNo : L"";
    msg.pstrSendUser = sender.data();
    std::wstring content = m.pstrMsgContent ? m.pstrMsgContent : L"";
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPInternetMS BillOrg:%I64d KeyID:%I64d OrgID:%I64d "
                 L"SendUser:%s SendTime:%s Send:Content:%s",
        msg.llBillOrgId, msg.llMKeyId, msg.llOrgId, sender.c_str(), L"", content.substr(0, 20).c_str());
    VARIANT v = vl::com::ByRefVariant(&msg);
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (auto* s : Listeners<CVLMsgService>(ServiceKind::Message))
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_SHORT, &v); });
}

void ServiceCore::RelayContactEvent(bool contact, LONG type, LONG result, VARIANT* info, ULONG cookies)
{
    VARIANT v = vl::com::ByRefVariant(vl::com::ByRefAddress(info));
    // The event result itself travels in the success argument.
    VARIANT_BOOL value = VARIANT_BOOL(SHORT(result & 0xFFFF));
    std::lock_guard<std::recursive_mutex> g(m_lock);
    for (auto* s : Listeners<CVLContactService>(ServiceKind::Contact))
        s->m_cpEvents.Fire([&](_IVLContactServiceEvents* e) {
            if (contact)
                e->OnContactOperatResponse(&v, ULONG(type), value, UINT(cookies));
            else
                e->OnDepartMentOperatResponse(&v, ULONG(type), value, UINT(cookies));
        });
}

void ServiceCore::OnContactsReady()
{
    bool authRunning;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (m_session)
            m_contactsState = eVLSV_MODEL_STATE_RUNNING;
        authRunning = m_authState == eVLSV_MODEL_STATE_RUNNING;
    }
    m_log->Write(L"OnContactsReady");
    if (!authRunning)
        return;
    ActivateCurrentOrg();
    FireSessionState(0, 1, nullptr, eVLSV_MODEL_VLUSERAPP);
}

} // namespace vlsm
