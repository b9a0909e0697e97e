// A stand-in for the call-window server (QPUICom) for the engine's own tests: it keeps the
// engine the way the windows do, hears the engine's call events, records every request and
// event as a text line, and places calls on the engine when asked to as its buttons would.
// Header-only, so that each test can use it without linking.
#pragma once

#include "QPKernel_i.h"
#include "QPUI_i.h"
#include "common/class_registration.h"
#include "common/line_log.h"

#include "com/atl.h"
#include "win/format.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vldemo {

// The engine's call events as lines: AR(session,result,res,type),
// SE(session,state,type,seatHook,callRes|-), OE(source,event,value,detail|-).
class CallEventLines : public CComObjectRootEx<CComMultiThreadModel>, public _IQPCallEvents {
public:
    BEGIN_COM_MAP(CallEventLines)
        COM_INTERFACE_ENTRY(_IQPCallEvents)
    END_COM_MAP()

    LineLog lines;
    LineObserver observer; // set before the sink is advised

    HRESULT OnActionReturn(LONG a, LONG r, USHORT p, LONG t) override
    {
        Add(vl::FormatA("AR(%d,%d,%d,%d)", a, r, int(p), t));
        return S_OK;
    }
    HRESULT OnStateEvent(LONG a, SHORT s, LONG e, LONG x, VARIANT* callRes) override
    {
        // The call result comes as a bare pointer VARIANT; anything else shows in the line.
        std::string text = "-";
        if (callRes && callRes->vt != VT_BYREF)
            text = "vt" + std::to_string(callRes->vt);
        else if (callRes)
            if (auto* res = static_cast<const char*>(vl::com::ByRefAddress(callRes)))
                text = res;
        Add(vl::FormatA("SE(%d,%d,%d,%d,%s)", a, int(s), e, x, text.c_str()));
        return S_OK;
    }
    HRESULT OnOtherEvent(ULONG source, ULONG event, LONG value, VARIANT* detail) override
    {
        std::string d = "-";
        if (detail && detail->vt == VT_I8)
            d = std::to_string(detail->llVal);
        else if (detail && detail->vt != VT_EMPTY)
            d = "vt" + std::to_string(detail->vt);
        Add(vl::FormatA("OE(%u,%u,%d,%s)", source, event, value, d.c_str()));
        return S_OK;
    }

private:
    void Add(std::string line)
    {
        if (observer)
            observer(line);
        lines.Add(std::move(line));
    }
};

// One party of an opened window, copied while the request lasts.
struct PartyCopy {
    UINT who = 0;
    INT contactType = 0;
    UINT contactId = 0;
    LONGLONG orgId = 0;
    std::wstring name, department;
    INT phoneType = 0;
    std::string country, area, phone;
    int phoneCount = -1; // entries of pPhoneArray, -1 without one
};

struct OpenedWindow {
    int type = 0;
    INT makeType = 0;
    LONG reserved = 0;
    std::vector<PartyCopy> parties;
};

class CallWindow : public CComObjectRootEx<CComMultiThreadModel>,
                   public IDispatchImpl<IQPSUI>,
                   public vltest::RegisteredInstance<CallWindow> {
public:
    BEGIN_COM_MAP(CallWindow)
        COM_INTERFACE_ENTRY(IQPSUI)
        COM_INTERFACE_ENTRY2(IDispatch, IQPSUI)
    END_COM_MAP()

    // The longest call the window asks for, in seconds (the platform takes 16 bits).
    static constexpr LONG kMaxCallSeconds = 7200;

    // The requests made of the window, in order: "InitSCallUI", "OpenSCall(1)", ...
    LineLog calls;
    std::atomic<BYTE> displayState {0};
    std::atomic<bool> gotEngine {false};

    CallWindow()
    {
        CComObject<CallEventLines>::CreateInstance(&m_events);
        m_events->AddRef();
    }
    void FinalRelease()
    {
        Disconnect();
        m_events->Release();
    }

    // The engine's call events the window heard, as lines.
    LineLog& Events() { return m_events->lines; }
    // Each request and event line also goes to `observer`; set it before the engine starts.
    void SetObserver(LineObserver observer)
    {
        m_observer = observer;
        m_events->observer = std::move(observer);
    }
    std::vector<OpenedWindow> Windows()
    {
        std::lock_guard lock(m_lock);
        return m_windows;
    }

    HRESULT InitSCallUI(IDispatch* engine) override
    {
        Disconnect();
        CComPtr<IQPCall> call;
        gotEngine = engine && SUCCEEDED(engine->QueryInterface(&call)) && call;
        HRESULT hr = S_OK;
        if (call) {
            DWORD cookie = 0;
            hr = AtlAdvise(call, m_events->GetUnknown(), DIID__IQPCallEvents, &cookie);
            std::lock_guard lock(m_lock);
            m_engine = call;
            m_cookie = SUCCEEDED(hr) ? cookie : 0;
        }
        Record("InitSCallUI");
        return hr;
    }
    HRESULT CloseSCallUI() override
    {
        Record("CloseSCallUI");
        return S_OK;
    }
    HRESULT OpenSCall(BYTE type, VARIANT* pvar) override
    {
        auto* array = static_cast<CALL_PARTY_ARRAY*>(vl::com::ByRefAddress(pvar));
        OpenedWindow w;
        w.type = type;
        if (array) {
            w.makeType = array->iMakeType;
            w.reserved = array->nReserved;
            for (int i = 0; i < array->nCallPartyCount && array->pCallPartyInfo; ++i)
                w.parties.push_back(Copy(array->pCallPartyInfo[i]));
        }
        {
            std::lock_guard lock(m_lock);
            m_windows.push_back(w);
        }
        Record("OpenSCall(" + std::to_string(type) + ")");
        return S_OK;
    }
    HRESULT FreeUIFactory() override
    {
        Disconnect();
        Record("FreeUIFactory");
        return S_OK;
    }
    HRESULT GetDisplayState(BYTE* state) override
    {
        if (!state)
            return E_POINTER;
        *state = displayState;
        return S_OK;
    }

    // What the window's own controls do: open a session, call its parties, hang it up.
    HRESULT CreateSession(LONG* id, LONG* detail, LONG* ret) override
    {
        Record("CreateSession");
        CComPtr<IQPCall> engine = Engine();
        return engine ? engine->CreateSession(id, detail, ret) : E_UNEXPECTED;
    }
    // Dials the parties of a CALL_PARTY_ARRAY (by reference) in the session.
    HRESULT MakeCall(LONG session, VARIANT* parties) override
    {
        Record("MakeCall(" + std::to_string(session) + ")");
        auto* array = static_cast<CALL_PARTY_ARRAY*>(vl::com::ByRefAddress(parties));
        CComPtr<IQPCall> engine = Engine();
        if (!array || !array->pCallPartyInfo || array->nCallPartyCount <= 0)
            return E_INVALIDARG;
        if (!engine)
            return E_UNEXPECTED;
        std::vector<MAKE_CALL_INFO> callees;
        for (int i = 0; i < array->nCallPartyCount; ++i) {
            const CALL_PARTY_INFO& p = array->pCallPartyInfo[i];
            MAKE_CALL_INFO info;
            info.iSessionID = session;
            info.nOrgId = p.uOrgID;
            info.uContactPersonID = p.uContactPersonID;
            info.uMaxDur = kMaxCallSeconds;
            info.nContactType = p.nContactType;
            info.pstrContactPersonName = p.pstrUsr;
            info.pPhone = p.pPhone;
            callees.push_back(info);
        }
        MAKE_CALL_ARRAY a;
        a.iMakeType = array->iMakeType;
        a.nMakeCallCount = INT(callees.size());
        a.pMakeCallInfo = callees.data();
        return engine->StartDial(a);
    }
    HRESULT HangUp(LONG session) override
    {
        Record("HangUp(" + std::to_string(session) + ")");
        CComPtr<IQPCall> engine = Engine();
        return engine ? engine->Hook(session) : E_UNEXPECTED;
    }
    HRESULT GetSessionState(LONG session, LONG* state) override
    {
        CComPtr<IQPCall> engine = Engine();
        return engine ? engine->GetSessionState(session, state) : E_UNEXPECTED;
    }
    HRESULT GetFreeLine(LONG* free) override
    {
        CComPtr<IQPCall> engine = Engine();
        return engine ? engine->GetFreeLine(free) : E_UNEXPECTED;
    }
    HRESULT GetQPKernel(IDispatch** disp) override
    {
        if (!disp)
            return E_POINTER;
        CComPtr<IQPCall> engine = Engine();
        *disp = engine.p;
        if (*disp)
            (*disp)->AddRef();
        return engine ? S_OK : S_FALSE;
    }

    // Events the host hands to the windows are recorded; the rest has nothing to show.
    HRESULT RecvActionReturn(LONG session, LONG result, USHORT res, LONG reserved) override
    {
        Record(vl::FormatA("RecvActionReturn(%d,%d,%d,%d)", session, result, int(res), reserved));
        return S_OK;
    }
    HRESULT RecvStateEvent(LONG session, SHORT state, LONG type, LONG seatHook, VARIANT*) override
    {
        Record(vl::FormatA("RecvStateEvent(%d,%d,%d,%d)", session, int(state), type, seatHook));
        return S_OK;
    }
    HRESULT RecvOtherEvent(LONG event, LONG value, VARIANT*) override
    {
        Record(vl::FormatA("RecvOtherEvent(%d,%d)", event, value));
        return S_OK;
    }
    HRESULT RecvMainMsg(LONG type, VARIANT*, LONG session) override
    {
        Record(vl::FormatA("RecvMainMsg(%d,%d)", type, session));
        return S_OK;
    }
    HRESULT OpenTalkingDlg(BYTE, VARIANT*) override { return S_OK; }
    HRESULT MergeAllSCallDlg() override { return S_OK; }
    HRESULT LayoutAllCallInWnd() override { return S_OK; }
    HRESULT CloseSession(LONG) override { return S_OK; }
    HRESULT KeepTalk(LONG) override { return S_OK; }
    HRESULT AcceptCall(LONG) override { return S_OK; }
    HRESULT ChangeUserTalkMode(LONG, LONG) override { return S_OK; }
    HRESULT ChangeUserConfState(LONG, LONG) override { return S_OK; }
    HRESULT TalkRecordStart(LONG) override { return S_OK; }
    HRESULT TalkRecordStop(LONG) override { return S_OK; }
    HRESULT ConfRecordStart() override { return S_OK; }
    HRESULT ConfRecordStop() override { return S_OK; }
    HRESULT PlayRecord(LONG) override { return S_OK; }
    HRESULT SendDTMF(LONG, BSTR) override { return S_OK; }
    // The window hands a number to the engine, which asks the host; the VARIANT's type is
    // not looked at, only the record it points to.
    HRESULT TranslatePhoneNumber(ULONG aTo, VARIANT* pvarPhone, VARIANT* pStrVar) override
    {
        Record("TranslatePhoneNumber(" + std::to_string(aTo) + ")");
        auto* phone = pvarPhone ? static_cast<PHONE_INFO*>(pvarPhone->byref) : nullptr;
        CComPtr<IQPCall> engine = Engine();
        if (!phone)
            return S_OK;
        return engine ? engine->TranslatePhoneNumber(UINT(aTo), phone, pStrVar) : E_UNEXPECTED;
    }
    // Where a number is, as the window shows it beside the number; the text is task memory.
    HRESULT LocateNumber(PHONE_INFO* phone, LPWSTR* locate)
    {
        Record("QueryLocateFromPhone");
        CComPtr<IContactPerson> engine;
        if (CComPtr<IQPCall> call = Engine())
            call->QueryInterface(&engine);
        return engine ? engine->QueryLocateFromPhone(phone, locate, 0) : E_UNEXPECTED;
    }
    HRESULT CallInTransfer(LONG, VARIANT*, VARIANT*, LPSTR) override { return S_OK; }
    HRESULT TransferDecide(LONG, LPSTR) override { return S_OK; }
    HRESULT CreateMainSession(LONG*) override { return S_OK; }
    HRESULT GetAllOrg(LONG, VARIANT*) override { return S_OK; }
    HRESULT GetAllGroup(LONG, LONG, VARIANT*) override { return S_OK; }
    HRESULT GetAllNember(LONG, LONG, VARIANT*) override { return S_OK; }
    HRESULT DisplayContactPersonDetail(LONG, ULONG, LONG) override { return S_OK; }
    HRESULT QueryContactPersonFromPhone(VARIANT*, VARIANT*, LONG) override { return S_OK; }

private:
    static std::wstring W(const wchar_t* s) { return s ? s : L""; }
    static std::string A(const char* s) { return s ? s : ""; }

    static PartyCopy Copy(const CALL_PARTY_INFO& p)
    {
        PartyCopy c;
        c.who = p.uWhoIsCall;
        c.contactType = p.nContactType;
        c.contactId = p.uContactPersonID;
        c.orgId = p.uOrgID;
        c.name = W(p.pstrUsr);
        c.department = W(p.pstrDepartment);
        if (p.pPhone) {
            c.phoneType = p.pPhone->nPhoneType;
            c.country = A(p.pPhone->pstrCountry);
            c.area = A(p.pPhone->pstrArea);
            c.phone = A(p.pPhone->pstrPhone);
        }
        c.phoneCount = p.pPhoneArray ? p.pPhoneArray->nPhoneCount : -1;
        return c;
    }

    CComPtr<IQPCall> Engine()
    {
        std::lock_guard lock(m_lock);
        return m_engine;
    }
    // Lets go of the engine and stops hearing its events (the engine holds the sink).
    void Disconnect()
    {
        CComPtr<IQPCall> engine;
        DWORD cookie = 0;
        {
            std::lock_guard lock(m_lock);
            engine.Attach(m_engine.Detach());
            std::swap(cookie, m_cookie);
        }
        if (engine && cookie)
            AtlUnadvise(engine, DIID__IQPCallEvents, cookie);
    }
    void Record(std::string line)
    {
        if (m_observer)
            m_observer(line);
        calls.Add(std::move(line));
    }

    std::mutex m_lock;
    CComPtr<IQPCall> m_engine;
    DWORD m_cookie = 0;
    std::vector<OpenedWindow> m_windows;
    CComObject<CallEventLines>* m_events = nullptr;
    LineObserver m_observer;
};

// Registers a call window as this process's call-window server while it lives.
class CallWindowServer {
public:
    CallWindowServer()
    {
        CComObject<CallWindow>::CreateInstance(&m_window);
        m_window->AddRef();
        CallWindow::s_instance = m_window;
        CComPtr<IClassFactory> factory(new vl::atl::ClassFactory(&CallWindow::Create));
        CoRegisterClassObject(CLSID_QPUICom, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ~CallWindowServer()
    {
        CoRevokeClassObject(m_cookie);
        CallWindow::s_instance = nullptr;
        m_window->Release();
    }
    CallWindowServer(const CallWindowServer&) = delete;
    CallWindowServer& operator=(const CallWindowServer&) = delete;

    CallWindow& Window() { return *m_window; }

private:
    CComObject<CallWindow>* m_window = nullptr;
    DWORD m_cookie = 0;
};

} // namespace vldemo
