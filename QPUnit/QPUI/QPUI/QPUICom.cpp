/*
 * Carries calls between the engine's call interface and the call windows, in both directions.
 * Engine events reach a sink object, which passes them to the server's Recv methods, and those
 * fire them to the subscribers; requests from the windows go the other way, through a counted copy
 * of the engine pointer. InitSCallUI has to run first: until then there is no engine to forward to
 * and no factory to open windows. FreeUIFactory undoes the subscription and the factory. Pointers
 * are copied out under m_lock and mostly used after it is released, because std::mutex cannot be
 * taken twice by one thread.
 */
#include "QPUICom.h"

#include "DataProc.h"
#include "QPUIFactory.h"
#include "QPUILog.h"

#include "win/codepage.h"

namespace qpui {

namespace {

// Separate from the server's m_lock because the pointer below is shared by all server objects in
// the process.
std::mutex g_kernelLock;
// A raw pointer, not a CComPtr, so no static destructor calls Release on it at exit.
IQPCall* g_pProcessKernel = nullptr; // one reference, held until the module unloads

// An exact pointer VARIANT with a record behind it.
void* RecordOf(VARIANT* v)
{
    return vl::com::ByRefAddress(v);
}

// The record behind an argument that must be exactly a pointer VARIANT; any other kind is
// refused with a log line instead of being read as a pointer.
void* PointerRecord(const wchar_t* method, VARIANT* v)
{
    // The kind must equal VT_BYREF (0x4000) exactly. A typed reference such as VT_BYREF|VT_I4 is
    // refused and logged as vt[0x4003]. A null argument skips this test, so it leaves no log line.
    if (v && v->vt != VT_BYREF) {
        LogPrint(L"QPUI.dll %s 参数类型错误 vt[0x%x]", method, unsigned(v->vt));
        return nullptr;
    }
    return RecordOf(v);
}

} // namespace

// The caller gets no reference of its own: the pointer is borrowed from the process slot, and a
// later InitSCallUI or QPUIDropProcessKernel can release that slot's reference.
IQPCall* QPUIProcessKernel()
{
    std::lock_guard l(g_kernelLock);
    return g_pProcessKernel;
}

// Empties the slot under the lock but calls Release after it, so engine code run by the last
// Release never meets a held g_kernelLock. A second call finds null and does nothing.
void QPUIDropProcessKernel()
{
    IQPCall* kernel = nullptr;
    {
        std::lock_guard l(g_kernelLock);
        std::swap(kernel, g_pProcessKernel);
    }
    if (kernel)
        kernel->Release();
}

// ---- the engine's events ----------------------------------------------------------------------

CQPCallEventHandler::CQPCallEventHandler(IDispatch* server)
{
    // This query takes a counted reference on the server, while the server also holds the sink.
    // Detach is what breaks that circle. With a null server the pointer stays empty and events are
    // dropped.
    if (server)
        server->QueryInterface(&m_pServer);
}

// Returns a counted copy, so the server stays alive through an event call even when Detach runs on
// another thread meanwhile.
CComPtr<IQPSUI> CQPCallEventHandler::Server()
{
    std::lock_guard l(m_lock);
    return m_pServer;
}

void CQPCallEventHandler::Detach()
{
    // Declared before the lock guard, so it is destroyed after it: the reference is released with
    // m_lock already free. An event that took its copy earlier still finishes; later ones find
    // null and just return S_OK.
    CComPtr<IQPSUI> gone;
    std::lock_guard l(m_lock);
    gone.Attach(m_pServer.Detach());
}

HRESULT CQPCallEventHandler::OnActionReturn(LONG aSessionID, LONG nActionResult, USHORT nRes, LONG lReserved)
{
    if (CComPtr<IQPSUI> s = Server())
        s->RecvActionReturn(aSessionID, nActionResult, nRes, lReserved);
    return S_OK;
}

HRESULT CQPCallEventHandler::OnStateEvent(LONG aSessionID, SHORT aState, LONG aEventType, LONG bSeatHook,
    VARIANT* pStrCallRes)
{
    if (CComPtr<IQPSUI> s = Server())
        s->RecvStateEvent(aSessionID, aState, aEventType, bSeatHook, pStrCallRes);
    return S_OK;
}

HRESULT CQPCallEventHandler::OnOtherEvent(ULONG source, ULONG event, LONG value, VARIANT* pEventDetail)
{
    if (CComPtr<IQPSUI> s = Server()) {
        // Host messages take a different route, where the event number becomes the message type
        // and the value travels as the session id. For other sources the source number itself is
        // not passed on.
        if (source == eQPSourceHostMessage)
            s->RecvMainMsg(LONG(event), pEventDetail, value);
        else
            s->RecvOtherEvent(LONG(event), value, pEventDetail);
    }
    return S_OK;
}

// ---- the server -------------------------------------------------------------------------------

CQPUICom::CQPUICom() = default;
CQPUICom::~CQPUICom() = default;

// The attached sink holds a counted reference on this object, so the count can reach zero only
// after FreeUIFactory or a failed start has left no such sink. Calling it again here is harmless
// because it finds the sink and factory already taken.
void CQPUICom::FinalRelease()
{
    FreeUIFactory();
    m_cpEvents.UnadviseAll();
}

CComPtr<IQPCall> CQPUICom::Kernel() const
{
    std::lock_guard l(m_lock);
    return m_pKernel;
}

// The contact interface is queried from the engine object on each call. The result is null when
// there is no engine or the engine does not offer it, and callers test for that.
CComPtr<IContactPerson> CQPUICom::Contacts() const
{
    CComPtr<IContactPerson> contacts;
    if (CComPtr<IQPCall> k = Kernel())
        k->QueryInterface(&contacts);
    return contacts;
}

HRESULT CQPUICom::InitSCallUI(IDispatch* dspQPKernel)
{
    if (!dspQPKernel)
        return S_OK;
    CComPtr<IQPCall> kernel;
    HRESULT hr = dspQPKernel->QueryInterface(&kernel);
    // An object without the call interface is not treated as an error: the method goes on with a
    // null kernel and returns S_OK below, leaving any earlier sink and factory in place. Other
    // failures go back to the caller.
    if (FAILED(hr) && hr != E_NOINTERFACE)
        return hr;
    {
        std::lock_guard l(g_kernelLock);
        if (kernel) {
            // The new reference is taken before the old one is released. If the same engine is
            // handed over twice, its count goes up and then down and never touches zero in
            // between.
            kernel.p->AddRef();
            if (g_pProcessKernel)
                g_pProcessKernel->Release();
            g_pProcessKernel = kernel.p;
        }
    }
    if (!kernel)
        return S_OK;
    CComPtr<IDispatch> self;
    static_cast<IQPSUI*>(this)->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void**>(&self));
    auto* sink = new CQPCallEventHandler(self);
    DWORD cookie = 0;
    // The cookie is stored only on success. Otherwise it keeps 0xFEFEFEFE, which the later code
    // reads as "not subscribed" and so skips AtlUnadvise.
    if (SUCCEEDED(AtlAdvise(kernel, static_cast<_IQPCallEvents*>(sink), DIID__IQPCallEvents, &cookie)))
        sink->m_dwEventCookie = cookie;
    auto factory = std::make_shared<CQPUIFactory>();
    // Subscribing and Init both run before m_lock is taken, so a call back into this server from
    // either can still take that lock.
    factory->Init(self);
    std::lock_guard l(m_lock);
    m_pKernel = kernel;
    if (m_pSink) {
        // A second start replaces the first: its sink and windows go instead of leaking.
        if (m_pSink->m_dwEventCookie != 0xFEFEFEFE)
            AtlUnadvise(kernel, DIID__IQPCallEvents, m_pSink->m_dwEventCookie);
        m_pSink->Detach();
        m_pSink->Release();
    }
    m_pSink = sink;
    if (m_pFactory)
        m_pFactory->CloseAllNow();
    m_pFactory = factory;
    return S_OK;
}

// Closes through the factory but keeps the factory, the sink and the engine pointer, so windows
// can be opened again without another InitSCallUI. The shared_ptr copy keeps the factory alive if
// FreeUIFactory runs at the same time.
HRESULT CQPUICom::CloseSCallUI()
{
    std::shared_ptr<CQPUIFactory> f;
    {
        std::lock_guard l(m_lock);
        f = m_pFactory;
    }
    if (f)
        f->CloseAllDlg();
    return S_OK;
}

HRESULT CQPUICom::OpenSCall(BYTE bDialogType, VARIANT* pvarUserInfoArray)
{
    std::shared_ptr<CQPUIFactory> f;
    {
        std::lock_guard l(m_lock);
        f = m_pFactory;
    }
    if (f)
        f->CreateSCallDlg(bDialogType, pvarUserInfoArray);
    return S_OK;
}

HRESULT CQPUICom::OpenTalkingDlg(BYTE bDlgType, VARIANT* pvarUserInfo)
{
    std::shared_ptr<CQPUIFactory> f;
    {
        std::lock_guard l(m_lock);
        f = m_pFactory;
    }
    if (f)
        f->OpenTalkingDlg(bDlgType, pvarUserInfo);
    return S_OK;
}

HRESULT CQPUICom::MergeAllSCallDlg()
{
    std::shared_ptr<CQPUIFactory> f;
    {
        std::lock_guard l(m_lock);
        f = m_pFactory;
    }
    {
        std::lock_guard l(m_mergeLock);
        // Raised before the factory starts, so a return that arrives during the merge is queued by
        // RecvActionReturn.
        m_bMerging = 1;
    }
    if (f)
        f->MergeAllSCallDlg();
    // The returns held while the windows merged go out now, in arrival order, instead of
    // waiting for the next one.
    std::vector<tagActionReturn> held;
    {
        std::lock_guard l(m_mergeLock);
        // Clearing the flag and taking the queue happen in one hold of the lock. If returns A and
        // B came during the merge, both are in held here, and a return arriving after the unlock
        // is not queued behind them.
        m_bMerging = 0;
        held.swap(m_heldReturns);
    }
    for (const tagActionReturn& r : held)
        FireActionReturn(r);
    return S_OK;
}

HRESULT CQPUICom::LayoutAllCallInWnd()
{
    std::shared_ptr<CQPUIFactory> f;
    {
        std::lock_guard l(m_lock);
        f = m_pFactory;
    }
    if (f)
        f->LayoutAllCallInWnd();
    return S_OK;
}

// Can be called repeatedly: the sink and factory are moved out under the lock, so a second call
// finds both null. m_pKernel is only copied, not cleared, so forwarded requests still reach the
// engine afterwards.
HRESULT CQPUICom::FreeUIFactory()
{
    CQPCallEventHandler* sink = nullptr;
    std::shared_ptr<CQPUIFactory> f;
    CComPtr<IQPCall> kernel;
    {
        std::lock_guard l(m_lock);
        sink = m_pSink;
        m_pSink = nullptr;
        f.swap(m_pFactory);
        kernel = m_pKernel;
    }
    if (sink) {
        // The order matters: unsubscribe first so the engine stops sending, then Detach to drop
        // the reference on this server, then release the sink. The windows close after that, with
        // the sink no longer passing events on.
        if (kernel && sink->m_dwEventCookie != 0xFEFEFEFE)
            AtlUnadvise(kernel, DIID__IQPCallEvents, sink->m_dwEventCookie);
        sink->m_dwEventCookie = 0xFEFEFEFE;
        sink->Detach();
        sink->Release();
    }
    if (f)
        f->CloseAllNow();
    VLReleaseLog();
    return S_OK;
}

// The engine's result is dropped and S_OK is returned either way. Without an engine the three
// outputs are not written, so callers should set them beforehand.
HRESULT CQPUICom::CreateSession(LONG* lSessionID, LONG* pDetailState, LONG* retValue)
{
    if (CComPtr<IQPCall> k = Kernel()) {
        HRESULT hr = k->CreateSession(lSessionID, pDetailState, retValue);
        (void)hr;
    }
    return S_OK;
}

HRESULT CQPUICom::CloseSession(LONG lSessionID)
{
    if (CComPtr<IQPCall> k = Kernel())
        k->CloseSession(lSessionID);
    return S_OK;
}

// The session argument is ignored. A missing list gives S_FALSE even when there is no engine,
// because it is tested first.
HRESULT CQPUICom::MakeCall(LONG, VARIANT* pvarUserInfoArray)
{
    auto* list = static_cast<tagSCallMemberList*>(RecordOf(pvarUserInfoArray));
    if (!list)
        return S_FALSE;
    CComPtr<IQPCall> k = Kernel();
    if (!k)
        return S_OK;
    auto& proc = CDataProc::Instance();
    MAKE_CALL_ARRAY* array = CDataProc::New<MAKE_CALL_ARRAY>();
    if (!array)
        return E_OUTOFMEMORY;
    proc.MemberListToMakeCallArray(array, list);
    k->StartDial(*array);
    // The array belongs to this method and is freed as soon as StartDial returns, whatever its
    // result.
    vlqp::FreeMakeCallArray(array);
    return S_OK;
}

HRESULT CQPUICom::HangUp(LONG lSessionID)
{
    if (CComPtr<IQPCall> k = Kernel())
        k->Hook(lSessionID);
    return S_OK;
}

HRESULT CQPUICom::KeepTalk(LONG lSessionID)
{
    if (CComPtr<IQPCall> k = Kernel())
        k->Keep(lSessionID);
    return S_OK;
}

HRESULT CQPUICom::AcceptCall(LONG lSessionID)
{
    if (CComPtr<IQPCall> k = Kernel())
        k->Accept(lSessionID);
    return S_OK;
}

HRESULT CQPUICom::ChangeUserTalkMode(LONG lSessionID, LONG nMode)
{
    if (CComPtr<IQPCall> k = Kernel())
        k->ChangeUserTalkMode(lSessionID, INT(nMode));
    return S_OK;
}

HRESULT CQPUICom::ChangeUserConfState(LONG lSessionID, LONG nState)
{
    if (CComPtr<IQPCall> k = Kernel())
        k->ChangeUserConfState(lSessionID, INT(nState));
    return S_OK;
}

HRESULT CQPUICom::TalkRecordStart(LONG lSessionID)
{
    if (CComPtr<IQPCall> k = Kernel())
        k->TalkRecordStart(lSessionID);
    return S_OK;
}

HRESULT CQPUICom::TalkRecordStop(LONG lSessionID)
{
    if (CComPtr<IQPCall> k = Kernel())
        k->TalkRecordStop(lSessionID);
    return S_OK;
}

HRESULT CQPUICom::ConfRecordStart()
{
    if (CComPtr<IQPCall> k = Kernel())
        k->ConfRecordStart();
    return S_OK;
}

HRESULT CQPUICom::ConfRecordStop()
{
    if (CComPtr<IQPCall> k = Kernel())
        k->ConfRecordStop();
    return S_OK;
}

HRESULT CQPUICom::PlayRecord(LONG lSessionID)
{
    if (CComPtr<IQPCall> k = Kernel())
        k->PlayRecord(lSessionID);
    return S_OK;
}

HRESULT CQPUICom::SendDTMF(LONG lSessionID, BSTR pDTMF)
{
    CComPtr<IQPCall> k = Kernel();
    if (!k)
        return S_OK;
    // The converted text is a local buffer that dies on return, so the pointer given to the engine
    // is good only during the call.
    std::string digits = CDataProc::WideToAnsi(pDTMF);
    k->SendDTMF(lSessionID, digits.data());
    return S_OK;
}

HRESULT CQPUICom::TranslatePhoneNumber(ULONG aTo, VARIANT* pvarPhone, VARIANT* pStrVar)
{
    // Like every other record argument, the phone comes only as an exact pointer VARIANT.
    auto* phone = static_cast<PHONE_INFO*>(RecordOf(pvarPhone));
    // A null argument and one of the wrong kind both give S_FALSE, but only the wrong kind is
    // logged.
    if (!phone) {
        if (pvarPhone && pvarPhone->vt != VT_BYREF)
            LogPrint(L"QPUI.dll TranslatePhoneNumber 参数类型错误 vt[0x%x]", unsigned(pvarPhone->vt));
        return S_FALSE;
    }
    if (CComPtr<IQPCall> k = Kernel())
        k->TranslatePhoneNumber(UINT(aTo), phone, pStrVar);
    return S_OK;
}

HRESULT CQPUICom::CallInTransfer(LONG aSession, VARIANT* pSrcPhone, VARIANT* pDestPhone, LPSTR pType)
{
    if (!pSrcPhone || !pDestPhone || !pType)
        return S_FALSE;
    auto* src = static_cast<PHONE_INFO*>(PointerRecord(L"CallInTransfer", pSrcPhone));
    // Both arguments are read before either is tested, so two of the wrong kind leave two log
    // lines.
    auto* dest = static_cast<PHONE_INFO*>(PointerRecord(L"CallInTransfer", pDestPhone));
    if (!src || !dest)
        return S_FALSE;
    if (CComPtr<IQPCall> k = Kernel())
        k->CallInTransfer(aSession, src, dest, pType);
    return S_OK;
}

HRESULT CQPUICom::TransferDecide(LONG aSession, LPSTR pType)
{
    if (!pType)
        return S_FALSE;
    if (CComPtr<IQPCall> k = Kernel())
        k->TransferDecide(aSession, pType);
    return S_OK;
}

HRESULT CQPUICom::GetFreeLine(LONG* plFreeLine)
{
    if (!plFreeLine)
        return S_FALSE;
    // Without an engine the result is still S_OK and *plFreeLine keeps the caller's value.
    if (CComPtr<IQPCall> k = Kernel())
        k->GetFreeLine(plFreeLine);
    return S_OK;
}

// Call this with m_mergeLock released: a subscriber may call back into the server, and a path that
// takes the lock again on the same thread would hang.
void CQPUICom::FireActionReturn(const tagActionReturn& r)
{
    m_cpEvents.Fire([&](_IQPSUIEvents* s) { s->OnActionReturn(r.lSessionID, INT(r.lActionResult), r.nRes, r.lReserved); });
}

HRESULT CQPUICom::RecvActionReturn(LONG lSessionID, LONG lActionResult, USHORT nRes, LONG lReserved)
{
    std::vector<tagActionReturn> held;
    {
        std::lock_guard l(m_mergeLock);
        if (m_bMerging) {
            // Four plain values are copied, so nothing of the caller's has to outlive the call.
            // S_OK here means queued, not yet delivered.
            m_heldReturns.push_back({lSessionID, lActionResult, nRes, lReserved});
            return S_OK;
        }
        held.swap(m_heldReturns);
    }
    for (const tagActionReturn& r : held)
        FireActionReturn(r);
    FireActionReturn({lSessionID, lActionResult, nRes, lReserved});
    return S_OK;
}

// Not held back during a merge, unlike action returns. If a return for session 5 is queued and a
// state event for session 5 follows, subscribers see the state event first.
HRESULT CQPUICom::RecvStateEvent(LONG lSessionID, SHORT sState, LONG lEventType, LONG bSeatHook, VARIANT* pStrCallRes)
{
    m_cpEvents.Fire([&](_IQPSUIEvents* s) {
        s->OnStateEvent(lSessionID, sState, INT(lEventType), INT(bSeatHook), pStrCallRes);
    });
    return S_OK;
}

HRESULT CQPUICom::RecvOtherEvent(LONG lEvent, LONG lValue, VARIANT* pvarEventDetail)
{
    m_cpEvents.Fire([&](_IQPSUIEvents* s) { s->OnOtherEvent(lEvent, lValue, pvarEventDetail); });
    return S_OK;
}

HRESULT CQPUICom::RecvMainMsg(LONG lMsgType, VARIANT* pvarMsg, LONG lSessionID)
{
    m_cpEvents.Fire([&](_IQPSUIEvents* s) { s->OnMainEvent(lSessionID, lMsgType, pvarMsg); });
    return S_OK;
}

HRESULT CQPUICom::CreateMainSession(LONG* lSessionID)
{
    // The counter starts at 1000 and is raised before use, so the first id is 1001, then 1002. The
    // atomic step gives threads different ids, but each server object counts for itself, so two
    // objects both begin at 1001. A null pointer still uses up an id.
    const LONG id = ++m_lMainSession;
    if (lSessionID)
        *lSessionID = id;
    return S_OK;
}

HRESULT CQPUICom::GetAllOrg(LONG lSessionID, VARIANT* pvarOrgArray)
{
    auto* array = static_cast<ORGANIZATION_ARRAY*>(RecordOf(pvarOrgArray));
    if (!array)
        return S_FALSE;
    // With no contact interface the array is left as it came and the result is still S_OK; the
    // group and member queries below do the same.
    if (CComPtr<IContactPerson> c = Contacts())
        c->GetAllOrganization(array, lSessionID);
    return S_OK;
}

HRESULT CQPUICom::GetAllGroup(LONG lSessionID, LONG lOrgID, VARIANT* pvarGroupArray)
{
    auto* array = static_cast<DEPARTMENT_ARRAY*>(RecordOf(pvarGroupArray));
    if (!array)
        return S_FALSE;
    if (CComPtr<IContactPerson> c = Contacts())
        c->GetAllDepartment(LONGLONG(lOrgID), array, lSessionID);
    return S_OK;
}

HRESULT CQPUICom::GetAllNember(LONG lSessionID, LONG lOrgID, VARIANT* pvarNemberArray)
{
    auto* array = static_cast<CONTACT_PERSON_ARRAY*>(RecordOf(pvarNemberArray));
    if (!array)
        return S_FALSE;
    if (CComPtr<IContactPerson> c = Contacts())
        c->GetAllContactPerson(LONGLONG(lOrgID), array, lSessionID);
    return S_OK;
}

HRESULT CQPUICom::DisplayContactPersonDetail(LONG nOrgID, ULONG nContactPersonID, LONG reserved)
{
    if (CComPtr<IContactPerson> c = Contacts())
        c->DisplayContactPersonDetail(LONGLONG(nOrgID), UINT(nContactPersonID), reserved);
    return S_OK;
}

HRESULT CQPUICom::QueryContactPersonFromPhone(VARIANT* pvarPhone, VARIANT* pvarContactPerson, LONG reserved)
{
    if (!pvarPhone || !pvarContactPerson)
        return S_FALSE;
    auto* phone = static_cast<PHONE_INFO*>(PointerRecord(L"QueryContactPersonFromPhone", pvarPhone));
    auto* contact = static_cast<CONTACT_PERSON*>(PointerRecord(L"QueryContactPersonFromPhone", pvarContactPerson));
    if (!phone || !contact)
        return S_FALSE;
    if (CComPtr<IContactPerson> c = Contacts())
        c->QueryContactPersonFromPhone(0, phone, contact, reserved);
    return S_OK;
}

HRESULT CQPUICom::GetDisplayState(BYTE* nState)
{
    std::shared_ptr<CQPUIFactory> f;
    {
        std::lock_guard l(m_lock);
        f = m_pFactory;
    }
    // Before InitSCallUI, or after FreeUIFactory, the caller's byte is not written although S_OK
    // is returned.
    if (f && nState)
        *nState = f->GetDisplayState();
    return S_OK;
}

HRESULT CQPUICom::GetSessionState(LONG lSessionID, LONG* nState)
{
    CComPtr<IQPCall> k = Kernel();
    // Without an engine this reports eQPNoSession instead of leaving the output untouched, so the
    // caller does not read an old state as current.
    if (!k) {
        if (nState)
            *nState = eQPNoSession;
        return S_OK;
    }
    k->GetSessionState(lSessionID, nState);
    return S_OK;
}

// Answers from the process-wide slot, not from m_pKernel. If server A starts and then server B
// starts with another engine, A also returns B's engine. A null result with S_OK means that no
// engine is in the slot.
HRESULT CQPUICom::GetQPKernel(IDispatch** disp)
{
    if (!disp)
        return E_POINTER;
    *disp = QPUIProcessKernel();
    return S_OK;
}

} // namespace qpui
