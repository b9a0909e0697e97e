// CDialFlow: number analysis, the duration query, session creation and dial, the call's
// states, and single short messages.
#include "DialFlow.h"

#include "QPKernel_records.h"
#include "VLPhoneFormat_records.h"
#include "QuickDialData.h"
#include "QuickDialLog.h"

#include "QPUI_i.h"

#include "kxhelp/PhoneHelper.h"
#include "win/codepage.h"
#include "win/format.h"
#include "win/kernel.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

namespace vlqd {

namespace {

// Guards only the g_instance pointer, not the flow behind it, which has its own m_lock.
std::mutex g_instanceLock;
CDialFlow* g_instance = nullptr;

// The failures of a call made inside an event end at the sink: logged, never thrown on into
// the thread that fires.
template <class F>
HRESULT AtSinkEdge(const wchar_t* name, F&& f)
{
    // The number in the log tells the kind of failure: 100 a COM error, 101 a standard exception,
    // 102 anything else. The source of the event gets S_OK in each case.
    try {
        f();
    } catch (const _com_error& e) {
        LogPrint(L"func %s deal failed at %d, hr = 0x%08x", name, 100, unsigned(e.Error()));
    } catch (const std::exception& e) {
        LogPrint(L"func %s deal failed at %d: %S", name, 101, e.what());
    } catch (...) {
        LogPrint(L"func %s deal failed at %d", name, 102);
    }
    return S_OK;
}

// Copies the terminator too, so "123" takes four characters. The caller owns the array and frees
// it with delete[], as FreeMsgStruct does; null means the allocation failed.
wchar_t* NewWide(const std::wstring& s)
{
    auto* p = new (std::nothrow) wchar_t[s.size() + 1];
    if (p)
        std::wmemcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A part of the number as narrow text in the ANSI code page; null when the part is missing.
// `ok` turns false when the allocation failed.
char* NewNarrow(const std::wstring& s, bool& ok)
{
    if (s.empty())
        return nullptr;
    std::string gbk = vl::WideToGbk(s);
    // The size is taken after the conversion because it counts bytes: one Chinese character is a
    // single wchar_t but two bytes in GBK. The memory must come from malloc, like the record that
    // will own it.
    auto* p = static_cast<char*>(std::malloc(gbk.size() + 1));
    if (!p) {
        // The flag is only ever cleared here, so one flag can run through several calls and still
        // show an early failure at the end.
        ok = false;
        return nullptr;
    }
    std::memcpy(p, gbk.c_str(), gbk.size() + 1);
    return p;
}

} // namespace

// ---- the sinks ------------------------------------------------------------------------------

HRESULT CQPCallEventHandler::OnActionReturn(LONG aSessionID, LONG nActionResult, USHORT nRes, LONG)
{
    return AtSinkEdge(L"CQPCallEventHandler::OnActionReturn",
        [&] { m_flow.OnActionReturn(aSessionID, nActionResult, nRes); });
}

HRESULT CQPCallEventHandler::OnStateEvent(LONG aSessionID, SHORT aState, LONG, LONG, VARIANT*)
{
    return AtSinkEdge(L"CQPCallEventHandler::OnStateEvent", [&] { m_flow.OnStateEvent(aSessionID, aState); });
}

HRESULT CQPCallEventHandler::OnOtherEvent(ULONG source, ULONG event, LONG value, VARIANT*)
{
    return AtSinkEdge(L"CQPCallEventHandler::OnOtherEvent", [&] { m_flow.OnOtherEvent(source, event, value); });
}

// Takes no part in dialling: the answer is logged and dropped. The same holds for the ticket,
// report and status events below that do not call m_flow.
HRESULT CVLQPServiceEventHandler::OnQueryPhoneMoney(SHORT retCode, VARIANT*, ULONG ulCookies)
{
    LogPrint(L"enter func %s retCode = %d, ulCookies = %u", L"CVLQPServiceEventHandler::OnQueryPhoneMoney",
        int(retCode), ulCookies);
    return S_OK;
}

HRESULT CVLQPServiceEventHandler::OnQueryMaxCallDur(SHORT retCode, VARIANT* pMaxCallDur, ULONG ulCookies)
{
    // Read here for the log alone; the flow receives the untouched VARIANT and does its own check.
    // A missing value or one that is not VT_I4 is logged as 0.
    LONG duration = pMaxCallDur && pMaxCallDur->vt == VT_I4 ? pMaxCallDur->lVal : 0;
    LogPrint(L"QPUI.dll 通话时长返回, ThreadId[0x%08x] 返回码:%d,最大时长:%d", unsigned(GetCurrentThreadId()),
        int(retCode), int(duration));
    return AtSinkEdge(L"CVLQPServiceEventHandler::OnQueryMaxCallDur",
        [&] { m_flow.OnQueryMaxCallDur(retCode, pMaxCallDur, ulCookies); });
}

HRESULT CVLQPServiceEventHandler::OnCallTicketNotify(VARIANT*)
{
    LogPrint(L"enter func %s", L"CVLQPServiceEventHandler::OnCallTicketNotify");
    return S_OK;
}

HRESULT CVLSerMessageSink::OnQueryShortMessageMoney(SHORT retCode, VARIANT* pMoney, ULONG ulCookies)
{
    return AtSinkEdge(L"CVLSerMessageSink::OnQueryShortMessageMoney",
        [&] { m_flow.OnQueryShortMessageMoney(retCode, pMoney, ulCookies); });
}

HRESULT CVLSerMessageSink::OnShortMessageReport(BSTR, BYTE Status, BSTR, BSTR)
{
    LogPrint(L"enter func %s Status = %d", L"CVLSerMessageSink::OnShortMessageReport", int(Status));
    return S_OK;
}

HRESULT CVLSerMessageSink::OnShortMessageStatus(BSTR, ULONG retCode, BSTR, BSTR, ULONG ulCookies)
{
    LogPrint(L"enter func %s retCode = %u, ulCookies = %u", L"CVLSerMessageSink::OnShortMessageStatus", retCode,
        ulCookies);
    return S_OK;
}

HRESULT CVLSerMessageSink::OnMessage(LONG nMsgType, VARIANT*)
{
    LogPrint(L"enter func %s nMsgType = %d", L"CVLSerMessageSink::OnMessage", nMsgType);
    return S_OK;
}

HRESULT CVLSerMessageSink::OnInternalMessage(LONG nMsgType, VARIANT*, ULONG)
{
    LogPrint(L"enter func %s nMsgType = %d", L"CVLSerMessageSink::OnInternalMessage", nMsgType);
    return S_OK;
}

HRESULT CVLSerMessageSink::OnGroupShortMessageStatus(BSTR, ULONG retCode, BSTR, BSTR, ULONG)
{
    LogPrint(L"enter func %s retCode = %u", L"CVLSerMessageSink::OnGroupShortMessageStatus", retCode);
    return S_OK;
}

HRESULT CVLSerMessageSink::OnShortMessageTmpReport(BSTR, BYTE Status, BSTR)
{
    LogPrint(L"enter func %s Status = %d", L"CVLSerMessageSink::OnShortMessageTmpReport", int(Status));
    return S_OK;
}

HRESULT CVLSerMessageSink::OnOperSynMsgPush(INT nMsgType, LONGLONG, BYTE)
{
    LogPrint(L"enter func %s nMsgType = %d", L"CVLSerMessageSink::OnOperSynMsgPush", nMsgType);
    return S_OK;
}

// ---- the flow -------------------------------------------------------------------------------

CDialFlow::CDialFlow(std::function<ULONGLONG()> orgId) : m_orgId(std::move(orgId)) {}

CDialFlow::~CDialFlow()
{
    CComPtr<IQPCall> engine;
    CComPtr<IVLTelephoneService> phone;
    CComPtr<IVLMsgService> msg;
    {
        std::lock_guard lock(m_lock);
        // Attach and Detach move the references out without changing their counts. The members are
        // empty once the lock is released, and the COM calls below run without it, so an event
        // that needs m_lock meanwhile is not blocked by them.
        engine.Attach(m_engine.Detach());
        phone.Attach(m_phone.Detach());
        msg.Attach(m_msg.Detach());
    }
    if (engine) {
        engine->CloseSession(m_sessionId);
        if (m_callCookie)
            AtlUnadvise(engine, DIID__IQPCallEvents, m_callCookie);
    }
    // The sinks are members of this object, so each connection with a cookie has to be undone
    // before the members go.
    if (phone && m_phoneCookie)
        AtlUnadvise(phone, __uuidof(_IVLTelephoneServiceEvents), m_phoneCookie);
    if (msg && m_msgCookieAdvise)
        AtlUnadvise(msg, __uuidof(_IVLMsgServiceEvents), m_msgCookieAdvise);
}

CDialFlow* CDialFlow::GetInstance()
{
    // Held across the creation as well, so two threads arriving together cannot each build a flow.
    // The services are not fetched here; that is left to Init.
    std::lock_guard lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CDialFlow([] { return CQuickDialData::GetInstance()->GetOrgId(); });
    return g_instance;
}

void CDialFlow::DestroyInstance()
{
    CDialFlow* instance = nullptr;
    {
        // The pointer is taken out under the lock and deleted after it, because the destructor
        // calls into COM. A GetInstance that comes in between builds a new flow.
        std::lock_guard lock(g_instanceLock);
        std::swap(instance, g_instance);
    }
    delete instance;
}

CComPtr<IQPCall> CDialFlow::Engine() const
{
    // Hands out a counted reference taken under the lock, so the caller can use the engine without
    // holding m_lock and must only test for null.
    std::lock_guard lock(m_lock);
    return m_engine;
}

void CDialFlow::Init()
{
    const wchar_t* name = L"CDialFlow::Init";
    LogPrint(L"enter func %s", name);
    // Only the first call gets past this line. It is not repeated after a failure either: a later
    // call returns at once, even if the first one stopped half way.
    if (m_initialised.exchange(true))
        return;

    CComPtr<IDispatch> kernel;
    {
        CComPtr<IQPSUI> ui;
        HRESULT hr = vl::com::CreateInstance<IQPSUI>(CLSID_QPUICom, &ui);
        if (FAILED(hr) || !ui) {
            LogPrint(L"func %s deal failed at %d, hr = 0x%08x", name, 1, unsigned(hr));
            return;
        }
        // The out pointer carries a reference for the caller, as every COM out pointer.
        ui->GetQPKernel(&kernel);
    }
    if (!kernel) {
        LogPrint(L"func %s deal failed at %d", name, 2);
        return;
    }
    CComPtr<IQPCall> engine;
    // The call engine is no object of its own to create: it is another interface of the kernel
    // that the UI object hands out.
    if (FAILED(kernel->QueryInterface(__uuidof(IQPCall), reinterpret_cast<void**>(&engine))) || !engine) {
        LogPrint(L"func %s deal failed at %d", name, 3);
        return;
    }
    if (FAILED(AtlAdvise(engine, &m_callSink, DIID__IQPCallEvents, &m_callCookie)))
        LogPrint(L"func %s deal failed at %d", name, 4);
    {
        // The lock covers just the assignment. Creating and advising happen outside it, as they
        // call into other components.
        std::lock_guard lock(m_lock);
        m_engine = engine;
    }

    CComPtr<IVLTelephoneService> phone;
    HRESULT hr = vl::com::CreateInstance<IVLTelephoneService>(CLSID_VLTelephoneService, &phone);
    // The services are fetched in the order engine, telephone, messages, and a failure ends Init
    // but keeps what is already stored. Without the telephone service there is therefore no
    // message service either.
    if (FAILED(hr) || !phone) {
        LogPrint(L"func %s deal failed at %d, hr = 0x%08x", name, 5, unsigned(hr));
        return;
    }
    if (FAILED(AtlAdvise(phone, &m_phoneSink, __uuidof(_IVLTelephoneServiceEvents), &m_phoneCookie)))
        LogPrint(L"func %s deal failed at %d", name, 6);
    {
        std::lock_guard lock(m_lock);
        m_phone = phone;
    }

    CComPtr<IVLMsgService> msg;
    hr = vl::com::CreateInstance<IVLMsgService>(CLSID_VLMsgService, &msg);
    if (FAILED(hr) || !msg) {
        LogPrint(L"func %s deal failed at %d, hr = 0x%08x", name, 7, unsigned(hr));
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_msg = msg;
    }
    if (FAILED(AtlAdvise(msg, &m_msgSink, __uuidof(_IVLMsgServiceEvents), &m_msgCookieAdvise)))
        LogPrint(L"func %s deal failed at %d", name, 8);
}

void CDialFlow::SetNotifyWnd(HWND hwnd, int key)
{
    m_notify.Set(key, hwnd);
}

HWND CDialFlow::GetMsgWnd() const
{
    // The page that started the current attempt decides which window is told. A negative key means
    // the status belongs to no page and gives a null window.
    const int key = DialPageKeyOf(m_pageStatus);
    return key < 0 ? nullptr : m_notify.Get(key);
}

void CDialFlow::PostErrorMsg(const std::wstring& text)
{
    LogPrint(L"enter func %s:%s", L"CDialFlow::PostErrorMsg", text.c_str());
    // Once posted, the record belongs to the receiving window, which has to delete it; it travels
    // as a bare pointer in lParam.
    auto* record = new QDDialErrorMsg {0, text};
    if (!vlqd::PostToWindow(GetMsgWnd(), WM_QD_DIAL_ERROR_MSG, 0, reinterpret_cast<LPARAM>(record)))
        delete record; // nobody receives it
}

void CDialFlow::PostMsgUpdateState(int state)
{
    LogPrint(L"enter func %s, state:%d", L"CDialFlow::PostMsgUpdateState", state);
    vlqd::PostToWindow(GetMsgWnd(), WM_QD_DIAL_UPDATE_STATE, 0, state);
}

void CDialFlow::Fail(const std::wstring& text)
{
    // The state changes before the message goes out, so a page that reacts to the text can dial
    // again at once. Late events of the failed attempt are then dropped by the IsDialing checks.
    m_dialState = QD_DIAL_READY;
    PostErrorMsg(text);
}

bool CDialFlow::IsDialing() const
{
    // The state is read once, so both comparisons see the same value even if an event changes it
    // in between.
    const int state = m_dialState;
    return state == QD_DIAL_CALLING || state == QD_DIAL_TALKING;
}

// Starts an attempt and returns 1 once the duration query is on its way; the call itself is placed
// later, when OnQueryMaxCallDur receives the answer and runs CallOut. A 0 means a call is already
// running or a step failed, and the page has been sent a text.
int CDialFlow::StartDial(const std::wstring& number, int pageStatus)
{
    LogPrint(L"enter func %s, phonenum = %s, status = %d", L"CDialFlow::StartDial", number.c_str(), pageStatus);
    if (IsDialing()) {
        PostErrorMsg(L"已有呼叫进行中，无法开始另一通呼叫");
        return 0;
    }
    m_dialState = QD_DIAL_CALLING;
    {
        std::lock_guard lock(m_lock);
        m_number = number;
    }
    // The new number makes answers to earlier attempts recognisable: if the cookie goes from 4 to
    // 5, an answer that still carries 4 is ignored by OnQueryMaxCallDur.
    ++m_dialCookie;
    // Has to be set before the first message of this attempt, because GetMsgWnd finds the window
    // through it.
    m_pageStatus = pageStatus;
    PostMsgUpdateState(QD_DIAL_CALLING);
    if (!AnalyseDestNum()) {
        Fail(L"号码分析失败，请检查号码是否正确");
        return 0;
    }
    if (!GetBalanceAndLocationReq()) {
        Fail(L"获取通话时长失败，请查询余额");
        return 0;
    }
    return 1;
}

bool CDialFlow::AnalyseDestNum()
{
    std::wstring number;
    {
        std::lock_guard lock(m_lock);
        number = m_number;
        // Cleared up front, so a failed analysis cannot leave the parts of the previous number
        // behind for the next steps.
        m_analysed = {};
    }
    // Accepts 2 to 255 characters: an empty number or a single digit fails here, before the
    // analysis is called.
    if (number.size() < 2 || number.size() > 255) {
        LogPrint(L"func %s deal failed at %d", L"CDialFlow::AnalyseDestNum", 1);
        return false;
    }
    vlpf::CPhoneInfo info;
    BOOL ok = CPhoneHelper::AnalyzePhone(number, L"", eAddNewAnswerPhoneNumber, info.get());
    // A part the analysis did not find may be null and becomes an empty string; NewNarrow later
    // turns the empty string back into null for the engine.
    auto text = [](LPCWSTR s) { return std::wstring(s ? s : L""); };
    QDAnalysedNumber analysed {info->nPhoneType, text(info->pCountryCode), text(info->pAreacode),
        text(info->pPhoneNumber), text(info->pExtention)};
    if (!ok) {
        LogPrint(L"func %s deal failed at %d", L"CDialFlow::AnalyseDestNum", 2);
        return false;
    }
    std::lock_guard lock(m_lock);
    m_analysed = std::move(analysed);
    return true;
}

bool CDialFlow::GetBalanceAndLocationReq()
{
    const wchar_t* name = L"CDialFlow::GetBalanceAndLocationReq";
    LogPrint(L"enter func %s", name);
    CComPtr<IVLTelephoneService> phone;
    QDAnalysedNumber analysed;
    {
        std::lock_guard lock(m_lock);
        phone = m_phone;
        analysed = m_analysed;
    }
    if (!phone) {
        LogPrint(L"func %s deal failed at %d", name, 1);
        return false;
    }
    // Holds pointers into the local copy of the analysed number, not into m_analysed, so the query
    // can run without the lock. The copy has to outlive the call below.
    VLSV_PHONE_INFO called {INT(analysed.type), analysed.country.data(), analysed.area.data(),
        analysed.number.data(), analysed.extension.data()};
    try {
        CComPtr<IVLAccountService> account;
        HRESULT hr = vl::com::CreateInstance<IVLAccountService>(CLSID_VLAccountService, &account);
        if (FAILED(hr) || !account) {
            LogPrint(L"func %s deal failed at %d, hr = 0x%08x", name, 2, unsigned(hr));
            return false;
        }
        // Zeroed so that a field the service does not fill stays null, which SysFreeString
        // accepts.
        tagVLAC_ACCOUNT_SIMPLE_INFO info {};
        hr = account->GetSimpleDisplayInfo(&info);
        // Frees the eleven strings on every way out, including an exception. It is declared before
        // the result is tested, so strings filled in by a failing call are freed too, and it lives
        // until GetMaxCallDur2 has used the two phones.
        struct Texts {
            tagVLAC_ACCOUNT_SIMPLE_INFO& i;
            ~Texts()
            {
                for (LPWSTR p : {i.Name, i.Identity, i.RegistMobile, i.ListenPhone.pstrCountry, i.ListenPhone.pstrArea,
                         i.ListenPhone.pstrPhone, i.ListenPhone.pstrExtend, i.DisplayPhone.pstrCountry,
                         i.DisplayPhone.pstrArea, i.DisplayPhone.pstrPhone, i.DisplayPhone.pstrExtend})
                    SysFreeString(p);
            }
        } texts {info};
        // A failing code leaves through the exception and is logged below as step 5. The
        // comparison catches the rest: a success code other than S_OK, such as S_FALSE, is also no
        // usable answer.
        if (ThrowIfFailed(hr) != S_OK) {
            LogPrint(L"func %s deal failed at %d", name, 3);
            return false;
        }
        // Asks how long a call from the listening phone to the called number may last. The cookie
        // goes along so that the answer, which arrives as an event, can be matched to this
        // attempt.
        if (ThrowIfFailed(phone->GetMaxCallDur2(&info.ListenPhone, &called, &info.DisplayPhone, m_dialCookie)) !=
            S_OK) {
            LogPrint(L"func %s deal failed at %d", name, 4);
            return false;
        }
    } catch (const _com_error& e) {
        LogPrint(L"func %s deal failed at %d, hr = 0x%08x", name, 5, unsigned(e.Error()));
        return false;
    }
    return true;
}

void CDialFlow::OnQueryMaxCallDur(SHORT retCode, VARIANT* pMaxCallDur, ULONG ulCookies)
{
    LogPrint(L"enter func %s ulCookies = %d, retCode = %d", L"CDialFlow::OnQueryMaxCallDur", int(ulCookies),
        int(retCode));
    if (ulCookies != m_dialCookie) {
        LogPrint(L"func %s deal failed at %d: an answer to an older attempt", L"CDialFlow::OnQueryMaxCallDur", 1);
        return;
    }
    // A value of any other type than VT_I4 counts as 0. It matters only for the limited case; the
    // refusals do not look at it.
    const LONG duration = pMaxCallDur && pMaxCallDur->vt == VT_I4 ? pMaxCallDur->lVal : 0;
    switch (retCode) {
    case eVLTS_MaxCallDur_Unlimited:
        // Zero stands for no limit and goes to the engine as uMaxDur. It must be written each
        // time, or the limit of an earlier call would remain.
        m_maxDuration = 0;
        CallOut();
        break;
    case eVLTS_MaxCallDur_Limited:
        m_maxDuration = duration;
        CallOut();
        break;
    case eVLTS_MaxCallDur_OverConsumeLimit: Fail(L"无法呼叫，超出消费限额"); break;
    case eVLTS_MaxCallDur_BalanceTooLow: Fail(L"无法呼叫，余额不足"); break;
    case eVLTS_MaxCallDur_NoChargePolicy: Fail(L"无法呼叫，未找到计费策略"); break;
    case eVLTS_MaxCallDur_PhoneDisabled: Fail(L"无法呼叫，号码已停用"); break;
    default: Fail(vl::FormatW(L"无法呼叫，未知错误(%d)", int(retCode))); break;
    }
}

void CDialFlow::CallOut()
{
    const wchar_t* name = L"CDialFlow::CallOut";
    LogPrint(L"enter func %s", name);
    CComPtr<IQPCall> engine = Engine();
    if (!engine) {
        LogPrint(L"func %s deal failed at %d", name, 1);
        Fail(L"创建通话失败，通话引擎未就绪，请稍后再试");
        return;
    }
    // Called inside the duration answer: a failure of the engine must bring the page back to
    // idle with a text, not leave it calling until Cancel.
    auto engineFailed = [&](HRESULT hr, int at) {
        LogPrint(L"func %s deal failed at %d, hr = 0x%08x", name, at, unsigned(hr));
        Fail(vl::FormatW(L"创建通话失败，通话引擎出错(0x%08X)，请稍后再试", unsigned(hr)));
    };
    LONG session = 0, detail = 0, result = 0;
    HRESULT hr = engine->CreateSession(&session, &detail, &result);
    // Two results are told apart: hr says whether the call to the engine worked at all, result
    // says what the engine decided about the session.
    if (FAILED(hr)) {
        engineFailed(hr, 5);
        return;
    }
    switch (result) {
    case eQPCreateSession_NotConnected:
        // The detail is read only when the engine is not connected, to choose a text the user can
        // act on; an unlisted value is shown as a number.
        switch (detail) {
        case eQPEngineConnecting: Fail(L"创建通话失败，正在登录XRC平台，请稍后再试"); break;
        case eQPEngineConnectFailed: Fail(L"创建通话失败，登陆XRC平台失败，请重启客户端后再试"); break;
        case eQPEngineIVRInUse: Fail(L"创建通话失败，IVR被占用，请检查接听话机后再试"); break;
        default: Fail(vl::FormatW(L"创建通话失败，通话引擎状态错误(%d)，请稍后再试", int(detail))); break;
        }
        LogPrint(L"func %s deal failed at %d, lDetailState = %d", name, 2, int(detail));
        return;
    case eQPCreateSession_Busy:
        Fail(L"创建通话失败，会话正忙，请30秒后再试");
        return;
    case eQPCreateSession_LinesFull:
        Fail(L"创建通话失败，线路已满，请稍后再试");
        return;
    default:
        break;
    }
    // Stored before the record is built, since PackageCallInfoStruct copies it into iSessionID and
    // OnStateEvent compares incoming events with it.
    m_sessionId = session;
    // The smart pointer owns the whole record, so each return below frees it.
    vlqp::MakeCallArrayPtr array(PackageCallInfoStruct());
    if (!array) {
        Fail(L"创建通话失败，内存分配失败，请稍后再试");
        return;
    }
    hr = engine->StartDial(*array);
    if (FAILED(hr))
        engineFailed(hr, 6);
}

MAKE_CALL_ARRAY* CDialFlow::PackageCallInfoStruct()
{
    QDAnalysedNumber analysed;
    {
        std::lock_guard lock(m_lock);
        analysed = m_analysed;
    }
    // The engine's record from malloc, as its records' free routine takes it back.
    auto* array = vlqp::NewRecord<MAKE_CALL_ARRAY>();
    if (!array)
        return nullptr;
    array->iMakeType = 0;
    array->usDialType = eQPDialQuick;
    array->nMakeCallCount = 1;
    array->pMakeCallInfo = vlqp::NewRecord<MAKE_CALL_INFO>();
    // From here on ok gathers the outcome of the allocations, and the record is judged once at the
    // end instead of after each step.
    bool ok = array->pMakeCallInfo != nullptr;
    if (ok) {
        MAKE_CALL_INFO& info = array->pMakeCallInfo[0];
        info.iSessionID = m_sessionId;
        // Without an organisation callback the id is 0.
        info.nOrgId = LONGLONG(m_orgId ? m_orgId() : 0);
        info.uContactPersonID = 0;
        info.uMaxDur = m_maxDuration;
        info.nContactType = 0;
        info.pstrContactPersonName = vlqp::CopyText(L"未命名", vlqp::CopyLimits {}.nameChars, ok);
        info.pPhone = vlqp::NewRecord<PHONE_INFO>();
        // Keeps an earlier failure: a good phone record does not turn ok true again after a failed
        // name copy.
        ok = ok && info.pPhone;
        if (info.pPhone) {
            info.pPhone->nPhoneType = analysed.type;
            info.pPhone->pstrCountry = NewNarrow(analysed.country, ok);
            info.pPhone->pstrArea = NewNarrow(analysed.area, ok);
            info.pPhone->pstrPhone = NewNarrow(analysed.number, ok);
            info.pPhone->pstrExtend = NewNarrow(analysed.extension, ok);
        }
    }
    if (!ok) {
        // An incomplete record is never dialled.
        vlqp::FreeMakeCallArray(array);
        return nullptr;
    }
    return array;
}

// Turns a refusal by the gateway into a text for the page. Since Fail leaves the dialling state, a
// second error for the same attempt stops at the first check and the user sees one message.
void CDialFlow::OnActionReturn(LONG aSessionID, LONG nActionResult, USHORT nRes)
{
    LogPrint(L"enter func %s aSessionID = %d, nActionResult = %d, nRes = %d", L"CDialFlow::OnActionReturn",
        aSessionID, nActionResult, int(nRes));
    if (nActionResult < 0 || !IsDialing()) {
        LogPrint(L"func %s deal failed at %d", L"CDialFlow::OnActionReturn", 1);
        return;
    }
    const wchar_t* text = nullptr;
    switch (nActionResult) {
    // An answered request is a success unless nRes names a failure, so text stays null for other
    // values and the call goes on.
    case eQPAction_Answered:
        if (nRes == eQPPlatform_LinesFull)
            text = L"无法呼叫，网关返回创建失败";
        else if (nRes == eQPPlatform_ExecutionFailed)
            text = L"无法呼叫，网关返回执行失败";
        break;
    case eQPAction_ExecutionFailed: text = L"无法呼叫，网关返回执行失败"; break;
    case eQPAction_ParameterError: text = L"无法呼叫，网关返回参数错误"; break;
    case eQPAction_StateError: text = L"无法呼叫，网关返回状态错误"; break;
    case eQPAction_MemoryError: text = L"无法呼叫，网关返回内存错误"; break;
    case eQPAction_NetworkError: text = L"无法呼叫，网关返回网络错误"; break;
    case eQPAction_TimedOut: text = L"无法呼叫，网关返回超时错误"; break;
    case eQPAction_LengthError: text = L"无法呼叫，网关返回长度错误"; break;
    case eQPAction_SessionUnknown: text = L"无法呼叫，网关返回数据不存在"; break;
    case eQPAction_DataExists: text = L"无法呼叫，网关返回数据已存在"; break;
    case eQPAction_Exception: text = L"无法呼叫，网关返回异常错误"; break;
    default: text = L"无法呼叫，网关返回未知错误"; break;
    }
    if (text)
        Fail(text);
}

void CDialFlow::OnStateEvent(LONG aSessionID, SHORT aState)
{
    const wchar_t* name = L"CDialFlow::OnStateEvent";
    LogPrint(L"enter func %s aSessionID = %d, aState = %d", name, aSessionID, int(aState));
    // Lets through events of the own session and of session 0. With session 7 running, events for
    // 7 and 0 pass and one for 3 is dropped. The end of session 0 counts only while talking;
    // during calling it is ignored, so it cannot break off an attempt still being set up.
    if ((aSessionID != m_sessionId && aSessionID != 0) || !IsDialing() ||
        (aState == eQPEnded && aSessionID == 0 && m_dialState == QD_DIAL_CALLING)) {
        LogPrint(L"func %s deal failed at %d", name, 1);
        return;
    }
    switch (aState) {
    case eQPInComing:
    case eQPOutCalling:
    case eQPRingBack:
        m_dialState = QD_DIAL_CALLING;
        PostMsgUpdateState(QD_DIAL_CALLING);
        break;
    case eQPTalking: {
        CComPtr<IQPCall> engine = Engine();
        if (!engine) {
            LogPrint(L"func %s deal failed at %d", name, 2);
            break;
        }
        // Talking needs both ends: session 0 and the called session must each be in that state. If
        // only one of them is, the page stays at calling until a further event. A failing query
        // throws to AtSinkEdge and leaves the state as it was.
        LONG seat = eQPNoSession, call = eQPNoSession;
        ThrowIfFailed(engine->GetSessionState(0, &seat));
        ThrowIfFailed(engine->GetSessionState(m_sessionId, &call));
        if (seat == eQPTalking && call == eQPTalking) {
            m_dialState = QD_DIAL_TALKING;
            PostMsgUpdateState(QD_DIAL_TALKING);
        }
        break;
    }
    case eQPHook:
    case eQPEnded:
        // After this IsDialing is false, so a hook event followed by an ended event reports the
        // end to the page once.
        m_dialState = QD_DIAL_ENDED;
        PostMsgUpdateState(QD_DIAL_ENDED);
        break;
    default:
        break;
    }
}

void CDialFlow::OnOtherEvent(ULONG source, ULONG event, LONG value)
{
    LogPrint(L"enter func %s source = %u, event = %u, value = %d", L"CDialFlow::OnOtherEvent", source, event, value);
}

int CDialFlow::CancelDial()
{
    LogPrint(L"enter func %s", L"CDialFlow::CancelDial");
    // Set before Hook, so state events that follow the hang-up find no dialling in progress and
    // the page hears of the end only from here. If Hook fails, that is logged and the page still
    // shows the call as ended.
    m_dialState = QD_DIAL_ENDED;
    PostMsgUpdateState(QD_DIAL_ENDED);
    if (CComPtr<IQPCall> engine = Engine()) {
        HRESULT hr = engine->Hook(m_sessionId);
        if (FAILED(hr))
            LogPrint(L"func %s deal failed at %d, hr = 0x%08x", L"CDialFlow::CancelDial", 1, unsigned(hr));
    }
    return 1;
}

int CDialFlow::HangUp()
{
    LogPrint(L"enter func %s", L"CDialFlow::HangUp");
    return CancelDial();
}

int CDialFlow::SendMsg(const std::wstring& number, const std::wstring& text)
{
    LogPrint(L"enter func %s, phonenum = %s, msg = %s", L"CDialFlow::SendMsg", number.c_str(), text.c_str());
    CComPtr<IVLMsgService> msg;
    {
        // Number, text and service are handled in one short block. PackageMsgStruct takes m_lock
        // itself, so the block has to end before it is called.
        std::lock_guard lock(m_lock);
        m_msgNumber = number;
        m_msgText = text;
        msg = m_msg;
    }
    const ULONG cookie = ++m_msgCookie;
    if (!msg) {
        LogPrint(L"func %s deal failed at %d", L"CDialFlow::SendMsg", 1);
        return 1;
    }
    tagVLMSG_SEND_SM* record = PackageMsgStruct();
    HRESULT hr = msg->SendShortMessage(record, cookie);
    // The record belongs to this side whether the send worked or not, so it is freed before hr is
    // looked at.
    FreeMsgStruct(record);
    if (FAILED(hr))
        LogPrint(L"func %s deal failed at %d, hr = 0x%08x", L"CDialFlow::SendMsg", 2, unsigned(hr));
    // The value is 1 on both paths, with or without a message service; a failure shows only in the
    // log.
    return 1;
}

tagVLMSG_SEND_SM* CDialFlow::PackageMsgStruct()
{
    auto* record = new tagVLMSG_SEND_SM {};
    // The sending and the paying organisation are the same here, or 0 without a callback.
    record->llOrgId = record->llBillOrgId = LONGLONG(m_orgId ? m_orgId() : 0);
    std::lock_guard lock(m_lock);
    record->pstrMsId = NewWide(CreateMsgId());
    record->pstrReceiveMoblieNo = NewWide(m_msgNumber);
    record->pstrMsgContent = NewWide(m_msgText);
    record->bEnableFixTime = 0;
    record->pstrFixedTime = nullptr;
    record->lToUserId = 0;
    return record;
}

void CDialFlow::FreeMsgStruct(tagVLMSG_SEND_SM* record)
{
    if (!record)
        return;
    // The three texts come from NewWide and need delete[], which also takes null. The fixed time
    // is not freed because PackageMsgStruct leaves it null.
    delete[] record->pstrMsId;
    delete[] record->pstrReceiveMoblieNo;
    delete[] record->pstrMsgContent;
    delete record;
}

void CDialFlow::OnQueryShortMessageMoney(SHORT retCode, VARIANT*, ULONG ulCookies)
{
    LogPrint(L"enter func %s retCode = %d", L"CDialFlow::OnQueryShortMessageMoney", int(retCode));
    // A foreign cookie is only noted: no state hangs on this answer.
    if (ulCookies != m_msgCookie)
        LogPrint(L"func %s deal failed at %d, ulCookies = %u", L"CDialFlow::OnQueryShortMessageMoney", 1, ulCookies);
}

// Builds a 32-digit id from the local time, stretched with random digits at random places.
std::wstring CDialFlow::CreateMsgId()
{
    // One generator for each thread, so no lock is needed.
    thread_local std::mt19937 random {std::random_device {}()};
    SYSTEMTIME now {};
    GetLocalTime(&now);
    // The parts are not padded, so the length varies: 9:07:02.045 contributes "97245". The loop
    // below makes up the difference.
    std::wstring id = vl::FormatW(L"%d%d%d%d%d%d%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
        now.wSecond, now.wMilliseconds);
    while (id.size() < 32) {
        SYSTEMTIME t {};
        GetLocalTime(&t);
        // At 0 milliseconds the upper bound m - 1 would wrap around to a huge number; with 1 the
        // range is 0 to 0.
        const unsigned m = t.wMilliseconds ? t.wMilliseconds : 1;
        const unsigned r = std::uniform_int_distribution<unsigned>(0, m - 1)(random);
        // The place is at most in front of the last digit, so the final digit of the time stays at
        // the end.
        const size_t p = std::uniform_int_distribution<size_t>(0, id.size() - 1)(random);
        id.insert(p, std::to_wstring(r));
    }
    // Each round adds one to three digits, as r is at most 998. From 31 digits the id can reach
    // 34, and then the first two are cut off.
    if (id.size() > 32)
        id = id.substr(id.size() - 32);
    return id;
}

} // namespace vlqd
