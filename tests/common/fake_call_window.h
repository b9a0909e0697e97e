// The call-window server (QPUICom) for every test that needs one, header-only. Every request
// becomes one line in `calls`. With an engine handed over by InitSCallUI it hears the engine's
// call events and passes the windows' requests on as the real server does; a test may script
// the answers of CreateSession, GetSessionState and TranslatePhoneNumber, and a scripted answer
// comes before the engine's. Without either it answers as a server with an idle engine would:
// new sessions 101, 102, ..., the seat's session 0 idle and every other one being called.
#pragma once

#include "QPKernel_i.h"
#include "QPUIRecords.h"
#include "QPUI_i.h"
#include "common/class_registration.h"
#include "common/line_log.h"

#include "com/atl.h"
#include "win/codepage.h"
#include "win/format.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vltest {

using vldemo::LineLog;
using vldemo::LineObserver;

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

class FakeCallWindow : public CComObjectRootEx<CComMultiThreadModel>,
                       public IDispatchImpl<IQPSUI>,
                       public RegisteredInstance<FakeCallWindow> {
public:
    BEGIN_COM_MAP(FakeCallWindow)
        COM_INTERFACE_ENTRY(IQPSUI)
        COM_INTERFACE_ENTRY2(IDispatch, IQPSUI)
    END_COM_MAP()

    // Every request in order: "InitSCallUI", "OpenSCall(1)", "CreateSession=101", "HangUp(101)", ...
    LineLog calls;
    std::atomic<BYTE> displayState {0};
    std::atomic<bool> gotEngine {false};

    // The scripts, set before the requests they answer. CreateSession takes (result, detail)
    // pairs from the front; a refused session has the id 0.
    std::deque<std::pair<LONG, LONG>> createResults;
    std::map<LONG, LONG> states;
    // Typed text -> the number it reads as: country, area, number, extension.
    std::map<std::string, std::vector<std::string>> translations;
    LONG nextSession = 101;
    LONG mainSession = 1001;

    FakeCallWindow()
    {
        CComObject<CallEventLines>::CreateInstance(&m_events);
        m_events->AddRef();
    }
    void FinalRelease()
    {
        Disconnect();
        m_events->Release();
    }

    // The requests whose line starts with `prefix`.
    size_t Count(const std::string& prefix) const
    {
        const auto all = calls.Lines();
        return size_t(
            std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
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

    // What the windows' own controls ask for.
    HRESULT CreateSession(LONG* id, LONG* detail, LONG* ret) override
    {
        if (!id || !detail || !ret)
            return E_POINTER;
        CComPtr<IQPCall> engine = Engine();
        HRESULT hr = S_OK;
        if (!Scripted(id, detail, ret, engine != nullptr))
            hr = engine->CreateSession(id, detail, ret);
        Record("CreateSession=" + std::to_string(*id));
        return hr;
    }
    HRESULT CloseSession(LONG session) override
    {
        Record(vl::FormatA("CloseSession(%d)", session));
        CComPtr<IQPCall> engine = Engine();
        return engine ? engine->CloseSession(session) : S_OK;
    }
    // Dials the members of a tagSCallMemberList (by reference) in one go, as the real server
    // does; the line shows each member's session, duration, number and name.
    HRESULT MakeCall(LONG session, VARIANT* members) override
    {
        auto* list = static_cast<qpui::tagSCallMemberList*>(vl::com::ByRefAddress(members));
        bool whole = list && list->nCount > 0 && list->pMembers;
        for (int i = 0; whole && i < list->nCount; ++i)
            whole = list->pMembers[i].pCallParty != nullptr;
        if (!whole) {
            Record(vl::FormatA("MakeCall(%d,bad)", session));
            return S_FALSE;
        }
        std::string line = vl::FormatA("MakeCall(%d,type %d", session, int(list->iMakeType));
        std::vector<MAKE_CALL_INFO> callees;
        for (int i = 0; i < list->nCount; ++i) {
            const qpui::tagSCallMember& m = list->pMembers[i];
            const CALL_PARTY_INFO& p = *m.pCallParty;
            line += vl::FormatA(",session %d,dur %u,%s,%s", m.lSessionID, unsigned(m.uMaxDur),
                p.pPhone && p.pPhone->pstrPhone ? p.pPhone->pstrPhone : "",
                p.pstrUsr ? vl::WideToUtf8(p.pstrUsr).c_str() : "");
            MAKE_CALL_INFO info;
            info.iSessionID = m.lSessionID;
            info.nOrgId = p.uOrgID;
            info.uContactPersonID = p.uContactPersonID;
            info.uMaxDur = LONG(std::min<ULONG>(m.uMaxDur, 0x7FFFFFFF));
            info.nContactType = p.nContactType;
            info.pstrContactPersonName = p.pstrUsr;
            info.pPhone = p.pPhone;
            callees.push_back(info);
        }
        Record(line + ")");
        CComPtr<IQPCall> engine = Engine();
        if (!engine)
            return S_OK;
        MAKE_CALL_ARRAY a;
        a.iMakeType = list->iMakeType;
        a.nMakeCallCount = INT(callees.size());
        a.pMakeCallInfo = callees.data();
        return engine->StartDial(a);
    }
    HRESULT HangUp(LONG session) override
    {
        Record(vl::FormatA("HangUp(%d)", session));
        CComPtr<IQPCall> engine = Engine();
        return engine ? engine->Hook(session) : S_OK;
    }
    HRESULT ChangeUserConfState(LONG session, LONG state) override
    {
        Record(vl::FormatA("ChangeUserConfState(%d,%d)", session, state));
        CComPtr<IQPCall> engine = Engine();
        return engine ? engine->ChangeUserConfState(session, INT(state)) : S_OK;
    }
    HRESULT GetSessionState(LONG session, LONG* state) override
    {
        if (!state)
            return E_POINTER;
        CComPtr<IQPCall> engine = Engine();
        {
            std::lock_guard lock(m_lock);
            auto it = states.find(session);
            if (it != states.end() || !engine) {
                *state = it != states.end() ? it->second : session == 0 ? eQPIdle : eQPOutCalling;
                return S_OK;
            }
        }
        return engine->GetSessionState(session, state);
    }
    HRESULT GetFreeLine(LONG* free) override
    {
        CComPtr<IQPCall> engine = Engine();
        return engine ? engine->GetFreeLine(free) : S_OK;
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
    HRESULT CreateMainSession(LONG* session) override
    {
        if (!session)
            return E_POINTER;
        *session = mainSession;
        return S_OK;
    }
    // The typed text comes by reference in `text`, the number is filled into the PHONE_INFO
    // behind `phone`; only an exact pointer VARIANT is read, as the real server reads it.
    HRESULT TranslatePhoneNumber(ULONG to, VARIANT* phone, VARIANT* text) override
    {
        auto* typed = static_cast<const char*>(vl::com::ByRefAddress(text));
        Record("TranslatePhoneNumber(" + std::string(typed ? typed : "") + ")");
        auto* number = static_cast<PHONE_INFO*>(vl::com::ByRefAddress(phone));
        if (!number)
            return S_FALSE;
        CComPtr<IQPCall> engine = Engine();
        {
            std::lock_guard lock(m_lock);
            auto it = translations.find(typed ? typed : "");
            if (it != translations.end()) {
                // Kept for the test's life: the caller reads the parts after the call.
                std::vector<std::string>& parts = m_answered.emplace_back(it->second);
                parts.resize(4);
                number->pstrCountry = parts[0].data();
                number->pstrArea = parts[1].data();
                number->pstrPhone = parts[2].data();
                number->pstrExtend = parts[3].data();
                return S_OK;
            }
        }
        return engine ? engine->TranslatePhoneNumber(UINT(to), number, text) : S_OK;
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
    HRESULT KeepTalk(LONG) override { return S_OK; }
    HRESULT AcceptCall(LONG) override { return S_OK; }
    HRESULT ChangeUserTalkMode(LONG, LONG) override { return S_OK; }
    HRESULT TalkRecordStart(LONG) override { return S_OK; }
    HRESULT TalkRecordStop(LONG) override { return S_OK; }
    HRESULT ConfRecordStart() override { return S_OK; }
    HRESULT ConfRecordStop() override { return S_OK; }
    HRESULT PlayRecord(LONG) override { return S_OK; }
    HRESULT SendDTMF(LONG, BSTR) override { return S_OK; }
    HRESULT CallInTransfer(LONG, VARIANT*, VARIANT*, LPSTR) override { return S_OK; }
    HRESULT TransferDecide(LONG, LPSTR) override { return S_OK; }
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

    // Answers CreateSession from the script, or without an engine as a fresh one would; false
    // when the engine is to answer.
    bool Scripted(LONG* id, LONG* detail, LONG* ret, bool engine)
    {
        std::lock_guard lock(m_lock);
        if (createResults.empty() && engine)
            return false;
        std::pair<LONG, LONG> answer {eQPCreateSession_Created, 0};
        if (!createResults.empty()) {
            answer = createResults.front();
            createResults.pop_front();
        }
        std::tie(*ret, *detail) = answer;
        *id = *ret == eQPCreateSession_Created ? nextSession++ : 0;
        return true;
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
    std::deque<std::vector<std::string>> m_answered;
    CComObject<CallEventLines>* m_events = nullptr;
    LineObserver m_observer;
};

// A call window registered as this process's call-window server while it lives.
class CallWindowServer : public RegisteredObject<FakeCallWindow> {
public:
    CallWindowServer() : RegisteredObject(CLSID_QPUICom) {}
    FakeCallWindow& Window() { return **this; }
};

} // namespace vltest
