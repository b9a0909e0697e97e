// A stand-in for the access client's VelmorCom channel: records what the protocol sends by
// kind, answers GetComState with a settable link state, and lets a test fire link states and
// received data at the protocol's sink. Registered for CLSID_VelmorCom in this process.
#pragma once

#include "gatelink_i.h"

#include "com/atl.h"

#include <mutex>
#include <string>
#include <vector>

namespace authtest {

struct SentPacket {
    std::string method; // "login", "logout", "request", "ack", "upgrade"
    std::vector<uint8_t> bytes;
    // The command is bytes 4 to 7, high byte first: 00 01 02 03 gives 0x00010203. A packet under 8
    // bytes reads as 0. The first byte is widened before its shift by 24, which could otherwise
    // reach the sign bit of an int.
    uint32_t command() const { return bytes.size() >= 8 ? (uint32_t(bytes[4]) << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7]) : 0; }
    // The serial is bytes 8 to 11 in the same order, so it needs 12 bytes; an 8-byte packet has a
    // command but serial 0.
    uint32_t serial() const { return bytes.size() >= 12 ? (uint32_t(bytes[8]) << 24 | bytes[9] << 16 | bytes[10] << 8 | bytes[11]) : 0; }
};

// The sends go through Record into m_sent under m_lock, while State and Data fire at the sinks
// without that lock, so a sink may send from inside its event.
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
        // Counts creations and is not lowered on release, so a test can tell a re-created channel
        // from one that was kept.
        ++s_created;
        s_live = this;
        return S_OK;
    }
    void FinalRelease()
    {
        // Only the instance that is still the latest clears the pointer; releasing an older one
        // leaves the newer one reachable.
        if (s_live == this)
            s_live = nullptr;
    }

    HRESULT SendLogInCommand(char* b, INT n, ULONG* r) override { return Record("login", b, n, r); }
    HRESULT SendLogOutCommand(char* b, INT n, ULONG* r) override { return Record("logout", b, n, r); }
    HRESULT SendReqCommand(char* b, INT n, ULONG* r) override { return Record("request", b, n, r); }
    HRESULT SendAckCommand(char* b, INT n, ULONG* r) override { return Record("ack", b, n, r); }
    HRESULT SendUpgradeCheckCommand(char* b, INT n, VARIANT_BOOL block, ULONG* r) override
    {
        // Both forms return at once; the blocking flag only changes the recorded kind.
        return Record(block ? "upgrade-blocking" : "upgrade", b, n, r);
    }
    // The two compression arguments are dropped, so a test sees only the kind and the bytes.
    HRESULT SendReqCompressCommand(char* b, INT n, INT, INT, ULONG* r) override { return Record("compressed", b, n, r); }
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
        // Copies the entries and replaces the earlier list, so the caller's array need not outlive
        // the call.
        m_servers.assign(servers->pDMUServers, servers->pDMUServers + servers->nServerCount);
        return S_OK;
    }
    HRESULT LocateAccessServer() override
    {
        // Only counted: no state event follows by itself, so the test fires the outcome with
        // State.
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
        // Stored before the event fires, so a sink that calls GetComState from its notification
        // reads the new state.
        m_state = SHORT(state);
        VARIANT v = vl::com::ByRefVariant(text);
        m_cpEvents.Fire([&](_IVelmorComEvents* s) { s->OnStateChangeNotify(state, v, 0); });
    }
    void Data(const std::vector<uint8_t>& bytes) { Data(bytes.data(), bytes.size()); }
    void Data(const uint8_t* bytes, size_t n)
    {
        // The sink gets a reference to the caller's bytes, which must stay valid until Fire
        // returns.
        VARIANT v = vl::com::ByRefVariant(bytes);
        m_cpEvents.Fire([&](_IVelmorComEvents* s) { s->OnReceiveData(v, LONG(n)); });
    }

    std::vector<SentPacket> Sent()
    {
        // Returns a copy and keeps the record, so repeated calls see the earlier packets again;
        // TakeSent empties it.
        std::lock_guard lock(m_lock);
        return m_sent;
    }
    std::vector<SentPacket> TakeSent()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_sent, {});
    }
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

    CConnectionPoint<_IVelmorComEvents> m_cpEvents {this};
    std::atomic<SHORT> m_state {0};
    std::atomic<int> m_locates {0};
    std::atomic<int> m_disconnects {0};

    // Holds no reference: it is null before the first creation and again once the latest instance
    // is finally released.
    static inline CFakeVelmorCom* s_live = nullptr;
    static inline std::atomic<int> s_created {0};

private:
    HRESULT Record(const char* method, char* b, INT n, ULONG* r)
    {
        std::lock_guard lock(m_lock);
        // The bytes are copied because the sender may reuse its buffer after the call.
        m_sent.push_back({method, std::vector<uint8_t>(b, b + n)});
        if (r)
            *r = ULONG(n);
        return S_OK;
    }

    std::mutex m_lock;
    std::vector<SentPacket> m_sent;
    std::vector<VL_DMU_INFO> m_servers;
    std::string m_logPath;
};

// Puts the fake in place of the access client for the life of the object.
class FakeChannelRegistration {
public:
    FakeChannelRegistration()
    {
        // The calling thread needs COM initialised before this runs. The local reference spans the
        // registration, after which the class table holds the factory.
        auto* factory = new vl::atl::ClassFactory(&CFakeVelmorCom::CreateInstance);
        factory->AddRef();
        CoRegisterClassObject(CLSID_VelmorCom, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
        factory->Release();
    }
    // Stops new creations through this registration; channels already handed out live on until
    // they are released.
    ~FakeChannelRegistration() { CoRevokeClassObject(m_cookie); }

private:
    DWORD m_cookie = 0;
};

} // namespace authtest
