// An engine that records every call of its call interface as a line and fires its call
// events from a thread of its own, for the call-window server's and the dial flow's tests and benchmarks.
#pragma once

#include "QPKernel_i.h"

#include "common/line_log.h"
#include "win/format.h"

#include "com/atl.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qpuitest {

using vldemo::LineLog;

// Calls arrive through IQPCall and leave a text line in `calls`, where a test can wait for them
// from another thread; events go the other way, through m_cpCall. GetMaxCallLine,
// GetSessionDetailInfo and GetSessionState leave no line, so a test cannot wait on those.
class FakeEngine : public CComObjectRootEx<CComMultiThreadModel>,
                   public IDispatchImpl<IQPCall>,
                   public IConnectionPointContainerImpl<FakeEngine> {
public:
    BEGIN_COM_MAP(FakeEngine)
        COM_INTERFACE_ENTRY(IQPCall)
        COM_INTERFACE_ENTRY2(IDispatch, IQPCall)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeEngine)
        CONNECTION_POINT_ENTRY(m_cpCall)
    END_CONNECTION_POINT_MAP()

    CConnectionPoint<_IQPCallEvents> m_cpCall {this};
    LineLog calls;
    // Starts at 1, so session 0 is not handed out first; GetSessionState answers differently for
    // 0.
    std::atomic<LONG> nextSession {1};
    std::vector<MAKE_CALL_INFO> dialled; // copies of the numbers' session and duration only
    // GetSessionState reads `states` under this lock, so a test that changes the map while other
    // threads may query must hold it too.
    std::mutex lock;

    // Fires as the engine does, from a thread of its own, and waits for the firing to end.
    template <class F>
    void FireFromEngine(F&& f)
    {
        // Capturing `f` by reference holds because join keeps this frame alive until the firing
        // ends. Don't call this with `lock` held: a handler that asks for a session's state on the
        // new thread would wait for it forever.
        std::thread t([&] { m_cpCall.Fire(f); });
        t.join();
    }

    HRESULT CreateSession(LONG* id, LONG* detail, LONG* ret) override
    {
        *id = nextSession++;
        if (detail)
            *detail = 0;
        if (ret)
            *ret = 0;
        // The first session is logged as "CreateSession=1", with an equals sign where Add writes
        // brackets.
        calls.Add("CreateSession=" + std::to_string(*id));
        return S_OK;
    }
    HRESULT CloseSession(LONG s) override { return Add("CloseSession", s); }
    HRESULT GetMaxCallLine(LONG* n) override
    {
        *n = 4;
        return S_OK;
    }
    HRESULT GetFreeLine(LONG* n) override
    {
        *n = 3;
        return Add("GetFreeLine", 0);
    }
    // Each number adds ",session:phone:duration": type 1 with session 5, phone "123" and duration
    // 60 gives "StartDial(1,5:123:60)". A missing phone leaves its place empty, "5::60".
    HRESULT StartDial(MAKE_CALL_ARRAY a) override
    {
        std::string line = "StartDial(" + std::to_string(a.iMakeType);
        for (INT i = 0; i < a.nMakeCallCount; ++i) {
            const MAKE_CALL_INFO& m = a.pMakeCallInfo[i];
            line += vl::FormatA(",%d:%s:%d", m.iSessionID, m.pPhone && m.pPhone->pstrPhone ? m.pPhone->pstrPhone : "",
                m.uMaxDur);
        }
        calls.Add(line + ")");
        return S_OK;
    }
    HRESULT Hook(LONG s) override { return Add("Hook", s); }
    HRESULT Keep(LONG s) override { return Add("Keep", s); }
    HRESULT Accept(LONG s) override { return Add("Accept", s); }
    // The mode is left out of the line, so a test sees that the call came but not which mode it
    // asked for.
    HRESULT ChangeUserTalkMode(LONG s, INT) override { return Add("ChangeUserTalkMode", s); }
    HRESULT ChangeUserConfState(LONG s, INT) override { return Add("ChangeUserConfState", s); }
    HRESULT TalkRecordStart(LONG s) override { return Add("TalkRecordStart", s); }
    HRESULT TalkRecordStop(LONG s) override { return Add("TalkRecordStop", s); }
    HRESULT ConfRecordStart() override { return Add("ConfRecordStart", 0); }
    HRESULT ConfRecordStop() override { return Add("ConfRecordStop", 0); }
    HRESULT PlayRecord(LONG s) override { return Add("PlayRecord", s); }
    HRESULT SendDTMF(LONG s, LPSTR d) override
    {
        calls.Add(vl::FormatA("SendDTMF(%d,%s)", s, d ? d : ""));
        return S_OK;
    }
    HRESULT TranslatePhoneNumber(UINT to, PHONE_INFO*, VARIANT*) override { return Add("TranslatePhoneNumber", LONG(to)); }
    HRESULT GetSessionDetailInfo(LONG, CALL_TICKET*) override { return S_OK; }
    HRESULT CallInTransfer(LONG s, PHONE_INFO*, PHONE_INFO*, LPSTR t) override
    {
        calls.Add(vl::FormatA("CallInTransfer(%d,%s)", s, t));
        return S_OK;
    }
    HRESULT TransferDecide(LONG s, LPSTR t) override
    {
        calls.Add(vl::FormatA("TransferDecide(%d,%s)", s, t));
        return S_OK;
    }
    HRESULT GetSessionState(LONG s, LONG* state) override
    {
        std::lock_guard l(lock);
        // A session without an entry reads as 4, or as 0 when its id is 0; find keeps a query from
        // adding entries.
        auto it = states.find(s);
        *state = it != states.end() ? it->second : s == 0 ? 0 : 4;
        return S_OK;
    }
    // Session states the engine reports, where a test sets them.
    std::map<LONG, LONG> states;


private:
    // Hook(3) becomes "Hook(3)"; calls without a session pass 0, as in "ConfRecordStart(0)". Tests
    // that match whole lines depend on this format.
    HRESULT Add(const char* name, LONG v)
    {
        calls.Add(vl::FormatA("%s(%d)", name, v));
        return S_OK;
    }
};

} // namespace qpuitest
