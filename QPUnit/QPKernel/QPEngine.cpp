// The engine object: its life, IQPServer, the relays to the host, number formatting and the
// hand-off of events.

#include "QPEngine.h"

#include "VLServiceM_i.h"

#include "win/codepage.h"
#include "win/kernel.h"

#include <cstring>
#include <ctime>

namespace qpk {

namespace {

// How many engine scopes the calling thread is inside; queued work is delivered when the
// last one closes, so it is never delivered under an engine lock.
thread_local int t_engineDepth = 0;

// Null and empty both come out as an empty string, so a caller that must tell them apart has to
// test the original pointer, as FormatXrcNumber does.
std::wstring Wide(const char* text)
{
    return text ? vl::Utf8ToWide(text) : std::wstring();
}

// Copies each text part that is given; nullClears decides what a null part means. With a stored
// area of "10" and a null pstrArea, ConnectServer (false) keeps "10", while SwitchCallingParty
// (true) drops it.
void ReplaceTexts(PhoneText& stored, const PHONE_INFO& given, bool nullClears)
{
    auto take = [nullClears](std::optional<std::string>& field, const char* text) {
        if (text)
            field = text;
        else if (nullClears)
            field.reset();
    };
    take(stored.country, given.pstrCountry);
    take(stored.area, given.pstrArea);
    take(stored.phone, given.pstrPhone);
    take(stored.extend, given.pstrExtend);
}

// A wide text of the number format, converted and freed.
std::string TakeTaskText(LPWSTR text)
{
    // Null gives an empty string, and CoTaskMemFree accepts null, so no separate branch is needed.
    // The pointer is dead after this call.
    std::string out = text ? vl::WideToUtf8(text) : std::string();
    CoTaskMemFree(text);
    return out;
}

// Keeps "no such part" (nullopt) apart from "part present but empty", a difference TakeTaskText
// loses.
std::optional<std::string> TakeTaskOpt(LPWSTR text)
{
    if (!text)
        return std::nullopt;
    return TakeTaskText(text);
}

} // namespace

// ---- engine scopes and hand-off ----------------------------------------------------------------

CQPEngine::EngineCall::EngineCall(CQPEngine& engine) : m_engine(engine)
{
    // The depth belongs to the thread, not to the engine, so it is raised and lowered without any
    // other thread seeing it.
    m_engine.m_lock.lock();
    ++t_engineDepth;
}

// Unlocks before it delivers, so sinks and windows run with this scope's lock released. An inner
// scope lowers the depth from 2 to 1 and delivers nothing; the outer one reaches 0 and empties the
// outbox.
CQPEngine::EngineCall::~EngineCall()
{
    --t_engineDepth;
    m_engine.m_lock.unlock();
    if (t_engineDepth == 0)
        m_engine.m_outbox.Deliver();
}

// Only queues the event. The values are captured by copy because the lambda may run after the
// caller has returned.
void CQPEngine::FireActionReturn(LONG sessionId, LONG result, USHORT res, LONG actionType)
{
    m_outbox.Post([this, sessionId, result, res, actionType] {
        m_cpCallEvents.Fire([&](_IQPCallEvents* s) { s->OnActionReturn(sessionId, result, res, actionType); });
    });
}

void CQPEngine::FireStateEvent(LONG sessionId, SHORT state, LONG eventType, LONG seatHook, const std::string* callRes)
{
    // The string is copied here, since callRes need only stay valid for the length of this call.
    std::optional<std::string> text;
    if (callRes)
        text = *callRes;
    // The variant is built inside the lambda because it points into the captured text. Built
    // before the move, it would refer to a string that no longer holds the characters.
    m_outbox.Post([this, sessionId, state, eventType, seatHook, text = std::move(text)] {
        VARIANT inner;
        if (text)
            inner = vl::com::ByRefVariant(text->c_str());
        // Without a text the sinks get a null pointer, not an empty variant, so they have to test
        // for it.
        VARIANT* ref = text ? &inner : nullptr;
        m_cpCallEvents.Fire([&](_IQPCallEvents* s) { s->OnStateEvent(sessionId, state, eventType, seatHook, ref); });
    });
}

void CQPEngine::PostOtherEvent(ULONG source, ULONG event, LONG value, std::optional<LONGLONG> detail)
{
    m_outbox.Post([this, source, event, value, detail] {
        VARIANT d;
        // A given detail travels by value as a 64-bit integer, so sinks need not care how long it
        // lives.
        if (detail) {
            d.vt = VT_I8;
            d.llVal = *detail;
        }
        m_cpCallEvents.Fire([&](_IQPCallEvents* s) { s->OnOtherEvent(source, event, value, &d); });
    });
}

void CQPEngine::PostServerEvent(ULONG source, ULONG event, LONG value, std::optional<std::string> text)
{
    // The text moves into the queued lambda, which owns it until the sinks have returned; the
    // by-reference variant is valid only during that call.
    m_outbox.Post([this, source, event, value, text = std::move(text)] {
        VARIANT d;
        if (text)
            d = vl::com::ByRefVariant(text->c_str());
        m_cpServerEvents.Fire([&](_IQPServerEvents* s) { s->OnServerEvent(source, event, value, &d); });
    });
}

// Queues the opening of a call window. The shared pointer keeps the party array alive until then,
// as the variant only refers to it. MakeTelephoneCall calls this inside an engine scope, which
// guards the read of m_pUI.
void CQPEngine::PostOpenSCall(BYTE type, std::shared_ptr<OwnedPartyArray> parties)
{
    if (!m_pUI)
        return;
    CComPtr<IQPSUI> ui = m_pUI;
    m_outbox.Post([ui, type, parties] {
        VARIANT v = vl::com::ByRefVariant(&parties->array);
        ui->OpenSCall(type, &v);
    });
}

void CQPEngine::PostCloseSCallUI()
{
    if (!m_pUI)
        return;
    // The lambda holds its own reference, so the windows object survives even if StopProto
    // detaches m_pUI before delivery.
    CComPtr<IQPSUI> ui = m_pUI;
    m_outbox.Post([ui] { ui->CloseSCallUI(); });
}

// Unlike the Post methods this calls the sinks at once, because the host's answer and filled-in
// output arguments are needed on return. Each sink overwrites hr, so with results E_FAIL and then
// S_OK the caller sees S_OK. With no sink connected the result is S_OK and the outputs stay
// untouched.
HRESULT CQPEngine::FireServer(const std::function<HRESULT(_IQPServerEvents*)>& call)
{
    HRESULT hr = S_OK;
    m_cpServerEvents.Fire([&](_IQPServerEvents* s) { hr = call(s); });
    return hr;
}

// ---- life -------------------------------------------------------------------------------------

CQPEngine::CQPEngine() = default;

void CQPEngine::FinalRelease()
{
    // A started engine is kept alive by its action thread, so it is stopped by now.
    CComPtr<IQPSUI> ui;
    {
        EngineCall call(*this);
        m_strAccount.clear();
        m_strPassword.clear();
        m_seatPhone = PhoneText();
        m_displayPhone = PhoneText();
        PurgeSessions(ePurgeReset);
        m_pSeat.reset();
        // Only moves the reference out. The release happens when ui goes out of scope at the end
        // of the function, after the engine lock has been let go.
        ui.Attach(m_pUI.Detach());
        m_detailTexts.clear();
    }
    // Closing the scope above may already have delivered what the purge queued. Whatever remains
    // is dropped, since the queued event lambdas hold a bare this that is about to become invalid.
    m_outbox.Clear();
    m_cpServerEvents.UnadviseAll();
    m_cpCallEvents.UnadviseAll();
}

HRESULT CQPEngine::InterfaceSupportsErrorInfo(REFIID riid)
{
    for (const IID* iid : {&IID_IQPServer, &IID_IQPCall, &IID_IContactPerson, &IID_IUserInfor, &IID_IQPProtoStub,
             &IID_IQPMonitor})
        if (*iid == riid)
            return S_OK;
    return S_FALSE;
}

void CQPEngine::SetClock(std::function<int64_t()> clock)
{
    EngineCall call(*this);
    m_clock = std::move(clock);
}

// Seconds since the epoch, unless SetClock has supplied another source. It takes no lock itself;
// ConnectServer calls it inside an engine scope.
int64_t CQPEngine::Now() const
{
    return m_clock ? m_clock() : int64_t(time(nullptr));
}

// ---- IQPServer ----------------------------------------------------------------------------------

HRESULT CQPEngine::StartProto(USHORT)
{
    // Held for the whole start, so that StartProto and StopProto never overlap. The engine lock is
    // taken only in short pieces, leaving object creation and the start of the library outside it.
    std::lock_guard start(m_startLock);
    {
        EngineCall call(*this);
        if (m_bStarted)
            return S_OK;
    }
    CComPtr<IPhoneFormat> format;
    // A failure here leaves m_bStarted false, so StartProto can simply be called again.
    if (FAILED(vl::com::CreateInstance(CLSID_PhoneFormat, &format)) || !format) {
        m_log.Write(L"启动号码统一格式模块,协议模块(VLPhoneFormat.dll)没有注册。");
        return S_FALSE;
    }
    {
        std::lock_guard lock(m_formatLock);
        m_pFormat = format;
    }
    // A windows object kept from an earlier attempt is reused; only a missing one is created and
    // initialised.
    CComPtr<IQPSUI> ui;
    {
        EngineCall call(*this);
        ui = m_pUI;
    }
    if (!ui) {
        if (FAILED(vl::com::CreateInstance(CLSID_QPUICom, &ui)) || !ui) {
            m_log.Write(L"启动协议模块失败,电话界面模块(QPUI.dll)没有注册。");
            return S_FALSE;
        }
        // Without the windows' connection the engine still runs; the windows just stay shut.
        HRESULT hr = ui->InitSCallUI(static_cast<IQPCall*>(this));
        if (FAILED(hr))
            m_log.Write(L"InitSCallUI failed: 0x%08x", unsigned(hr));
        EngineCall call(*this);
        m_pUI = ui;
    }
    m_proto.Start(static_cast<IQPProtoStub*>(this));
    // The started flag goes up last. Until then ConnectServer refuses with result 1, so no login
    // is posted to a library that has not been started.
    EngineCall call(*this);
    m_bStarted = true;
    SetEngineState(eQPEngineStarted);
    m_log.Write(L"启动协议模块成功。");
    return S_OK;
}

HRESULT CQPEngine::StopProto()
{
    std::lock_guard start(m_startLock);
    {
        EngineCall call(*this);
        if (!m_bStarted)
            return S_OK;
    }
    // The action thread ends before the library goes, so no action is left in flight.
    m_proto.Stop();
    // The member is emptied under the lock first, so PostOpenSCall and PostCloseSCallUI find no
    // windows from here on. The calls into the windows object then run unlocked.
    CComPtr<IQPSUI> ui;
    {
        EngineCall call(*this);
        ui.Attach(m_pUI.Detach());
    }
    if (ui) {
        ui->CloseSCallUI();
        ui->FreeUIFactory();
    }
    // Released before the engine scope below opens; otherwise a last release could run foreign
    // code under the engine lock.
    ui.Release();
    EngineCall call(*this);
    m_bStarted = false;
    SetEngineState(eQPEngineStopped);
    m_log.Write(L"停止协议模块成功。");
    return S_OK;
}

// Starts a login and returns without waiting for its outcome: result 0 means the login was posted
// and the state is now connecting, 1 means it was refused because the engine is stopped or already
// connecting.
HRESULT CQPEngine::ConnectServer(QPENGINE_INIT_PARAM p, LONG* plResult)
{
    if (!plResult)
        return E_POINTER;
    bool logOutFirst = false;
    {
        EngineCall call(*this);
        if (!m_bStarted || m_nState == eQPEngineConnecting) {
            *plResult = 1;
            return S_FALSE;
        }
        logOutFirst = m_nState == eQPEngineConnected || m_nState == eQPEngineIVRInUse;
    }
    // The logout reaches the library, which may be busy with an action: not under the lock.
    if (logOutFirst)
        m_proto.DirectLogout();

    // The lock was free during the logout, so another thread may have stopped the engine or begun
    // a login meanwhile. The first check no longer counts and is repeated.
    EngineCall call(*this);
    if (!m_bStarted || m_nState == eQPEngineConnecting) {
        *plResult = 1;
        return S_FALSE;
    }
    // A null account or password keeps the previous one, so a reconnect may leave both out.
    if (p.pstrUsr)
        m_strAccount = p.pstrUsr;
    if (p.pstrPsw)
        m_strPassword = p.pstrPsw;
    // Passing false lets parts missing from the parameters keep their stored values, in line with
    // the account and password above.
    ReplaceTexts(m_seatPhone, p.CallingPartyPhone, false);
    ReplaceTexts(m_displayPhone, p.DisplayPhone, false);
    m_llServerId = p.XRCServerID;
    // The seat session has id 0 and is made only if absent, so a reconnect goes on using the
    // existing one.
    if (!m_pSeat)
        m_pSeat = std::make_unique<CQPSession>(this, 0, 'O', Now());
    m_nLineCount = 5;
    SetEngineState(eQPEngineStarted);
    // A fixed run of asterisks stands in for the password, so the log shows neither its text nor
    // its length. In this wide format %S takes a narrow string.
    m_log.Write(L"[Velmor]开始连接通话服务器:%S %S %I64d", m_strAccount.c_str(), "**********", m_llServerId);
    m_proto.PostLoginXrc(m_strAccount.c_str(), m_strPassword.c_str(), m_llServerId);
    SetEngineState(eQPEngineConnecting);
    *plResult = 0;
    return S_OK;
}

// Acts only when connected, in login conflict or with the IVR in use. In other states, connecting
// included, it returns S_OK and changes nothing.
HRESULT CQPEngine::DisConnectServer()
{
    {
        EngineCall call(*this);
        if (m_nState != eQPEngineConnected && m_nState != eQPEngineLoginConflict && m_nState != eQPEngineIVRInUse)
            return S_OK;
        m_log.Write(L"断开服务器");
        // Queued here and delivered when this block's scope closes, if that is the thread's
        // outermost, so the windows are told to close before the logout starts.
        PostCloseSCallUI();
    }
    m_proto.DirectLogout();
    EngineCall call(*this);
    SetEngineState(eQPEngineStarted);
    PurgeSessions(ePurgeReset);
    return S_OK;
}

HRESULT CQPEngine::GetQPEngineState(SHORT* pVal)
{
    if (!pVal)
        return E_POINTER;
    EngineCall call(*this);
    *pVal = SHORT(m_nState);
    return S_OK;
}

// Asks for a call window to be opened; it does not dial. The checks run in a fixed order and the
// first failure decides the result: an empty party list on a disconnected engine reports
// eQPMakeCall_NoParty, not eQPMakeCall_NotRunning.
HRESULT CQPEngine::MakeTelephoneCall(CALL_PARTY_ARRAY Phone, LONG* plResult)
{
    if (!plResult)
        return E_POINTER;
    m_log.Write(L"[Velmor]主程序发起%s呼叫", Phone.iMakeType ? L"多方" : L"单方");
    EngineCall call(*this);
    if (Phone.nCallPartyCount <= 0) {
        *plResult = eQPMakeCall_NoParty;
        m_log.Write(L"[Velmor]主程序发起呼叫失败，主叫和被叫号码都为空");
        return S_FALSE;
    }
    if (LinesFull()) {
        *plResult = eQPMakeCall_LinesFull;
        m_log.Write(L"[Velmor]主程序发起呼叫失败，呼叫线路已满.");
        return S_FALSE;
    }
    if (m_nState != eQPEngineConnected && m_nState != eQPEngineIVRInUse) {
        *plResult = eQPMakeCall_NotRunning;
        m_log.Write(L"[Velmor]主程序发起呼叫失败，引擎处于非运行状态:%d", m_nState);
        return S_FALSE;
    }
    // A non-zero iMakeType opens window type 4, zero opens type 1. The parties are copied because
    // the array belongs to the caller and the window reads it only on delivery.
    PostOpenSCall(Phone.iMakeType ? 4 : 1, OwnedPartyArray::Copy(Phone));
    *plResult = eQPMakeCall_Opened;
    m_log.Write(L"[Velmor]主程序发起呼叫成功");
    return S_OK;
}

HRESULT CQPEngine::PostAllOrg(ORGANIZATION_ARRAY)
{
    return S_OK;
}

HRESULT CQPEngine::PostAllDepartment(DEPARTMENT_ARRAY)
{
    return S_OK;
}

HRESULT CQPEngine::PostAllContactPerson(CONTACT_PERSON_ARRAY)
{
    return S_OK;
}

HRESULT CQPEngine::SwitchCallingParty(PHONE_INFO Phone)
{
    m_log.Write(L"切换接听话机:%S", Phone.pstrPhone);
    EngineCall call(*this);
    // Passing true clears the parts that are null, so a new number does not inherit the country,
    // area or extension of the old one.
    ReplaceTexts(m_seatPhone, Phone, true);
    return S_OK;
}

HRESULT CQPEngine::SwitchDisplayPhone(PHONE_INFO Phone)
{
    m_log.Write(L"切换去电号码:%S", Phone.pstrPhone);
    EngineCall call(*this);
    ReplaceTexts(m_displayPhone, Phone, true);
    return S_OK;
}

HRESULT CQPEngine::SendQPUIMessage(INT msg, VARIANT* pvar, LONG reserved)
{
    // Fired directly and not queued, because pvar belongs to the caller and may be gone once this
    // method returns.
    m_cpCallEvents.Fire([&](_IQPCallEvents* s) { s->OnOtherEvent(eQPSourceHostMessage, ULONG(msg), reserved, pvar); });
    return S_OK;
}

// Reports two different things: pnUsed is the number of busy sessions, pbUsed whether anything at
// all is in use. With no busy session, an idle seat and a window on show, the answers are 0 and 1.
HRESULT CQPEngine::IsLineUsed(LONG* pnUsed, INT* pbUsed)
{
    if (!pnUsed || !pbUsed)
        return E_POINTER;
    CComPtr<IQPSUI> ui;
    bool used = false;
    {
        EngineCall call(*this);
        if (!m_pSeat) {
            *pnUsed = 0;
            *pbUsed = 0;
            return S_OK;
        }
        m_log.Write(L"[Velmor]查询是否有线路在使用");
        // Both purges come before the count, so sessions they remove are not reported as busy
        // lines.
        PurgeSessions(ePurgeTimedOut);
        PurgeSessions(ePurgeConference);
        *pnUsed = BusyCount();
        used = *pnUsed > 0 || m_pSeat->IsBusy();
        ui = m_pUI;
    }
    // The windows are asked outside the engine lock.
    if (!used && ui) {
        BYTE shown = 0;
        ui->GetDisplayState(&shown);
        used = shown != 0;
    }
    *pbUsed = used ? 1 : 0;
    return S_OK;
}

HRESULT CQPEngine::GetNetSpeek(LPSTR, USHORT, ULONG* pnSpeek)
{
    EngineCall call(*this);
    if (!m_bStarted)
        return S_FALSE;
    if (pnSpeek)
        *pnSpeek = 0;
    return S_OK;
}

HRESULT CQPEngine::SetLogPath(LPSTR strPath)
{
    // The length is counted in bytes: 259 is accepted, 260 is refused. A refusal returns S_FALSE
    // and keeps the current folder.
    if (!strPath || !*strPath || std::strlen(strPath) >= 260)
        return S_FALSE;
    m_log.SetFolder(strPath);
    EngineCall call(*this);
    m_strLogFolder = strPath;
    return S_OK;
}

// ---- IContactPerson and IUserInfor: relays to the host -------------------------------------------

HRESULT CQPEngine::GetAllContactPerson(LONGLONG nOrgId, CONTACT_PERSON_ARRAY* pArray, LONG reserved)
{
    // The relays pass the caller's structures by reference, so the host fills them in place during
    // the call. A sink must not keep these pointers afterwards.
    return FireServer([&](_IQPServerEvents* s) {
        return s->GetAllContactPerson(nOrgId, vl::com::ByRefVariant(pArray), reserved);
    });
}

HRESULT CQPEngine::GetAllDepartment(LONGLONG nOrgId, DEPARTMENT_ARRAY* pArray, LONG reserved)
{
    return FireServer([&](_IQPServerEvents* s) {
        return s->GetAllDepartment(nOrgId, vl::com::ByRefVariant(pArray), reserved);
    });
}

HRESULT CQPEngine::GetAllOrganization(ORGANIZATION_ARRAY* pArray, LONG reserved)
{
    return FireServer([&](_IQPServerEvents* s) { return s->GetAllOrganization(vl::com::ByRefVariant(pArray), reserved); });
}

HRESULT CQPEngine::DisplayContactPersonDetail(LONGLONG nOrgId, UINT nContactPersonID, LONG reserved)
{
    return FireServer([&](_IQPServerEvents* s) { return s->DisplayContactPersonDetail(nOrgId, nContactPersonID, reserved); });
}

HRESULT CQPEngine::QueryContactPersonFromPhone(BYTE chDirect, PHONE_INFO* pPhone, CONTACT_PERSON* pContact,
    LONG reserved)
{
    m_log.Write(L"通过电话查询联系人详细信息");
    return FireServer([&](_IQPServerEvents* s) {
        return s->QueryContactPersonFromPhone(chDirect, vl::com::ByRefVariant(pPhone), vl::com::ByRefVariant(pContact),
            reserved);
    });
}

HRESULT CQPEngine::QueryLocateFromPhone(PHONE_INFO* pPhone, LPWSTR* ppLocate, LONG reserved)
{
    if (pPhone && pPhone->pstrPhone)
        m_log.Write(L"[QPUI]拨打电话 %S 查询号码归属地.", pPhone->pstrPhone);
    // The variant refers to the caller's pointer, so a text set by the host lands directly in
    // *ppLocate.
    VARIANT locate = vl::com::ByRefVariant(ppLocate);
    HRESULT hr = FireServer([&](_IQPServerEvents* s) {
        return s->QueryLocateFromPhone(vl::com::ByRefVariant(pPhone), &locate, reserved);
    });
    // With no sink connected hr is S_OK as well, so *ppLocate is read just as the caller left it
    // and has to be initialised before the call.
    if (hr == S_OK && ppLocate && *ppLocate)
        m_log.Write(L"查询号码归属地:%s", *ppLocate);
    return hr;
}

HRESULT CQPEngine::DisplayUserDetail()
{
    return FireServer([&](_IQPServerEvents* s) { return s->DisplayUserDetail(); });
}

HRESULT CQPEngine::IsEnoughMoney(PHONE_INFO* pPhone, LONG* pnMaxDur, VARIANT_BOOL* pbEnoughMoney, LONG reserved)
{
    if (pPhone && pPhone->pstrPhone)
        m_log.Write(L"[QPUI]拨打电话 %S 查询余额.", pPhone->pstrPhone);
    // The seat number is copied under the lock, and the host is asked without it. A switch of the
    // seat phone on another thread therefore cannot change the texts during the query.
    PhoneText seat;
    {
        EngineCall call(*this);
        seat = m_seatPhone;
    }
    // The view refers to the texts in seat, so seat has to outlive the call to the host.
    PHONE_INFO seatView = seat.View();
    return FireServer([&](_IQPServerEvents* s) {
        return s->IsEnoughMoney(vl::com::ByRefVariant(&seatView), vl::com::ByRefVariant(pPhone), pnMaxDur,
            pbEnoughMoney, reserved);
    });
}

HRESULT CQPEngine::GetCallingPartyPhone(PHONE_ARRAY* pArray, INT* plDefaultIndex, LONG reserved)
{
    return FireServer([&](_IQPServerEvents* s) {
        return s->GetCallingPartyPhone(vl::com::ByRefVariant(pArray), plDefaultIndex, reserved);
    });
}

HRESULT CQPEngine::SendCBMessage(UINT msg, VARIANT* pvar, LONG reserved)
{
    return FireServer([&](_IQPServerEvents* s) { return s->OnServerEvent(2, msg, reserved, pvar); });
}

HRESULT CQPEngine::GetUserConfigure(UINT nConfType, VARIANT* pvar)
{
    return FireServer([&](_IQPServerEvents* s) { return s->GetUserConfigure(nConfType, pvar); });
}

HRESULT CQPEngine::SetUserConfigure(UINT nConfType, VARIANT* pvar)
{
    return FireServer([&](_IQPServerEvents* s) { return s->SetUserConfigure(nConfType, pvar); });
}

// ---- numbers ------------------------------------------------------------------------------------

std::string CQPEngine::FormatXrcNumber(const PHONE_INFO& phone)
{
    // Covers both the format object and m_strTranslation. The latter is cleared first, so a
    // failure leaves no earlier number in it.
    std::lock_guard lock(m_formatLock);
    m_strTranslation.clear();
    if (!m_pFormat)
        return {};
    // These copies have to live until GetPhoneShowNumber returns, because info holds bare pointers
    // into them.
    std::wstring country = Wide(phone.pstrCountry), area = Wide(phone.pstrArea), number = Wide(phone.pstrPhone),
                 extend = Wide(phone.pstrExtend);
    VLPhoneInfo info;
    info.nPhoneType = phone.nPhoneType;
    // Wide has turned null into empty, so the original pointer is tested again: a missing part
    // goes in as null, an empty one as an empty text.
    info.pCountryCode = phone.pstrCountry ? country.data() : nullptr;
    info.pAreacode = phone.pstrArea ? area.data() : nullptr;
    info.pPhoneNumber = phone.pstrPhone ? number.data() : nullptr;
    info.pExtention = phone.pstrExtend ? extend.data() : nullptr;
    LPWSTR shown = nullptr;
    // Anything but S_OK counts as failure, other success codes such as S_FALSE included. The
    // output is freed even then, in case the call had set it.
    if (m_pFormat->GetPhoneShowNumber(&info, eToXRCService, &shown) != S_OK) {
        CoTaskMemFree(shown);
        return {};
    }
    m_strTranslation = CutText(TakeTaskText(shown), 63);
    return m_strTranslation;
}

// Splits a number into its parts using the remembered default area. It writes out only on success,
// so after false the caller still has its old value.
bool CQPEngine::AnalyzeWithDefaultArea(const std::string& number, PhoneText& out)
{
    std::lock_guard lock(m_formatLock);
    if (!m_pFormat)
        return false;
    CComBSTR text(vl::Utf8ToWide(number));
    CComBSTR area(m_strDefaultArea);
    VLPhoneInfo info;
    HRESULT hr = m_pFormat->AnalyzePhone(text.m_str, area.m_str, eFromXrcCallPhone, &info);
    // The parts are taken over before hr is tested, so that texts allocated by a failing call are
    // freed too.
    PhoneText parts;
    parts.type = info.nPhoneType;
    parts.country = TakeTaskOpt(info.pCountryCode);
    parts.area = TakeTaskOpt(info.pAreacode);
    parts.phone = TakeTaskOpt(info.pPhoneNumber);
    parts.extend = TakeTaskOpt(info.pExtention);
    if (hr != S_OK)
        return false;
    out = std::move(parts);
    return true;
}

// Refreshes the default area from the account service, then analyses the number. If the service
// cannot be created or gives an empty area, the area remembered from before is used.
bool CQPEngine::AnalyzeXrcNumber(const char* text, PhoneText& out)
{
    {
        // Spares the trip to the service when there is no format object. The lock is released
        // afterwards, so AnalyzeWithDefaultArea checks again.
        std::lock_guard lock(m_formatLock);
        if (!m_pFormat)
            return false;
    }
    // The account service belongs to the service manager: asked with no engine lock held.
    CComPtr<IVLAccountService> account;
    if (SUCCEEDED(vl::com::CreateInstance(CLSID_VLAccountService, &account)) && account) {
        BSTR area = nullptr;
        account->GetDefaultArea(&area);
        std::wstring given = vl::com::BstrToWString(area);
        SysFreeString(area);
        if (!given.empty()) {
            std::lock_guard lock(m_formatLock);
            // At most 23 characters are kept: an area of 30 loses its last 7, a shorter one is
            // stored whole.
            m_strDefaultArea = given.substr(0, 23);
        }
    }
    // A null text is analysed as an empty number, so it is the format object that decides the
    // result.
    return AnalyzeWithDefaultArea(text ? text : "", out);
}

} // namespace qpk
