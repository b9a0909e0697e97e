// The access client's channels, faked for this process. Both faces record every packet the
// protocol hands them in one kind of record and let a test deliver what the link's receive
// thread would: the contact face (CLSID_R5ABCom) keeps its state for the whole process, as a
// library reaching it again after a restart expects; the authentication face (CLSID_VelmorCom)
// keeps it per object and answers GetComState with the link state a test last fired.
#pragma once

#include "common/class_registration.h"
#include "gatelink_i.h"

#include "com/atl.h"
#include "com/variant.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vltest {

struct SentPacket {
    // contact: "Pri", "PriCompress", "Org", "OrgCompress"; authentication: "login", "logout",
    // "request", "ack", "upgrade", "upgrade-blocking", "compressed"
    std::string method;
    std::vector<uint8_t> bytes;
    std::string orgId;
    int requestFlag = 0;
    int answerFlag = 0;
    // The big-endian command and serial of the 12-byte header, 0 when the packet is shorter.
    uint32_t command() const { return Word(4); }
    uint32_t serial() const { return Word(8); }

    static SentPacket Of(const char* method, const char* buf, INT length, const char* orgId = nullptr, int req = 0,
        int ack = 0)
    {
        const auto* first = reinterpret_cast<const uint8_t*>(buf);
        return {method, std::vector<uint8_t>(first, first + length), orgId ? orgId : "", req, ack};
    }

private:
    uint32_t Word(size_t at) const
    {
        if (bytes.size() < at + 4)
            return 0;
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    }
};

// What a channel was handed, in order. While a failure is set the sends answer it and record
// nothing, as a link that went down does.
class SentPackets {
public:
    HRESULT Record(SentPacket packet, ULONG* result, ULONG answer)
    {
        std::lock_guard lock(m_mutex);
        if (FAILED(m_failure))
            return m_failure;
        m_sent.push_back(std::move(packet));
        if (result)
            *result = answer;
        return S_OK;
    }
    void Fail(HRESULT hr)
    {
        std::lock_guard lock(m_mutex);
        m_failure = hr;
    }
    std::vector<SentPacket> Sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::vector<SentPacket> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_sent, {});
    }

private:
    std::mutex m_mutex;
    HRESULT m_failure = S_OK;
    std::vector<SentPacket> m_sent;
};

// ---- contact face -----------------------------------------------------------------------

class FakeR5ABCom : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<FakeR5ABCom, &CLSID_R5ABCom>,
                    public IDispatchImpl<IR5ABCom>,
                    public IConnectionPointContainerImpl<FakeR5ABCom> {
public:
    BEGIN_COM_MAP(FakeR5ABCom)
        COM_INTERFACE_ENTRY(IR5ABCom)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeR5ABCom)
        CONNECTION_POINT_ENTRY(m_events)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct()
    {
        std::lock_guard lock(State().mutex);
        State().live = this;
        return S_OK;
    }
    void FinalRelease()
    {
        std::lock_guard lock(State().mutex);
        if (State().live == this)
            State().live = nullptr;
    }

    HRESULT SendOrgCommand(char* buf, INT length, char* orgId, ULONG* result) override
    {
        return Keep(SentPacket::Of("Org", buf, length, orgId), result);
    }
    HRESULT SendPriCommand(char* buf, INT length, ULONG* result) override
    {
        return Keep(SentPacket::Of("Pri", buf, length), result);
    }
    HRESULT GetComState(SHORT* state) override
    {
        if (state)
            *state = 9;
        return S_OK;
    }
    HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO*) override { return E_NOTIMPL; }
    HRESULT SendOrgCompressCommand(char* buf, INT length, char* orgId, INT req, INT ack, ULONG* result) override
    {
        return Keep(SentPacket::Of("OrgCompress", buf, length, orgId, req, ack), result);
    }
    HRESULT SendPriCompressCommand(char* buf, INT length, INT req, INT ack, ULONG* result) override
    {
        return Keep(SentPacket::Of("PriCompress", buf, length, nullptr, req, ack), result);
    }

    // Registers the class for the process once (revoked at exit).
    static void Install() { static ClassRegistration registration(CLSID_R5ABCom, &Create); }

    // Creation fails while this is set (a process without the access link).
    static void RefuseCreation(bool refuse)
    {
        std::lock_guard lock(State().mutex);
        State().refuse = refuse;
    }
    // What the sends return from now on.
    static void SendResult(HRESULT hr) { State().sent.Fail(hr); }
    static std::vector<SentPacket> TakeSent() { return State().sent.Take(); }
    // Fires OnReceiveData on every connected sink with a 0x4000 VARIANT over the bytes.
    static void Deliver(const std::vector<uint8_t>& packet, int length = -1, VARTYPE vt = VT_BYREF)
    {
        FakeR5ABCom* live;
        {
            std::lock_guard lock(State().mutex);
            live = State().live;
        }
        if (!live)
            return;
        VARIANT buffer;
        buffer.vt = vt;
        buffer.byref = const_cast<uint8_t*>(packet.data());
        live->m_events.Fire([&](_IR5ABComEvents* sink) {
            sink->OnReceiveData(buffer, length < 0 ? INT(packet.size()) : length);
        });
    }
    static size_t SinkCount()
    {
        std::lock_guard lock(State().mutex);
        return State().live ? State().live->m_events.SinkCount() : 0;
    }

private:
    struct Shared {
        std::mutex mutex;
        FakeR5ABCom* live = nullptr;
        bool refuse = false;
        SentPackets sent;
    };
    static Shared& State()
    {
        static Shared shared;
        return shared;
    }
    static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv)
    {
        {
            std::lock_guard lock(State().mutex);
            if (State().refuse)
                return REGDB_E_CLASSNOTREG;
        }
        return CreateInstance(outer, iid, ppv);
    }
    // The access client answers with what it put on the wire: the packet and its own header.
    static HRESULT Keep(SentPacket packet, ULONG* result)
    {
        const ULONG wire = ULONG(packet.bytes.size() + 20);
        return State().sent.Record(std::move(packet), result, wire);
    }

    CConnectionPoint<_IR5ABComEvents> m_events {this};
};

// ---- authentication face ----------------------------------------------------------------

class CFakeVelmorCom : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CFakeVelmorCom, &CLSID_VelmorCom>,
                       public IDispatchImpl<IVelmorCom>,
                       public IConnectionPointContainerImpl<CFakeVelmorCom> {
public:
    BEGIN_COM_MAP(CFakeVelmorCom)
    COM_INTERFACE_ENTRY(IVelmorCom)
    COM_INTERFACE_ENTRY2(IDispatch, IVelmorCom)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CFakeVelmorCom)
    CONNECTION_POINT_ENTRY(m_cpEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct()
    {
        ++s_created;
        s_live = this;
        return S_OK;
    }
    void FinalRelease()
    {
        if (s_live == this)
            s_live = nullptr;
    }

    HRESULT SendLogInCommand(char* b, INT n, ULONG* r) override { return Keep(SentPacket::Of("login", b, n), r); }
    HRESULT SendLogOutCommand(char* b, INT n, ULONG* r) override { return Keep(SentPacket::Of("logout", b, n), r); }
    HRESULT SendReqCommand(char* b, INT n, ULONG* r) override { return Keep(SentPacket::Of("request", b, n), r); }
    HRESULT SendAckCommand(char* b, INT n, ULONG* r) override { return Keep(SentPacket::Of("ack", b, n), r); }
    HRESULT SendUpgradeCheckCommand(char* b, INT n, VARIANT_BOOL block, ULONG* r) override
    {
        return Keep(SentPacket::Of(block ? "upgrade-blocking" : "upgrade", b, n), r);
    }
    HRESULT SendReqCompressCommand(char* b, INT n, INT, INT, ULONG* r) override
    {
        return Keep(SentPacket::Of("compressed", b, n), r);
    }
    HRESULT GetComState(SHORT* pVal) override
    {
        *pVal = m_state;
        return S_OK;
    }
    HRESULT SetLogPath(char* path) override
    {
        std::lock_guard lock(m_lock);
        m_logPath = path ? path : "";
        return S_OK;
    }
    HRESULT SetServer(char*, USHORT) override { return S_OK; }
    HRESULT SetServerArray(VL_DMU_INFO_ARRAY* servers) override
    {
        std::lock_guard lock(m_lock);
        m_servers.assign(servers->pDMUServers, servers->pDMUServers + servers->nServerCount);
        return S_OK;
    }
    HRESULT LocateAccessServer() override
    {
        ++m_locates;
        return S_OK;
    }
    HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO*) override { return S_OK; }
    HRESULT Disconnect() override
    {
        ++m_disconnects;
        return S_OK;
    }

    // Reports a link state as the access client does (GetComState follows it).
    void State(INT state, const char* text = nullptr)
    {
        m_state = SHORT(state);
        VARIANT v = vl::com::ByRefVariant(text);
        m_cpEvents.Fire([&](_IVelmorComEvents* s) { s->OnStateChangeNotify(state, v, 0); });
    }
    void Data(const std::vector<uint8_t>& bytes) { Data(bytes.data(), bytes.size()); }
    void Data(const uint8_t* bytes, size_t n)
    {
        VARIANT v = vl::com::ByRefVariant(bytes);
        m_cpEvents.Fire([&](_IVelmorComEvents* s) { s->OnReceiveData(v, LONG(n)); });
    }

    std::vector<SentPacket> Sent() { return m_sent.Sent(); }
    std::vector<SentPacket> TakeSent() { return m_sent.Take(); }
    std::vector<VL_DMU_INFO> Servers()
    {
        std::lock_guard lock(m_lock);
        return m_servers;
    }
    std::string LogPath()
    {
        std::lock_guard lock(m_lock);
        return m_logPath;
    }

    // Puts the fake in place of the access client for the life of the object.
    struct Registration : ClassRegistration {
        Registration() : ClassRegistration(CLSID_VelmorCom, &CFakeVelmorCom::CreateInstance) {}
    };

    CConnectionPoint<_IVelmorComEvents> m_cpEvents {this};
    std::atomic<SHORT> m_state {0};
    std::atomic<int> m_locates {0};
    std::atomic<int> m_disconnects {0};

    static inline CFakeVelmorCom* s_live = nullptr;
    static inline std::atomic<int> s_created {0};

private:
    HRESULT Keep(SentPacket packet, ULONG* result)
    {
        const ULONG length = ULONG(packet.bytes.size());
        return m_sent.Record(std::move(packet), result, length);
    }

    std::mutex m_lock;
    SentPackets m_sent;
    std::vector<VL_DMU_INFO> m_servers;
    std::string m_logPath;
};

} // namespace vltest
