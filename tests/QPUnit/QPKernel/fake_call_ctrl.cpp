// A call-control library for the engine tests: the three exports of ZRQ_XrcProxy over a
// scripted ICallCtrl that records every operation, plus FakeCallCtrl() for the test.

#include "fake_call_ctrl.h"

#include "win/types.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

using qpktest::FakeReply;

// A null pointer becomes a readable "(null)", because building a std::string from null is
// undefined. It also keeps a null argument distinct from an empty one in the recorded calls.
std::string Text(const char* s)
{
    return s ? s : "(null)";
}

// One object with two faces: the engine calls the ICallCtrl side while the test scripts and
// inspects it through the control side. The calls may come from different threads, so each member
// that touches the shared state takes m_lock first. The operations that can be scripted all pass
// through Run.
class FakeCtrl final : public ICallCtrl, public qpktest::FakeCallCtrlControl {
public:
    // ---- control ----
    void Reset() override
    {
        std::lock_guard lock(m_lock);
        m_calls.clear();
        m_scripts.clear();
        m_defaults.clear();
        m_initResult = 0;
        m_held = false;
        m_running = m_maxRunning = 0;
        m_inits = m_releases = 0;
        m_sink = nullptr;
        // Wakes operations parked in Run. m_held is false by now, so they go on whatever m_heldOp
        // still says, and with scripts and defaults gone they answer a plain FakeReply.
        m_changed.notify_all();
    }
    void SetInitResult(int result) override
    {
        std::lock_guard lock(m_lock);
        m_initResult = result;
    }
    void Script(const std::string& op, FakeReply reply) override
    {
        std::lock_guard lock(m_lock);
        // Replies queue up per operation: two Script calls for "IDialUser" answer its next two
        // calls in that order.
        m_scripts[op].push_back(reply);
    }
    void SetDefault(const std::string& op, FakeReply reply) override
    {
        std::lock_guard lock(m_lock);
        // Replaces an earlier default and stays in force for any number of calls until the next
        // SetDefault or Reset.
        m_defaults[op] = reply;
    }
    void Hold(bool held, const std::string& op) override
    {
        std::lock_guard lock(m_lock);
        // Flag and name are replaced together, so holding a second operation lets go of the first.
        // An empty name holds them all. The waiters in Run must be notified to check the new
        // values.
        m_held = held;
        m_heldOp = op;
        m_changed.notify_all();
    }
    std::vector<std::string> Calls() override
    {
        std::lock_guard lock(m_lock);
        // Returns a copy made under the lock, so the test can read it while other threads go on
        // adding calls.
        return m_calls;
    }
    bool WaitForCalls(size_t n, int ms) override
    {
        std::unique_lock lock(m_lock);
        // Returns at once if n calls are already there. A call counts from its entry, so a test
        // can hold an operation, wait here until it has arrived and only then release it.
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_calls.size() >= n; });
    }
    int MaxConcurrent() override
    {
        std::lock_guard lock(m_lock);
        return m_maxRunning;
    }
    IEvCall* Sink() override
    {
        std::lock_guard lock(m_lock);
        return m_sink;
    }
    int InitCount() override
    {
        std::lock_guard lock(m_lock);
        return m_inits;
    }
    int ReleaseCount() override
    {
        std::lock_guard lock(m_lock);
        return m_releases;
    }

    int Init()
    {
        std::lock_guard lock(m_lock);
        ++m_inits;
        // The attempt is counted even when the scripted result is a failure.
        return m_initResult;
    }
    void Release()
    {
        std::lock_guard lock(m_lock);
        ++m_releases;
    }

    // ---- ICallCtrl ----
    int IConnectServer(const char*, USHORT, SHORT*) override { return 999; }
    int ILogin(const char*, const char*, SHORT*) override { return 999; }
    int ILogOut(SHORT*) override { return 999; }
    int ILoginXrc(const char* logid, const char* pwd, const char* type, LONGLONG serverid, USHORT* res) override
    {
        // Arguments are joined with commas and not escaped. A login of "a", "b", null type and
        // server 5 is recorded as "ILoginXrc(a,b,(null),5)".
        FakeReply r = Run("ILoginXrc", Text(logid) + "," + Text(pwd) + "," + Text(type) + "," + std::to_string(serverid));
        if (r.ret == 0)
            *res = r.res;
        return r.ret;
    }
    int ILogOutXrc(USHORT* result) override
    {
        FakeReply r = Run("ILogOutXrc", "");
        *result = r.res;
        return r.ret;
    }
    int IDialSeat(const char* phonenumber, USHORT* res, USHORT* seatstate) override
    {
        return Two(Run("IDialSeat", Text(phonenumber)), res, seatstate);
    }
    int IHookSeat(USHORT* res, USHORT* seatstate) override { return Two(Run("IHookSeat", ""), res, seatstate); }
    int IDialUser(const char* userphone, const char* phonenumber, USHORT ishide, USHORT maxcalldur, USHORT bDialType,
        USHORT* res, USHORT* callid, USHORT* userstate, ULONG* rid) override
    {
        FakeReply r = Run("IDialUser", Text(userphone) + "," + Text(phonenumber) + "," + std::to_string(ishide) + ","
                + std::to_string(maxcalldur) + "," + std::to_string(bDialType));
        // Here reply.a is the call id and reply.b the user state, unlike in Two and Conf, where a
        // is the state.
        if (r.ret == 0) {
            *res = r.res;
            *callid = r.a;
            *userstate = r.b;
            *rid = r.rid;
        }
        return r.ret;
    }
    int IHookUser(USHORT callid, USHORT* res, USHORT* userstate) override
    {
        return Two(Run("IHookUser", std::to_string(callid)), res, userstate);
    }
    int IHoldUser(USHORT callid, USHORT holdtype, USHORT* res, USHORT* seatstate) override
    {
        return Two(Run("IHoldUser", std::to_string(callid) + "," + std::to_string(holdtype)), res, seatstate);
    }
    int IAcceptUser(USHORT callid, USHORT* res, USHORT* seatstate) override
    {
        return Two(Run("IAcceptUser", std::to_string(callid)), res, seatstate);
    }
    int IUserJoinConf(USHORT callid, USHORT* res, USHORT* userstate, LONGLONG* confid) override
    {
        return Conf(Run("IUserJoinConf", std::to_string(callid)), res, userstate, confid);
    }
    int ISeatJoinConf(USHORT* res, USHORT* userstate, LONGLONG* confid) override
    {
        return Conf(Run("ISeatJoinConf", ""), res, userstate, confid);
    }
    int IConfToTalk(USHORT callid, USHORT* res, USHORT* seatstate) override
    {
        return Two(Run("IConfToTalk", std::to_string(callid)), res, seatstate);
    }
    int ISetConfUser(USHORT callid, USHORT type, USHORT* res, USHORT* userstate) override
    {
        return Two(Run("ISetConfUser", std::to_string(callid) + "," + std::to_string(type)), res, userstate);
    }
    int ISeatLeaveConf(USHORT* res, USHORT* seatstate) override { return Two(Run("ISeatLeaveConf", ""), res, seatstate); }
    int IKeepConf(USHORT time, USHORT* res) override { return One(Run("IKeepConf", std::to_string(time)), res); }
    int IStartCallRec(USHORT callid, USHORT* res) override
    {
        return One(Run("IStartCallRec", std::to_string(callid)), res);
    }
    int IStopCallRec(USHORT callid, USHORT* res) override { return One(Run("IStopCallRec", std::to_string(callid)), res); }
    int IStartConfRec(USHORT* res) override { return One(Run("IStartConfRec", ""), res); }
    int IStopConfRec(USHORT* res) override { return One(Run("IStopConfRec", ""), res); }
    int ISendDTMF(USHORT callid, const char* dtmf, USHORT* res) override
    {
        return One(Run("ISendDTMF", std::to_string(callid) + "," + Text(dtmf)), res);
    }
    int IPlayRec(const char* filename, USHORT* res) override { return One(Run("IPlayRec", Text(filename)), res); }
    int IRecordOralMsg(const char* title, USHORT* res) override { return One(Run("IRecordOralMsg", Text(title)), res); }
    int ICallInTransferInd(const char* srcphone, const char* destphone, const char* type) override
    {
        // There are no out-values, so only ret of the scripted reply has an effect.
        return Run("ICallInTransferInd", Text(srcphone) + "," + Text(destphone) + "," + Text(type)).ret;
    }
    int ITransferDecideInd(const char* type) override { return Run("ITransferDecideInd", Text(type)).ret; }
    int IAddSeatPhone(const char*, USHORT*, USHORT*) override { return 999; }
    void SetEventSink(IEvCall* sink) override
    {
        std::lock_guard lock(m_lock);
        m_sink = sink;
    }
    int OnReceiveData(const BYTE*, int) override { return 0; }
    int OnAccessState(int, const char*) override { return 0; }

private:
    // Records the call, waits while it is held, then picks the reply: the oldest scripted one,
    // else the default, else a FakeReply with ret 0 and res 1.
    FakeReply Run(const std::string& op, const std::string& args)
    {
        std::unique_lock lock(m_lock);
        // Recorded before the wait below, so that WaitForCalls and Calls already see an operation
        // that is still held.
        m_calls.push_back(op + "(" + args + ")");
        ++m_running;
        // m_lock is given up only inside the wait below, so the count can pass 1 only while an
        // operation is held there. A test of concurrency therefore needs Hold.
        if (m_running > m_maxRunning)
            m_maxRunning = m_running;
        m_changed.notify_all();
        // With Hold(true, "IDialUser"), IHookUser passes and IDialUser waits. Waiting frees
        // m_lock, which lets the test script replies or call Hold(false) meanwhile.
        m_changed.wait(lock, [&] { return !m_held || (!m_heldOp.empty() && m_heldOp != op); });
        FakeReply reply;
        auto script = m_scripts.find(op);
        // Looked up after the wait, so a reply scripted while the operation was held still reaches
        // it. A queue that has run empty stays in the map, hence the second check.
        if (script != m_scripts.end() && !script->second.empty()) {
            reply = script->second.front();
            script->second.erase(script->second.begin());
        } else if (auto d = m_defaults.find(op); d != m_defaults.end()) {
            reply = d->second;
        }
        --m_running;
        return reply;
    }
    // One, Two and Conf share a rule: with a non-zero ret the caller's variables keep the values
    // they had. With ret 0 the pointers are written without a null check, so callers must pass
    // real ones.
    static int One(const FakeReply& r, USHORT* res)
    {
        if (r.ret == 0)
            *res = r.res;
        return r.ret;
    }
    static int Two(const FakeReply& r, USHORT* res, USHORT* state)
    {
        if (r.ret == 0) {
            *res = r.res;
            *state = r.a;
        }
        return r.ret;
    }
    static int Conf(const FakeReply& r, USHORT* res, USHORT* state, LONGLONG* confId)
    {
        if (r.ret == 0) {
            *res = r.res;
            *state = r.a;
            *confId = r.confId;
        }
        return r.ret;
    }

    std::mutex m_lock;
    // Signals both new calls and changes of the hold. Its waiters wait for different things, so it
    // is notified with notify_all.
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    std::map<std::string, std::vector<FakeReply>> m_scripts;
    std::map<std::string, FakeReply> m_defaults;
    IEvCall* m_sink = nullptr;
    int m_initResult = 0;
    bool m_held = false;
    std::string m_heldOp;
    int m_running = 0;
    int m_maxRunning = 0;
    int m_inits = 0;
    int m_releases = 0;
};

FakeCtrl& Ctrl()
{
    // Built on first use and shared by all the exports, so the pointers they hand out refer to the
    // same state.
    static FakeCtrl ctrl;
    return ctrl;
}

} // namespace

extern "C" VL_EXPORT int IDllInit()
{
    return Ctrl().Init();
}

extern "C" VL_EXPORT int IGetCallCtrlObj(ICallCtrl** ppCtrl)
{
    // A null pointer is tolerated and still answered with 0. The caller gets a pointer to the
    // static object and must not delete it.
    if (ppCtrl)
        *ppCtrl = &Ctrl();
    return 0;
}

extern "C" VL_EXPORT int IDllRelease()
{
    // Only counts the release; the object and its recorded calls stay readable for the test.
    Ctrl().Release();
    return 0;
}

extern "C" VL_EXPORT qpktest::FakeCallCtrlControl* FakeCallCtrl()
{
    return &Ctrl();
}
