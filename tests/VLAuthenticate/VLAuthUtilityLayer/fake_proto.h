// A scripted stand-in for the authentication protocol object, registered in place of the
// real class for the test process. Every method call is recorded; a responder scripted for
// the method answers it by firing the protocol's events, from a second thread (as the real
// object answers on its link threads) or, when asked, on the caller's thread inside the call.
#pragma once

#include "VLAuthProto_i.h"

#include "com/atl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vlautest {

// Records what the layer asks of the protocol object and plays back scripted answers. FakeProto
// turns each interface call into a ProtoCall and passes it to ProtoScript::Record, which stores
// it, settles the return value and picks the responder. The responder then runs inside the call or
// as a job on the script's worker thread, and answers through Fire or FireState, which reach the
// layer over the connection point. The script's state is shared between the test, the layer and
// the worker, and is guarded by one lock that is never held while a responder runs. FakeProtoClass
// has to be registered before the layer creates its protocol object.
struct ProtoCall {
    ProtoCall() = default;
    // The brace lists in FakeProto depend on this order: method, cookie, org, id, n, then the
    // texts. org and id have the same type, so swapping them compiles without complaint.
    ProtoCall(std::string m, ULONG c = 0, LONGLONG o = 0, LONGLONG i = 0, SHORT s = 0, std::wstring t1 = {},
        std::wstring t2 = {})
        : method(std::move(m)), cookie(c), org(o), id(i), n(s), text1(std::move(t1)), text2(std::move(t2))
    {
    }

    std::string method;
    ULONG cookie = 0;
    LONGLONG org = 0;  // the organisation argument (the notice type of the IMessage acknowledgements)
    LONGLONG id = 0;   // another 64-bit argument (key, message or server id)
    SHORT n = 0;       // a 16-bit argument (type, result)
    std::wstring text1;
    std::wstring text2;
    // A shallow copy: its text pointers still belong to the caller and may be gone when a queued
    // responder runs. Read the number from text1, which is a copy of its own.
    tagVLAPPhoneNode phone {}; // a phone record argument (its texts not kept)
    tagVLAPOutPhone outPhone {};
    tagVLAPLADetail detail {}; // (its texts and arrays not kept)
};

// Declared ahead because Responder and ProtoScript name the class before it is defined.
class FakeProto;
using Responder = std::function<void(FakeProto&, const ProtoCall&)>;

// What the fake answers, what it was asked, and the thread it answers on. One per process.
class ProtoScript {
public:
    static ProtoScript& Get()
    {
        static ProtoScript script;
        return script;
    }

    // Forgets calls, responders and refusals once every queued answer has been delivered.
    void Reset()
    {
        // Done before taking the lock, since WaitIdle takes the same non-recursive lock and the
        // queued jobs may need it to finish. Calling Reset from a job would wait for that very job
        // and never return. m_current is kept, as the layer may still hold its object.
        WaitIdle();
        std::lock_guard lock(m_lock);
        m_calls.clear();
        m_responders.clear();
        m_refused.clear();
        m_inline = false;
    }

    // Replaces any earlier responder for the method. An answer already queued has its own copy and
    // is not affected.
    void On(const std::string& method, Responder r)
    {
        std::lock_guard lock(m_lock);
        m_responders[method] = std::move(r);
    }
    // The call is still recorded and returns S_OK unless refused, but no answer follows, as when a
    // server stays quiet.
    void Silence(const std::string& method)
    {
        std::lock_guard lock(m_lock);
        m_responders.erase(method);
    }
    // The method returns S_FALSE (nothing sent).
    void Refuse(const std::string& method, bool on = true)
    {
        // A refused call is still recorded, but its responder is skipped even if one is scripted.
        std::lock_guard lock(m_lock);
        if (on)
            m_refused.insert(method);
        else
            m_refused.erase(method);
    }
    // Responders run on the caller's thread, inside the call.
    void SetInline(bool on)
    {
        std::lock_guard lock(m_lock);
        m_inline = on;
    }

    // Returns copies, so the test can look through them while other threads go on recording. An
    // empty name selects every method.
    std::vector<ProtoCall> Calls(const std::string& method = "") const
    {
        std::lock_guard lock(m_lock);
        std::vector<ProtoCall> out;
        for (const auto& c : m_calls)
            if (method.empty() || c.method == method)
                out.push_back(c);
        return out;
    }
    std::vector<std::string> Methods() const
    {
        std::lock_guard lock(m_lock);
        std::vector<std::string> out;
        for (const auto& c : m_calls)
            out.push_back(c.method);
        return out;
    }
    size_t Count(const std::string& method) const { return Calls(method).size(); }
    // Counts all calls since the last Reset, not just new ones: with two Login calls recorded,
    // waiting for 2 returns true at once. False means the time ran out. A recorded call may not
    // have been answered yet; use WaitIdle for that.
    bool WaitCalls(const std::string& method, size_t count, int timeoutMs = 5000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            size_t n = 0;
            for (const auto& c : m_calls)
                n += c.method == method;
            return n >= count;
        });
    }

    // Runs `job` on the answering thread, after the jobs already queued.
    void Post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_lock);
            m_jobs.push_back(std::move(job));
            // Raised under the same lock as the push, so WaitIdle cannot find a queued job that is
            // not counted.
            ++m_pending;
        }
        m_changed.notify_all();
    }
    // Waits for queued jobs and for the one running, without a time limit. It must not be called
    // from a job, which would be waiting for itself. Inline responders are not counted.
    void WaitIdle()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_pending == 0; });
    }

    // The protocol object the layer holds (null while it holds none).
    FakeProto* Current()
    {
        // The pointer carries no reference, so it is good only while something else, normally the
        // layer, keeps the object alive.
        std::lock_guard lock(m_lock);
        return m_current;
    }
    // An object going away clears the entry only if it is still the current one. If B is created
    // before A is released, A's end must not wipe out B.
    void SetCurrent(FakeProto* p, bool on)
    {
        std::lock_guard lock(m_lock);
        if (on)
            m_current = p;
        else if (m_current == p)
            m_current = nullptr;
    }

    // Records a call and starts its answer; the method's result.
    HRESULT Record(FakeProto& proto, ProtoCall call);

private:
    ProtoScript()
        : m_worker([this] { Run(); })
    {
    }
    ~ProtoScript()
    {
        {
            std::lock_guard lock(m_lock);
            // Set under the lock so that the worker cannot miss it between testing its condition
            // and going to sleep.
            m_stop = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
    void Run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            // Tested instead of m_stop, so jobs queued before the stop still run before the thread
            // ends.
            if (m_jobs.empty())
                return;
            {
                // The job is moved out and the lock dropped before it runs, because a responder
                // may use the script itself or make the layer call the fake again, and both take
                // this lock.
                auto job = std::move(m_jobs.front());
                m_jobs.pop_front();
                lock.unlock();
                job();
                // The job goes before the lock is taken again: it may hold the last
                // reference to a protocol object, whose end takes the lock.
            }
            lock.lock();
            // Lowered only after the job has run and been destroyed, so once WaitIdle returns the
            // references held by finished jobs are gone too.
            --m_pending;
            m_changed.notify_all();
        }
    }

    mutable std::mutex m_lock;
    // Shared by the worker, WaitCalls and WaitIdle, which wait for different things. Hence
    // notify_all: waking a single thread could pick one whose condition is still false.
    std::condition_variable m_changed;
    std::vector<ProtoCall> m_calls;
    std::map<std::string, Responder> m_responders;
    std::set<std::string> m_refused;
    bool m_inline = false;
    FakeProto* m_current = nullptr;
    std::deque<std::function<void()>> m_jobs;
    // Jobs queued plus the one running, so it can be 1 while m_jobs is empty.
    int m_pending = 0;
    bool m_stop = false;
    // Must stay the last member: the thread starts in Run at once and uses the lock, the queue and
    // the flags, which have to be constructed by then.
    std::thread m_worker;
};

// Uses the multi-threaded reference count because the layer's threads and the answering thread
// both take and drop references.
class FakeProto : public CComObjectRootEx<CComMultiThreadModel>,
                  public IDispatchImpl<IVLAuthProtocol>,
                  public IConnectionPointContainerImpl<FakeProto> {
public:
    BEGIN_COM_MAP(FakeProto)
        COM_INTERFACE_ENTRY(IVLAuthProtocol)
        COM_INTERFACE_ENTRY2(IDispatch, IVLAuthProtocol)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(FakeProto)
        CONNECTION_POINT_ENTRY(m_cp)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct()
    {
        ProtoScript::Get().SetCurrent(this, true);
        return S_OK;
    }
    void FinalRelease() { ProtoScript::Get().SetCurrent(this, false); }

    static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv)
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        CComObject<FakeProto>* p = nullptr;
        HRESULT hr = CComObject<FakeProto>::CreateInstance(&p);
        if (FAILED(hr))
            return hr;
        // Holds the new object during QueryInterface. The count goes from 0 to 1, to 2 on success,
        // and back to 1 for the caller; if the interface is not supported, the Release destroys
        // the object.
        p->AddRef();
        hr = p->QueryInterface(iid, ppv);
        p->Release();
        return hr;
    }

    // Fires one answer or push event with `record` to the layer.
    template <class R>
    void Fire(HRESULT (_IVLAuthProtocolEvents::*event)(VARIANT, ULONG), const R& record, ULONG cookie = 0)
    {
        // The variant points at the record and does not copy it, so the record and its texts must
        // live until Fire returns. An answer should pass back the cookie of its call, while a push
        // can leave it at 0.
        VARIANT v = vl::com::ByRefVariant(&record);
        m_cp.Fire([&](_IVLAuthProtocolEvents* sink) { (sink->*event)(v, cookie); });
    }
    void FireState(tagEMAuthState state)
    {
        m_cp.Fire([&](_IVLAuthProtocolEvents* sink) { sink->OnProtoStateChangeNotify(state); });
    }
    size_t Sinks() const { return m_cp.SinkCount(); }

    // IVLAuthProtocol
    HRESULT SetLogDirectPath(BSTR s) override { return Rec({"SetLogDirectPath", 0, 0, 0, 0, Str(s)}); }
    HRESULT IsModuleRuning() override { return Rec({"IsModuleRuning"}); }
    HRESULT StartProto(VL_AUTHSERVER_INFO_ARRAY* a) override
    {
        ProtoCall c {"StartProto"};
        // Only the first server is kept: the count goes to n, its address to text1 and its port to
        // id. A null or empty list is recorded with these left at zero and empty.
        if (a && a->nServerCount > 0 && a->pAuthServers) {
            c.n = SHORT(a->nServerCount);
            c.text1 = std::wstring(a->pAuthServers[0].ServerIP, a->pAuthServers[0].ServerIP + strlen(a->pAuthServers[0].ServerIP));
            c.id = a->pAuthServers[0].Port;
        }
        return Rec(std::move(c));
    }
    HRESULT StopProto() override { return Rec({"StopProto"}); }
    HRESULT ReleaseProto() override { return Rec({"ReleaseProto"}); }
    // Login takes no cookie, so the recorded one stays 0 and a responder has none to hand back.
    HRESULT Login(BSTR a, BSTR p) override { return Rec({"Login", 0, 0, 0, 0, Str(a), Str(p)}); }
    HRESULT Logout(ULONG c) override { return Rec({"Logout", c}); }
    HRESULT DisConnectServer() override { return Rec({"DisConnectServer"}); }
    HRESULT LinkPacket() override { return Rec({"LinkPacket"}); }
    HRESULT GetOrgList(ULONG c) override { return Rec({"GetOrgList", c}); }
    HRESULT GetOrgState(LONGLONG o, ULONG c) override { return Rec({"GetOrgState", c, o}); }
    HRESULT GetUserDetail(LONGLONG o, ULONG c) override { return Rec({"GetUserDetail", c, o}); }
    HRESULT UpdateUserDetail(tagVLAPLADetail* d, ULONG c) override
    {
        ProtoCall call {"UpdateUserDetail", c};
        if (d) {
            call.detail = *d;
            call.org = d->llOrgId;
            call.text1 = Str(d->pstrName);
        }
        return Rec(std::move(call));
    }
    HRESULT GetSeatPhoneList(LONGLONG o, ULONG c) override { return Rec({"GetSeatPhoneList", c, o}); }
    HRESULT SwitchSeatPhone(tagVLAPPhoneNode* p, ULONG c) override { return RecPhone("SwitchSeatPhone", p, c); }
    HRESULT AddSeatPhone(tagVLAPPhoneNode* p, ULONG c) override { return RecPhone("AddSeatPhone", p, c); }
    HRESULT ModifySeatPhone(tagVLAPPhoneNode* p, ULONG c) override { return RecPhone("ModifySeatPhone", p, c); }
    HRESULT DelSeatPhone(tagVLAPPhoneNode* p, ULONG c) override { return RecPhone("DelSeatPhone", p, c); }
    HRESULT GetOutPhoneList(LONGLONG o, ULONG c) override { return Rec({"GetOutPhoneList", c, o}); }
    // The organisation comes from the argument here, not from the phone record as in RecPhone.
    HRESULT SwitchOutPhone(LONGLONG o, tagVLAPOutPhone* p, ULONG c) override
    {
        ProtoCall call {"SwitchOutPhone", c, o};
        if (p) {
            call.outPhone = *p;
            call.text1 = Str(p->pstrPhoneNumber);
        }
        return Rec(std::move(call));
    }
    HRESULT SetHideOutPhone(LONGLONG o, ULONG c) override { return Rec({"SetHideOutPhone", c, o}); }
    HRESULT PullPhoneOPPermission(LONGLONG o, ULONG c) override { return Rec({"PullPhoneOPPermission", c, o}); }
    HRESULT ClientInitReady(ULONG c) override { return Rec({"ClientInitReady", c}); }
    HRESULT SendSM(tagVLAPSendSMRequest* r, ULONG c) override { return RecSM("SendSM", r, c); }
    HRESULT SMStateRecvNotify(SHORT n, BSTR s, LONGLONG id, ULONG c) override
    {
        return Rec({"SMStateRecvNotify", c, 0, id, n, Str(s)});
    }
    HRESULT SMReplyRecvNotify(SHORT n, LONGLONG id, ULONG c) override { return Rec({"SMReplyRecvNotify", c, 0, id, n}); }
    HRESULT GetXRCAccountAndPsw(LONGLONG o, ULONG c) override { return Rec({"GetXRCAccountAndPsw", c, o}); }
    HRESULT PullXrcDistributeAccountAndPsw(LONGLONG o, ULONG c) override
    {
        return Rec({"PullXrcDistributeAccountAndPsw", c, o});
    }
    HRESULT PullXrcDistributeServer(LONGLONG o, ULONG c) override { return Rec({"PullXrcDistributeServer", c, o}); }
    HRESULT ModifyPassword(BSTR a, BSTR b, ULONG c) override { return Rec({"ModifyPassword", c, 0, 0, 0, Str(a), Str(b)}); }
    HRESULT PullSMMaxLength(ULONG c) override { return Rec({"PullSMMaxLength", c}); }
    HRESULT PullMobilePhoneDetail(BSTR s, ULONG c) override { return Rec({"PullMobilePhoneDetail", c, 0, 0, 0, Str(s)}); }
    HRESULT GetOrgBalance(LONGLONG o, ULONG c) override { return Rec({"GetOrgBalance", c, o}); }
    HRESULT GetConsumelimit(LONGLONG o, SHORT n, ULONG c) override { return Rec({"GetConsumelimit", c, o, 0, n}); }
    HRESULT PullBalancETC(tagVLAPBalanceEtcRequest* r, ULONG c) override
    {
        // A null request is still recorded, with zeros and empty texts, so the test sees the call
        // either way.
        return Rec({"PullBalancETC", c, r ? r->llOrgId : 0, 0, SHORT(r ? r->uServiceType : 0),
            Str(r ? r->pstrCallPhoneNo : nullptr), Str(r ? r->pstrCalledPhoneNo : nullptr)});
    }
    HRESULT PullMaxCallDur(tagVLAPMaxCallDurRequest* r, ULONG c) override
    {
        return Rec({"PullMaxCallDur", c, r ? r->llOrgId : 0, r ? r->llUserId : 0, 0,
            Str(r ? r->pstrCallPhoneNo : nullptr), Str(r ? r->pstrCalledPhoneNo : nullptr)});
    }
    HRESULT CompleteIVRInfo(BSTR a, BSTR b, ULONG c) override { return Rec({"CompleteIVRInfo", c, 0, 0, 0, Str(a), Str(b)}); }
    HRESULT IMessageRecvNotify(SHORT t, SHORT n, LONGLONG id, ULONG c) override
    {
        // The notice type travels in org, because n is already taken by the result.
        return Rec({"IMessageRecvNotify", c, t, id, n});
    }
    HRESULT IMessagePhoneChangeRecvNotify(SHORT t, SHORT n, LONGLONG id, ULONG c) override
    {
        return Rec({"IMessagePhoneChangeRecvNotify", c, t, id, n});
    }
    HRESULT IMessageIVRSwitchSeatPhoneRecvNotify(SHORT n, ULONG c) override
    {
        return Rec({"IMessageIVRSwitchSeatPhoneRecvNotify", c, 0, 0, n});
    }
    HRESULT IMessageModifyOrgMemberRecvNotify(SHORT t, SHORT n, LONGLONG id, ULONG c) override
    {
        return Rec({"IMessageModifyOrgMemberRecvNotify", c, t, id, n});
    }
    HRESULT GetAreaCode(ULONG c) override { return Rec({"GetAreaCode", c}); }
    HRESULT UpdateAreaCode(BSTR s, ULONG c) override { return Rec({"UpdateAreaCode", c, 0, 0, 0, Str(s)}); }
    HRESULT GetCurrentOrg(ULONG c) override { return Rec({"GetCurrentOrg", c}); }
    HRESULT UpdateCurrentOrg(LONGLONG o, ULONG c) override { return Rec({"UpdateCurrentOrg", c, o}); }
    HRESULT UpdateUPSMRecvMobile(LONGLONG o, LONGLONG k, ULONG c) override { return Rec({"UpdateUPSMRecvMobile", c, o, k}); }
    HRESULT UpdateUPSMRecvStrategy(LONGLONG o, SHORT n, ULONG c) override
    {
        return Rec({"UpdateUPSMRecvStrategy", c, o, 0, n});
    }
    HRESULT GetUpdatePermission(BSTR v, BSTR t, BYTE m, UINT*, ULONG c) override
    {
        // The byte argument is kept in id. The UINT pointer is neither recorded nor written
        // through, so the caller's variable keeps its earlier value.
        return Rec({"GetUpdatePermission", c, 0, m, 0, Str(v), Str(t)});
    }
    HRESULT SendGroupSM(tagVLAPSendSMRequest* r, ULONG c) override { return RecSM("SendGroupSM", r, c); }
    HRESULT SMTmpStateRecvNotify(SHORT n, BSTR s, LONGLONG id, ULONG c) override
    {
        return Rec({"SMTmpStateRecvNotify", c, 0, id, n, Str(s)});
    }
    HRESULT InternetMSReplyRecvNotify(SHORT n, BSTR s, LONGLONG id, ULONG c) override
    {
        return Rec({"InternetMSReplyRecvNotify", c, 0, id, n, Str(s)});
    }
    HRESULT QDNewTaskResponese(SHORT n, ULONG c) override { return Rec({"QDNewTaskResponese", c, 0, 0, n}); }

private:
    // Null becomes an empty text, so a recorded call does not tell the two apart.
    static std::wstring Str(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }
    HRESULT Rec(ProtoCall c) { return ProtoScript::Get().Record(*this, std::move(c)); }
    HRESULT RecPhone(const char* m, tagVLAPPhoneNode* p, ULONG c)
    {
        ProtoCall call {m, c};
        if (p) {
            call.phone = *p;
            call.org = p->llOrgId;
            call.id = p->llMainKeyId;
            call.text1 = Str(p->pstrPhoneNumber);
        }
        return Rec(std::move(call));
    }
    HRESULT RecSM(const char* m, tagVLAPSendSMRequest* r, ULONG c)
    {
        ProtoCall call {m, c};
        if (r) {
            call.org = r->llOrgId;
            // For short messages id is the receiving user, and text2 is the receiving mobile
            // number.
            call.id = r->lToUserId;
            call.text1 = Str(r->pstrMsgContent);
            call.text2 = Str(r->pstrReceiveMoblieNo);
        }
        return Rec(std::move(call));
    }

    CConnectionPoint<_IVLAuthProtocolEvents> m_cp {this};
};

// Defined after FakeProto because the cast below needs the complete class. Everything that depends
// on the script is decided in one locked step, so a change made by another thread meanwhile
// applies from the next call on.
inline HRESULT ProtoScript::Record(FakeProto& proto, ProtoCall call)
{
    Responder responder;
    bool inlineAnswer;
    HRESULT hr = S_OK;
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(call);
        if (m_refused.count(call.method))
            hr = S_FALSE;
        auto it = m_responders.find(call.method);
        if (hr == S_OK && it != m_responders.end())
            responder = it->second;
        inlineAnswer = m_inline;
    }
    // Sent before the answer starts, so WaitCalls can see the call even while an inline responder
    // is still running.
    m_changed.notify_all();
    if (!responder)
        return hr;
    if (inlineAnswer) {
        // The answer reaches the layer before the method has returned, so the layer must cope with
        // an answer that arrives during its own send.
        responder(proto, call);
    } else {
        // Keeps the object alive until the queued answer has been fired, even if the layer lets go
        // of it in the meantime. The job's end may then be what destroys it.
        CComPtr<IVLAuthProtocol> keep(&proto);
        Post([responder, keep, call] { responder(*static_cast<FakeProto*>(keep.p), call); });
    }
    return hr;
}

// Puts the fake in place of the protocol class for the life of the object.
class FakeProtoClass {
public:
    FakeProtoClass() { Register(); }
    ~FakeProtoClass() { Revoke(); }
    // A copy would hold the same cookie and revoke the registration a second time.
    FakeProtoClass(const FakeProtoClass&) = delete;
    FakeProtoClass& operator=(const FakeProtoClass&) = delete;

    void Register()
    {
        // A non-zero cookie means the class is registered, so a repeated call does nothing.
        if (m_cookie)
            return;
        auto* factory = new vl::atl::ClassFactory(&FakeProto::Create);
        factory->AddRef();
        CoRegisterClassObject(CLSID_VLAuthProtocol, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
        // Drops only the local reference; COM holds its own for as long as the class stays
        // registered.
        factory->Release();
    }
    void Revoke()
    {
        if (m_cookie)
            CoRevokeClassObject(m_cookie);
        // Clearing the cookie lets Register put the fake back later and makes the destructor's
        // Revoke harmless after an explicit one.
        m_cookie = 0;
    }

private:
    DWORD m_cookie = 0;
};

} // namespace vlautest
