// Fakes of the authentication agent and the telephony engine, registered for this process,
// and recording sinks of the service events.
#pragma once

#include "common/class_registration.h"

#include "component_stubs.h"

#include "VLServiceM_i.h"
#include "com/atl.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Copies a text that may be null into a string, since building a std::wstring from a null pointer
// is undefined. Null and empty become the same; a sink that must tell them apart tests for null
// itself.
inline std::wstring WText(const wchar_t* s)
{
    return s ? s : L"";
}

// Stands in for the authentication agent behind its class id. Calls into it record their arguments
// or answer with fixed data, and a test sends events out through Event, Message and Result. Texts
// and arrays it returns by pointer are task memory or BSTRs that pass to the caller.
class FakeAgent : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<FakeAgent, &CLSID_VLAuthLayerAgent>,
                  public AgentStub,
                  public IConnectionPointContainerImpl<FakeAgent> {
public:
    // An event source is found by asking for IConnectionPointContainer, so without that entry
    // nothing could be advised on the agent and the events fired below would reach no one.
    BEGIN_COM_MAP(FakeAgent)
        COM_INTERFACE_ENTRY(IVLAuthLayerAgent)
        COM_INTERFACE_ENTRY(IVLAuthUtility)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeAgent)
        CONNECTION_POINT_ENTRY(m_events)
    END_CONNECTION_POINT_MAP()

    static inline FakeAgent* last = nullptr;
    // Goes up with each construction and is never lowered when an agent is released, so it counts
    // instances made and not instances alive.
    static inline std::atomic<int> created {0};
    HRESULT FinalConstruct()
    {
        // A plain pointer without a reference: it is valid only while someone else holds the
        // agent, and a later instance replaces it.
        last = this;
        ++created;
        return S_OK;
    }

    HRESULT SetLogDirectPath(BSTR) override { return S_OK; }
    HRESULT StartAuthLayer(tagVLALayerServerInfoArray* list) override
    {
        // A null list is stored as -1 to keep it apart from a list of zero servers. The field
        // starts at 0, so 0 alone does not prove that a call was made.
        started = list ? list->nServerCount : -1;
        return S_OK;
    }
    HRESULT StopAuthLayer() override { return S_OK; }
    HRESULT Login(BSTR a, BSTR p) override
    {
        // The BSTRs belong to the caller and may be freed after the call, so copies are kept for
        // the test to read.
        account = WText(a);
        password = WText(p);
        return S_OK;
    }
    HRESULT Logout() override { return S_OK; }
    HRESULT SendSM(tagVLALayerSendSMRequest* r, UINT cookie) override
    {
        sentTo = WText(r->pstrReceiveMoblieNo);
        return S_OK;
    }
    HRESULT GetMobilePhoneDetail(BSTR number, tagVLALayerMobileDetail* d) override
    {
        mobileAsked = WText(number);
        // Only these two texts are set, and both are task memory for the caller to free. The rest
        // of the record stays as the caller prepared it.
        d->pstrProvinceName = vl::com::TaskStrDup(L"广东省");
        d->pstrCityName = vl::com::TaskStrDup(L"深圳市");
        return S_OK;
    }
    HRESULT GetAreaCode(BSTR* area) override
    {
        *area = SysAllocString(L"0591");
        return S_OK;
    }
    HRESULT GetMaxCallDur(BSTR calling, BSTR called, BSTR display, UINT) override
    {
        // Joins the three numbers with bars, so an absent one still keeps its place: "8001", "139"
        // and a null display give "8001|139|". GetBalancETC writes to the same field, so it holds
        // whichever query came last.
        asked = WText(calling) + L"|" + WText(called) + L"|" + WText(display);
        return S_OK;
    }
    HRESULT GetBalancETC(SHORT type, BSTR calling, BSTR called, UINT) override
    {
        // Puts the type in front to tell this query from a duration query: type 2, "8001" and a
        // null called number give "2|8001|".
        asked = std::to_wstring(type) + L"|" + WText(calling) + L"|" + WText(called);
        return S_OK;
    }
    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = 2001;
        return S_OK;
    }
    HRESULT GetBindSeatPhone(tagVLALayerPhoneNode* p) override
    {
        // The area code has no leading zero here, while GetAreaCode answers "0591" and
        // GetUserDetail uses "0755". A caller that compares or joins these numbers meets both
        // forms.
        wcscpy(p->TCountryCode, L"86");
        wcscpy(p->TAreaCode, L"591");
        wcscpy(p->TPhoneNumber, L"87654321");
        return S_OK;
    }
    HRESULT GetBindOutPhone(tagVLALayerOutPhone* p) override
    {
        wcscpy(p->TPhoneNumber, L"4008001234");
        return S_OK;
    }
    HRESULT GetXrcDistributeAccountAndPsw(tagVLALayerXrcDistAccountArray* out) override
    {
        out->nSize = 1;
        // The array is task memory because the caller frees it. CoTaskMemAlloc does not clear what
        // it returns, so the element is zeroed before its fields are filled.
        out->pArray = static_cast<tagVLALayerXrcDistAccountDetail*>(CoTaskMemAlloc(sizeof(tagVLALayerXrcDistAccountDetail)));
        *out->pArray = {};
        wcscpy(out->pArray->TAccount, L"xrc-1001");
        wcscpy(out->pArray->TPassword, L"xrc-secret");
        out->pArray->llBelongServerId = 7;
        return S_OK;
    }

    // The user's detail in an organisation: its phones are {type, number} with area 0755.
    HRESULT GetUserDetail(LONGLONG org, tagVLALayerLADetail* d) override
    {
        *d = {};
        // Echoes the organisation asked for, so a test can see which id reached the agent. All
        // other fields except the phones are the same for every organisation.
        d->llOrgId = org;
        d->pstrName = vl::com::TaskStrDup(L"张伟");
        d->nSex = 1;
        d->pstrDepartment = vl::com::TaskStrDup(L"销售部");
        d->pstrPosition = vl::com::TaskStrDup(L"销售经理");
        d->pstrFamilyAddr = vl::com::TaskStrDup(L"深圳市福田区莲花路88号");
        d->llLocation = 440300;
        d->PhoneArray.nSize = INT(userPhones.size());
        // One element more than needed is allocated, so an empty phone list still gets a real
        // block to free. nSize carries the true count: two phones give nSize 2 in room for three.
        d->PhoneArray.pArray =
            static_cast<tagVLALayerPhoneNode*>(CoTaskMemAlloc(sizeof(tagVLALayerPhoneNode) * (userPhones.size() + 1)));
        for (size_t i = 0; i < userPhones.size(); ++i) {
            auto& n = d->PhoneArray.pArray[i];
            // The block is raw memory, so each node is cleared before its fields are set; members
            // not named here would otherwise hold leftovers.
            n = {};
            n.nType = userPhones[i].first;
            wcscpy(n.TCountryCode, L"86");
            wcscpy(n.TAreaCode, L"0755");
            wcscpy(n.TPhoneNumber, userPhones[i].second.c_str());
        }
        // The first node keeps type 0 from the clearing and the second is set to 1. A reader that
        // takes the first node without looking at its type ends up with "ignored".
        d->IMArray.nSize = 2;
        d->IMArray.pArray = static_cast<tagVLALayerIMNode*>(CoTaskMemAlloc(sizeof(tagVLALayerIMNode) * 2));
        d->IMArray.pArray[0] = {};
        wcscpy(d->IMArray.pArray[0].TIM, L"ignored");
        d->IMArray.pArray[1] = {};
        d->IMArray.pArray[1].nType = 1;
        wcscpy(d->IMArray.pArray[1].TIM, L"88661234");
        d->EmailArray.nSize = 1;
        d->EmailArray.pArray = static_cast<tagVLALayerEmailNode*>(CoTaskMemAlloc(sizeof(tagVLALayerEmailNode)));
        d->EmailArray.pArray[0] = {};
        wcscpy(d->EmailArray.pArray[0].TEmail, L"zhangwei@velmor.example");
        return S_OK;
    }
    HRESULT GetOrgDetail(LONGLONG org, tagVLALayerOrgDetail* d) override
    {
        *d = {};
        d->llOrgId = org;
        // 2001 is the organisation GetIdentify reports as current; any other id gets the second
        // name, so the two can be told apart in a result.
        d->pstrName = vl::com::TaskStrDup(org == 2001 ? L"维摩通信" : L"其他公司");
        d->pstrWebsite = vl::com::TaskStrDup(L"http://www.velmor.example");
        d->pstrOrgAddress = vl::com::TaskStrDup(L"科苑路15号");
        return S_OK;
    }
    // Organisation 3003 has a fixed main number; the others none.
    HRESULT GetOutPhoneList(LONGLONG org, tagVLALayerOutPhoneArray* out) override
    {
        *out = {};
        // The other organisations succeed with the cleared record, which means a size of 0 and no
        // array, and not an error.
        if (org != 3003)
            return S_OK;
        // The fixed number comes second, behind a mobile one, so a caller that takes the first
        // entry without checking eType gets 13900000000 instead of 0755 26543200.
        out->nSize = 2;
        out->pArray = static_cast<tagVLALayerOutPhone*>(CoTaskMemAlloc(sizeof(tagVLALayerOutPhone) * 2));
        out->pArray[0] = {};
        out->pArray[0].eType = eALayer_OPhoneType_Mobile;
        wcscpy(out->pArray[0].TPhoneNumber, L"13900000000");
        out->pArray[1] = {};
        out->pArray[1].eType = eALayer_OPhoneType_Fix;
        wcscpy(out->pArray[1].TCountryCode, L"86");
        wcscpy(out->pArray[1].TAreaCode, L"0755");
        wcscpy(out->pArray[1].TPhoneNumber, L"26543200");
        return S_OK;
    }
    HRESULT SwtichIdentify(LONGLONG org, UINT) override
    {
        // Starts at -1, so a test can tell a switch to organisation 0 from no switch at all.
        switchedTo = org;
        return S_OK;
    }

    // Event, Message and Result each raise a different method of the agent's event interface. The
    // variants are passed on as given, so whatever they point at must stay alive until the call
    // returns.
    void Event(LONG type, VARIANT* w, VARIANT* l)
    {
        m_events.Fire([&](_IVLAuthLayerAgentEvents* s) { s->OnServiceEvent(type, w, l); });
    }
    void Message(LONG type, VARIANT* l)
    {
        m_events.Fire([&](_IVLAuthLayerAgentEvents* s) { s->OnServiceMessage(type, nullptr, l); });
    }
    void Result(LONG type, VARIANT* w, VARIANT* l)
    {
        m_events.Fire([&](_IVLAuthLayerAgentEvents* s) { s->OnRequestResult(type, w, l); });
    }
    // A login step or failure as the layer reports it.
    void LoginStep(tagEALayerAction action, USHORT code, LONG wparam = 0)
    {
        // The detail and both variants are locals, valid only during Event. The step goes out as a
        // by-reference record in the second variant and wparam as a VT_I4 in the first.
        tagVLALayerEventDetail d {action, code, nullptr, 0};
        VARIANT w;
        VariantInit(&w);
        w.vt = VT_I4;
        w.lVal = wparam;
        VARIANT l = vl::com::ByRefVariant(&d);
        Event(eALayer_Event_LoginProcess, &w, &l);
    }
    // Reports a working mode with the number in the first variant. The second is null, so this
    // also shows that a receiver copes with an event that has no record.
    void WorkMode(LONG mode)
    {
        VARIANT w;
        VariantInit(&w);
        w.vt = VT_I4;
        w.lVal = mode;
        Event(eALayer_Event_MWorkState, &w, nullptr);
    }

    // What the last calls passed in. These fields have no lock, so a test reads them once the call
    // that sets them is known to be over.
    std::wstring account, password, sentTo, mobileAsked, asked;
    int started = 0;
    // Pairs of phone type and number, set by the test before GetUserDetail is called. The number
    // goes without an area code, as 0755 is added there, and it must fit the fixed array it is
    // copied into.
    std::vector<std::pair<INT, std::wstring>> userPhones;
    LONGLONG switchedTo = -1;

private:
    CConnectionPoint<_IVLAuthLayerAgentEvents> m_events {this};
};

// Stands in for the telephony engine. Its connects are kept under a lock with a condition
// variable, so a test can wait for a ConnectServer call made on another thread; events go out
// through Fire.
class FakeEngine : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<FakeEngine, &CLSID_QPEngine>,
                   public EngineStub,
                   public IConnectionPointContainerImpl<FakeEngine> {
public:
    BEGIN_COM_MAP(FakeEngine)
        COM_INTERFACE_ENTRY(IQPServer)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeEngine)
        CONNECTION_POINT_ENTRY(m_events)
    END_CONNECTION_POINT_MAP()

    static inline FakeEngine* last = nullptr;
    HRESULT FinalConstruct()
    {
        // As with the agent, this takes no reference: it points at the newest engine and is valid
        // only while that engine is held elsewhere.
        last = this;
        return S_OK;
    }

    HRESULT SetLogPath(LPSTR) override { return S_OK; }
    HRESULT StartProto(USHORT) override { return S_OK; }
    HRESULT StopProto() override { return S_OK; }
    HRESULT ConnectServer(QPENGINE_INIT_PARAM p, LONG* r) override
    {
        std::lock_guard<std::mutex> g(lock);
        // One string per connect: user, password, server id and calling phone, parted by slashes,
        // with nulls as empty parts. User "u", no password, server 7 and no phone give "u//7/".
        // The text is copied because the parameter's pointers belong to the caller.
        connects.push_back(std::string(p.pstrUsr ? p.pstrUsr : "") + "/" + (p.pstrPsw ? p.pstrPsw : "") + "/" +
            std::to_string(p.XRCServerID) + "/" + (p.CallingPartyPhone.pstrPhone ? p.CallingPartyPhone.pstrPhone : ""));
        wake.notify_all();
        return S_OK;
    }
    HRESULT DisConnectServer() override { return S_OK; }
    HRESULT GetQPEngineState(SHORT* s) override
    {
        *s = state;
        return S_OK;
    }
    HRESULT SwitchCallingParty(PHONE_INFO p) override
    {
        // Only the number of switches is kept; the phone passed in is not recorded.
        ++switches;
        return S_OK;
    }
    HRESULT SwitchDisplayPhone(PHONE_INFO) override { return S_OK; }
    HRESULT IsLineUsed(LONG* n, INT* b) override
    {
        *n = 0;
        *b = 0;
        return S_OK;
    }
    // Waits up to five seconds for n connects in total since the engine was made, not n new ones.
    // The condition is tested before sleeping, so a connect that came earlier is not missed. False
    // means the time ran out.
    bool WaitConnects(size_t n)
    {
        std::unique_lock<std::mutex> g(lock);
        return wake.wait_for(g, std::chrono::seconds(5), [&] { return connects.size() >= n; });
    }
    // The caller's function receives the event interface and picks the method, so one member
    // serves every engine event.
    template <class F>
    void Fire(F f)
    {
        m_events.Fire(f);
    }

    // Guards connects, which the caller's thread fills while the test may be waiting. The state
    // and the switch count below are plain values outside it.
    std::mutex lock;
    std::condition_variable wake;
    std::vector<std::string> connects;
    // What GetQPEngineState answers; a test assigns another value before the service asks.
    SHORT state = 2;
    int switches = 0;

private:
    CConnectionPoint<_IQPServerEvents> m_events {this};
};

using vltest::ClassRegistration;

// A sink object for one event interface, recording what arrives as lines of text.
template <class Itf>
class RecordingSink : public CEmbeddedSink<Itf> {
public:
    using Events = Itf;
    // Returns a copy made under the lock, so the caller can walk through it while more events
    // arrive.
    std::vector<std::wstring> Lines()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }
    // Waits for one line that matches in full. All lines since the sink was made are searched, so
    // one that arrived before the call succeeds at once, and a second occurrence cannot be told
    // from the first.
    bool WaitFor(const std::wstring& line, int seconds = 10)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_wake.wait_for(g, std::chrono::seconds(seconds), [&] {
            for (auto& l : m_lines)
                if (l == line)
                    return true;
            return false;
        });
    }
    // As WaitFor, but the line only has to start with the prefix, since rfind with position 0
    // tries no later place. "state 6" also accepts "state 60 0", so end the prefix with a space
    // where that matters.
    bool WaitPrefix(const std::wstring& prefix, int seconds = 10)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_wake.wait_for(g, std::chrono::seconds(seconds), [&] {
            for (auto& l : m_lines)
                if (l.rfind(prefix, 0) == 0)
                    return true;
            return false;
        });
    }

protected:
    // Runs on whichever thread raises the event. All waiters are woken because each may be looking
    // for a different line.
    void Add(std::wstring line)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.push_back(std::move(line));
        m_wake.notify_all();
    }
    // Describes a variant without following a record pointer. The type is compared exactly: plain
    // VT_BYREF gives "record", while VT_BYREF combined with another type, like any type not named
    // here, gives "?".
    static std::wstring Text(const VARIANT* v)
    {
        if (!v)
            return L"null";
        if (v->vt == VT_BSTR)
            return WText(v->bstrVal);
        if (v->vt == VT_I4)
            return std::to_wstring(v->lVal);
        return v->vt == VT_BYREF ? L"record" : L"?";
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::wstring> m_lines;
};

// Writes both session events in one layout: kind, type, code, value, source. A state event of type
// 6, code 0, with a null variant, from source 4 becomes "state 6 0 null 4".
class SessionSink : public RecordingSink<_IVLServiceSessionEvents> {
public:
    HRESULT OnServiceNofityEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override
    {
        Add(L"notify " + std::to_wstring(type) + L" " + std::to_wstring(code) + L" " + Text(v) + L" " +
            std::to_wstring(src));
        return S_OK;
    }
    HRESULT OnServiceStateEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) override
    {
        Add(L"state " + std::to_wstring(type) + L" " + std::to_wstring(code) + L" " + Text(v) + L" " +
            std::to_wstring(src));
        return S_OK;
    }
};

class MsgSink : public RecordingSink<_IVLMsgServiceEvents> {
public:
    HRESULT OnQueryShortMessageMoney(SHORT retCode, VARIANT*, ULONG cookie) override
    {
        Add(L"money " + std::to_wstring(retCode) + L" " + std::to_wstring(cookie));
        return S_OK;
    }
    HRESULT OnShortMessageReport(BSTR id, BYTE status, BSTR report, BSTR to) override
    {
        // The BYTE is promoted to int by to_wstring, so a status of 1 is written as the digit 1.
        Add(L"report " + WText(id) + L" " + std::to_wstring(status) + L" " + WText(report) + L" " + WText(to));
        return S_OK;
    }
    HRESULT OnShortMessageStatus(BSTR id, ULONG ret, BSTR time, BSTR illegal, ULONG cookie) override
    {
        // A null time is written as "null" here, because WText alone would make it look like an
        // empty one. The fourth argument is left out of the line.
        Add(L"status " + WText(id) + L" " + std::to_wstring(ret) + L" " + (time ? WText(time) : L"null") + L" " +
            std::to_wstring(cookie));
        return S_OK;
    }
    HRESULT OnMessage(LONG type, VARIANT* msg) override
    {
        std::wstring line = L"message " + std::to_wstring(type);
        // Only type 0 is read as a short message. The cast cannot check what the variant points
        // at, so for other types the record is left alone and the line ends after the number.
        if (type == 0) {
            if (auto* m = static_cast<tagVLMSG_SHORT_MSG*>(vl::com::ByRefAddress(msg)))
                line += L" " + WText(m->pstrSendUser) + L" " + WText(m->pstrMsgContent);
        }
        Add(line);
        return S_OK;
    }
    HRESULT OnInternalMessage(LONG type, VARIANT*, ULONG cookie) override
    {
        Add(L"internal " + std::to_wstring(type) + L" " + std::to_wstring(cookie));
        return S_OK;
    }
    HRESULT OnGroupShortMessageStatus(BSTR id, ULONG ret, BSTR, BSTR, ULONG) override
    {
        Add(L"groupstatus " + WText(id) + L" " + std::to_wstring(ret));
        return S_OK;
    }
    HRESULT OnShortMessageTmpReport(BSTR id, BYTE status, BSTR to) override
    {
        Add(L"tmpreport " + WText(id) + L" " + std::to_wstring(status));
        return S_OK;
    }
    HRESULT OnOperSynMsgPush(INT type, LONGLONG org, BYTE resend) override
    {
        // The resend flag is not part of the line, so a first push and a repeated one look alike.
        Add(L"opersyn " + std::to_wstring(type) + L" " + std::to_wstring(org));
        return S_OK;
    }
};

class TelephoneSink : public RecordingSink<_IVLTelephoneServiceEvents> {
public:
    HRESULT OnQueryPhoneMoney(SHORT retCode, VARIANT*, ULONG cookie) override
    {
        Add(L"money " + std::to_wstring(retCode) + L" " + std::to_wstring(cookie));
        return S_OK;
    }
    HRESULT OnQueryMaxCallDur(SHORT retCode, VARIANT* v, ULONG cookie) override
    {
        // A duration that arrives as VT_I4 shows as digits, and an answer without a value as
        // "null".
        Add(L"maxdur " + std::to_wstring(retCode) + L" " + Text(v) + L" " + std::to_wstring(cookie));
        return S_OK;
    }
    HRESULT OnCallTicketNotify(VARIANT* v) override
    {
        // An event without a record still leaves the bare word "ticket", so it is visible as
        // having arrived. With id 42 and direction 'O' the line is "ticket 42 O".
        std::wstring line = L"ticket";
        if (auto* t = static_cast<CALL_TICKET*>(vl::com::ByRefAddress(v)))
            line += L" " + std::to_wstring(t->uRID) + L" " + std::wstring(1, wchar_t(t->cDirect));
        Add(line);
        return S_OK;
    }
};

class MonitorSink : public RecordingSink<_IVLMonitorServiceEvents> {
public:
    HRESULT OnMonitorMessage(LONG src, USHORT level, BSTR text) override
    {
        // No leading word here: the line is source, level and text, so WaitPrefix can select by
        // source number.
        Add(std::to_wstring(src) + L" " + std::to_wstring(level) + L" " + WText(text));
        return S_OK;
    }
};
