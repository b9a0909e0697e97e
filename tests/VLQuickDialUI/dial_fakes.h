// Fakes of the telephony engine and of the telephone, account and message services for the
// dial flow's tests; the engine's events are fired by the tests from a thread of its own.
#pragma once

#include "DialFlow.h"

#include "common/fake_call_window.h"
#include "common/call_service_fakes.h"
#include "common/qpui_fake_engine.h"

#include <map>
#include <mutex>
#include <thread>

namespace qdtest {

using namespace vlqd;

// By-value copy of one StartDial request, so a test can still read it after the call has returned
// and the caller's pointers are gone. The defaults 99 and -1 stay in place when the request
// carries no entry, which tells "nothing was sent" from a value sent as 0.
struct DialCopy {
    INT makeType = -1;
    USHORT dialType = 0;
    INT count = 0;
    LONG session = 0;
    LONGLONG org = 0;
    UINT contact = 99;
    LONG maxDur = -1;
    INT contactType = -1;
    std::wstring name;
    INT phoneType = -1;
    std::string country, area, phone, extension;
    // A null string is stored as an empty one, so these flags are what tells a null pointer from
    // "".
    bool areaNull = false, extensionNull = false;
};

// The engine as the dial flow's tests script it: CreateSession answers `createResult` with session
// `nextSession` every time, the dials and hang-ups are kept, session states come from `states`;
// every other request is answered as the call windows' engine answers it.
class FakeEngine : public qpuitest::FakeEngine {
public:
    LONG createResult = 0, createDetail = 0;
    HRESULT stateResult = S_OK;
    // What CreateSession and StartDial answer as a call (a COM failure of the engine).
    HRESULT createHr = S_OK, dialHr = S_OK;

    FakeEngine() { nextSession = 3; }

    // Returns a copy taken under the lock, so a test can walk it while the flow's calls go on
    // adding dials.
    std::vector<DialCopy> Dials()
    {
        std::lock_guard lock(m_lock);
        return m_dials;
    }
    std::vector<LONG> Hooks()
    {
        std::lock_guard lock(m_lock);
        return m_hooks;
    }
    int Creates()
    {
        std::lock_guard lock(m_lock);
        return m_creates;
    }
    // The callback captures the arguments by reference, so it has to run before this method
    // returns.
    void FireAction(LONG session, LONG result, USHORT res)
    {
        FireFromEngine([&](_IQPCallEvents* e) { e->OnActionReturn(session, result, res, 0); });
    }
    void FireState(LONG session, SHORT state)
    {
        FireFromEngine([&](_IQPCallEvents* e) { e->OnStateEvent(session, state, 0, 0, nullptr); });
    }

    // Each attempt is counted, even one that fails. A failing createHr leaves all three outputs
    // untouched; a non-zero createResult comes back with S_OK and createDetail but leaves *id
    // alone; only a result of 0 hands out a session, with detail 0.
    HRESULT CreateSession(LONG* id, LONG* detail, LONG* ret) override
    {
        std::lock_guard lock(m_lock);
        ++m_creates;
        if (FAILED(createHr))
            return createHr;
        *ret = createResult;
        *detail = createResult == 0 ? 0 : createDetail;
        if (createResult == 0)
            *id = nextSession;
        return S_OK;
    }
    // A failing dialHr returns before anything is kept, so Dials() holds accepted requests only.
    // Just the first entry is copied, while count keeps the number the caller gave.
    HRESULT StartDial(MAKE_CALL_ARRAY a) override
    {
        if (FAILED(dialHr))
            return dialHr;
        DialCopy c;
        c.makeType = a.iMakeType;
        c.dialType = a.usDialType;
        c.count = a.nMakeCallCount;
        if (a.pMakeCallInfo) {
            const MAKE_CALL_INFO& i = a.pMakeCallInfo[0];
            c.session = i.iSessionID;
            c.org = i.nOrgId;
            c.contact = i.uContactPersonID;
            c.maxDur = i.uMaxDur;
            c.contactType = i.nContactType;
            c.name = i.pstrContactPersonName ? i.pstrContactPersonName : L"";
            if (i.pPhone) {
                // Building a std::string from a null pointer is undefined, so null is turned into
                // "" first.
                auto a2 = [](const char* s) { return std::string(s ? s : ""); };
                c.phoneType = i.pPhone->nPhoneType;
                c.country = a2(i.pPhone->pstrCountry);
                c.area = a2(i.pPhone->pstrArea);
                c.phone = a2(i.pPhone->pstrPhone);
                c.extension = a2(i.pPhone->pstrExtend);
                c.areaNull = !i.pPhone->pstrArea;
                c.extensionNull = !i.pPhone->pstrExtend;
            }
        }
        std::lock_guard lock(m_lock);
        m_dials.push_back(c);
        return S_OK;
    }
    // Only records the hang-up. No state changes and no event follows, so a test that needs the
    // call to end fires that state itself.
    HRESULT Hook(LONG session) override
    {
        std::lock_guard lock(m_lock);
        m_hooks.push_back(session);
        return S_OK;
    }
    // A session without a scripted state reads as -1. The state is written even when stateResult
    // is a failure, so a test can pair the two freely.
    HRESULT GetSessionState(LONG session, LONG* state) override
    {
        std::lock_guard lock(m_lock);
        auto it = states.find(session);
        *state = it == states.end() ? -1 : it->second;
        return stateResult;
    }

private:
    std::mutex m_lock;
    std::vector<DialCopy> m_dials;
    std::vector<LONG> m_hooks;
    int m_creates = 0;
};

using FakePhoneService = vltest::FakeTelephoneService;
using FakeAccountService = vltest::CallAccountService;

// SendShortMessage fills this by position, so the order of the members must match the order of its
// initialiser.
struct SentMessage {
    LONGLONG org = 0, billOrg = 0, toUser = -1;
    std::wstring id, number, text;
    BYTE fixTime = 9;
    bool fixedTimeNull = false;
    ULONG cookie = 0;
};

// COM object that records the short messages it is given. Sending only stores the message and
// returns S_OK; an answer reaches the caller only if a test fires it through the events connection
// point.
class FakeMsgService : public CComObjectRootEx<CComMultiThreadModel>,
                       public IDispatchImpl<IVLMsgService>,
                       public IConnectionPointContainerImpl<FakeMsgService>,
                       public vltest::RegisteredInstance<FakeMsgService> {
public:
    BEGIN_COM_MAP(FakeMsgService)
        COM_INTERFACE_ENTRY(IVLMsgService)
        COM_INTERFACE_ENTRY2(IDispatch, IVLMsgService)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeMsgService)
        CONNECTION_POINT_ENTRY(events)
    END_CONNECTION_POINT_MAP()

    CConnectionPoint<_IVLMsgServiceEvents> events {this};

    std::vector<SentMessage> Sent()
    {
        std::lock_guard lock(m_lock);
        return m_sent;
    }
    HRESULT SendShortMessage(tagVLMSG_SEND_SM* p, ULONG cookie) override
    {
        auto w = [](LPWSTR s) { return std::wstring(s ? s : L""); };
        std::lock_guard lock(m_lock);
        m_sent.push_back({p->llOrgId, p->llBillOrgId, p->lToUserId, w(p->pstrMsId), w(p->pstrReceiveMoblieNo),
            w(p->pstrMsgContent), p->bEnableFixTime, p->pstrFixedTime == nullptr, cookie});
        return S_OK;
    }
    // These report success without writing their outputs, so a caller keeps whatever values it had
    // put there.
    HRESULT GetShortMessageMaxLength(USHORT*, USHORT*, USHORT*, USHORT*) override { return S_OK; }
    HRESULT QueryShortMsgMoney(ULONG) override { return S_OK; }
    HRESULT SendGroupShortMessage(tagVLMSG_SEND_SM*, ULONG) override { return S_OK; }

private:
    std::mutex m_lock;
    std::vector<SentMessage> m_sent;
};

} // namespace qdtest
