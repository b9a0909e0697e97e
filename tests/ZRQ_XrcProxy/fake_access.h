// Stand-ins for the access client's AccessCom and XrcProxy objects, registered for this
// process with CoRegisterClassObject: they record what the library sends and let a test
// inject link states and received packets, and a recording IEvCall and ILog.
#pragma once

#include "common/class_registration.h"

#include "CallCtrl.h"
#include "XrcLog.h"

#include "com/atl.h"
#include "gatelink_i.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace xrctest {

using Bytes = std::vector<BYTE>;

// ---- fake XrcProxy ----------------------------------------------------------------------

class FakeXrcProxy : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<FakeXrcProxy, &CLSID_XrcProxy>,
                     public IDispatchImpl<IXrcProxy>,
                     public IConnectionPointContainerImpl<FakeXrcProxy> {
public:
    BEGIN_COM_MAP(FakeXrcProxy)
    COM_INTERFACE_ENTRY(IXrcProxy)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeXrcProxy)
    CONNECTION_POINT_ENTRY(m_events)
    END_CONNECTION_POINT_MAP()
    DECLARE_VL_REGISTRY(L"fake", L"fake.XrcProxy.1", L"fake.XrcProxy", L"Both")

    FakeXrcProxy() { Last() = this; }
    // An older instance may die after a newer one has registered itself, so the pointer is cleared
    // when it still names this object and is otherwise left alone.
    ~FakeXrcProxy()
    {
        if (Last() == this)
            Last() = nullptr;
    }
    // Borrowed pointer to the newest instance; it holds no reference. It turns null when that
    // instance dies, even while an older one is still alive. The reference return lets the
    // constructor and destructor assign it.
    static FakeXrcProxy*& Last()
    {
        static FakeXrcProxy* last = nullptr;
        return last;
    }

    // The order matters: a failing sendHr leaves before anything is recorded or written to
    // *pRetValue; otherwise the packet is stored, the result is set, and onSend runs last, still
    // inside the library's send call.
    HRESULT SendXrcProxyCommand(char* pBuf, LONG length, ULONG* pRetValue) override
    {
        if (sendHr < 0)
            return sendHr;
        {
            std::lock_guard lock(m_mutex);
            // The bytes are copied because the buffer belongs to the caller, who may reuse it
            // after the call.
            sent.emplace_back(reinterpret_cast<BYTE*>(pBuf), reinterpret_cast<BYTE*>(pBuf) + length);
        }
        *pRetValue = sendResult ? *sendResult : ULONG(length);
        // Runs after the lock is released, so the hook may call LastSent, which takes the same
        // non-recursive mutex. An answer injected here reaches the library before its send
        // returns.
        if (onSend)
            onSend(sent.back());
        return S_OK;
    }
    // Fills in the user id alone; the other fields of the structure stay as the caller left them.
    HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO* p) override
    {
        p->userid = userId;
        return S_OK;
    }
    HRESULT SendXrcProxyCommandNoAccessHead(ULONG, char*, LONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT GetComState(USHORT* pVal) override
    {
        *pVal = 9;
        return S_OK;
    }
    HRESULT SetPacketMode(BYTE ntype) override
    {
        packetMode = ntype;
        return S_OK;
    }

    // Fires one received packet, as the receive thread does.
    void Receive(const Bytes& packet)
    {
        // The command is the big-endian pair at offsets 2 and 3, so E0 04 gives 0xE004. A packet
        // shorter than four bytes is still delivered, with command 0, so tests can send truncated
        // ones.
        const ULONG command = packet.size() >= 4 ? ULONG(packet[2] << 8 | packet[3]) : 0;
        // The variant is built from the data pointer alone, so the size has to travel as the third
        // argument.
        m_events.Fire([&](_IXrcProxyEvents* s) {
            s->OnReceiveData(command, vl::com::ByRefVariant(packet.data()), INT(packet.size()));
        });
    }
    size_t SinkCount() const { return m_events.SinkCount(); }
    // Returns a copy taken under the lock, or an empty vector when nothing was recorded; check the
    // size before indexing into it.
    Bytes LastSent()
    {
        std::lock_guard lock(m_mutex);
        return sent.empty() ? Bytes() : sent.back();
    }

    // Recorded packets in sending order, including those refused through sendResult but not those
    // failed through sendHr. Tests read it directly without the lock, so do that when no other
    // thread is sending.
    std::vector<Bytes> sent;
    // What the channel reports for a send that itself succeeds. Unset, it reports the packet
    // length; set, it reports this value, yet the packet is still recorded and onSend still runs.
    std::optional<ULONG> sendResult;
    // A negative value makes the send call itself fail, unlike sendResult, which is delivered with
    // S_OK.
    HRESULT sendHr = S_OK;
    LONGLONG userId = 0;
    // Starts at -1, which no BYTE can hold, so a test can tell "not set yet" from mode 0.
    int packetMode = -1;
    std::function<void(const Bytes&)> onSend;

private:
    std::mutex m_mutex;
    CConnectionPoint<_IXrcProxyEvents> m_events {this};
};

// ---- fake AccessCom ---------------------------------------------------------------------

class FakeAccessCom : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<FakeAccessCom, &CLSID_AccessCom>,
                      public IDispatchImpl<IAccessCom>,
                      public IConnectionPointContainerImpl<FakeAccessCom> {
public:
    BEGIN_COM_MAP(FakeAccessCom)
    COM_INTERFACE_ENTRY(IAccessCom)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(FakeAccessCom)
    CONNECTION_POINT_ENTRY(m_events)
    END_CONNECTION_POINT_MAP()
    DECLARE_VL_REGISTRY(L"fake", L"fake.AccessCom.1", L"fake.AccessCom", L"Both")

    FakeAccessCom() { Last() = this; }
    ~FakeAccessCom()
    {
        if (Last() == this)
            Last() = nullptr;
    }
    // Works like its counterpart in FakeXrcProxy: the newest instance, not owned, null once that
    // one is destroyed.
    static FakeAccessCom*& Last()
    {
        static FakeAccessCom* last = nullptr;
        return last;
    }

    HRESULT SetLogPath(char* p) override
    {
        logPath = p;
        return S_OK;
    }
    HRESULT SetServer(char* addr, USHORT port) override
    {
        server = std::string(addr) + ":" + std::to_string(port);
        return S_OK;
    }
    HRESULT SetServerArray(VL_DMU_INFO_ARRAY*) override { return E_NOTIMPL; }
    // Stores both texts before onLogin runs, so the hook can already inspect them. *plRet is 0
    // regardless of the login's outcome, which a test reports separately through State.
    HRESULT LogIn(char* account, char* password, LONG* plRet) override
    {
        loginAccount = account;
        loginPassword = password;
        *plRet = 0;
        if (onLogin)
            onLogin();
        return S_OK;
    }
    // Keeps the argument of each call, so a test can check the number of logouts and their values
    // together.
    HRESULT LogOut(ULONG reserved) override
    {
        logOuts.push_back(reserved);
        return S_OK;
    }
    HRESULT GetComState(SHORT* pVal) override
    {
        *pVal = 0;
        return S_OK;
    }
    // The hook runs before the return, so a state it reports arrives while the caller is still
    // inside this call, not yet waiting. locateHr is read afterwards, so the hook may still change
    // it.
    HRESULT LocateAccessServer() override
    {
        if (onLocate)
            onLocate();
        return locateHr;
    }
    HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO*) override { return E_NOTIMPL; }
    HRESULT Disconnect() override { return S_OK; }

    // Reports a link state and its text to the connected sinks, with the last event argument fixed
    // at 0. Tests call it from onLocate and onLogin to answer a request, or directly to play an
    // unprompted event.
    void State(int state, const char* text)
    {
        m_events.Fire([&](_IAccessComEvents* s) {
            s->OnStateChangeNotify(state, vl::com::ByRefVariant(text), 0);
        });
    }
    size_t SinkCount() const { return m_events.SinkCount(); }

    std::string logPath, server, loginAccount, loginPassword;
    std::vector<ULONG> logOuts;
    HRESULT locateHr = S_OK;
    std::function<void()> onLocate, onLogin;

private:
    CConnectionPoint<_IAccessComEvents> m_events {this};
};

using vltest::ClassRegistration;

// ---- recording sinks --------------------------------------------------------------------

// Lines the library would write, by level and text; dumps keep their bytes.
class CaptureLog : public xrc::ILog {
public:
    // One log call. The dump is empty for WriteLine and holds the bytes for WriteDump.
    struct Entry {
        std::string level, text;
        Bytes dump;
    };
    bool Open(const char*, const char*) override { return true; }
    bool Close() override { return true; }
    // Drops the first two arguments, so expectations compare level and text alone.
    bool WriteLine(const char*, int, const char* level, const char* text) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({level, text, {}});
        return true;
    }
    bool WriteDump(const char*, int, const char* level, const char* text, const BYTE* buf, size_t len) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({level, text, Bytes(buf, buf + len)});
        return true;
    }
    bool Flush() override { return true; }

    // Returns a snapshot under the lock. Texts, Has and Mentions build on it and must not lock
    // themselves, since the mutex is not recursive.
    std::vector<Entry> Entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (auto& e : Entries())
            out.push_back(e.text);
        return out;
    }
    // Compares whole texts, so an expected line must match to the last character; use Mentions for
    // a fragment.
    bool Has(const std::string& text)
    {
        for (auto& t : Texts())
            if (t == text)
                return true;
        return false;
    }
    // True when any line contains `part`.
    bool Mentions(const std::string& part)
    {
        for (auto& e : Entries()) {
            if (e.text.find(part) != std::string::npos)
                return true;
            // The string is built from the full byte range, zeros included, so the search also
            // reaches text that follows zero-filled packet fields.
            std::string d(e.dump.begin(), e.dump.end());
            if (d.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// Each callback as one text: its name and its arguments, '|'-separated.
class RecordingSink : public IEvCall {
public:
    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall; // may throw

    // Records the call first and runs onCall after releasing the lock. A hook that throws
    // therefore still leaves its call in the list, and the exception passes through the Ev method
    // into the library.
    void Add(std::string call)
    {
        {
            std::lock_guard lock(m_mutex);
            calls.push_back(call);
        }
        if (onCall)
            onCall(call);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_mutex);
        return calls;
    }
    static std::string J() { return ""; }
    // Puts '|' in front of each argument and recurses on the rest: J(0, 5, 3) gives "|0|5|3".
    // Texts are taken as they are and must not be null, a char becomes that character, a bool
    // becomes a word, and other types go through std::to_string, so a USHORT prints as a number.
    template <class T, class... R>
    static std::string J(const T& first, const R&... rest)
    {
        std::string s;
        if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
            s = first;
        else if constexpr (std::is_same_v<T, char>)
            s = std::string(1, first);
        else if constexpr (std::is_same_v<T, bool>)
            s = first ? "true" : "false";
        else
            s = std::to_string(first);
        return "|" + s + J(rest...);
    }

    void EvUserRing(USHORT a, const char* b, USHORT c) override { Add("EvUserRing" + J(a, b, c)); }
    void EvUserAnswer(USHORT a, const char* b, USHORT c) override { Add("EvUserAnswer" + J(a, b, c)); }
    void EvUserHook(USHORT a, const char* b, USHORT c, const char* d, const char* e, const char* f, const char* g,
        const char* h, const char* i, USHORT j, USHORT k, ULONG l) override
    {
        Add("EvUserHook" + J(a, b, c, d, e, f, g, h, i, j, k, l));
    }
    void EvUserIncoming(USHORT a, const char* b, const char* c, const char* d, const char* e, ULONG f,
        USHORT g) override
    {
        Add("EvUserIncoming" + J(a, b, c, d, e, f, g));
    }
    void EvUserStateChange(USHORT a, USHORT b, USHORT c) override { Add("EvUserStateChange" + J(a, b, c)); }
    void EvSeatStateChange(USHORT a, const char* b, LONGLONG c, USHORT d) override
    {
        Add("EvSeatStateChange" + J(a, b, c, d));
    }
    void EvSeatRingBack(const char* a, USHORT b) override { Add("EvSeatRingBack" + J(a, b)); }
    void EvSeatAnswer(const char* a, USHORT b, const char* c) override { Add("EvSeatAnswer" + J(a, b, c)); }
    void EvSeatHook(const char* a, USHORT b, const char* c, USHORT d) override { Add("EvSeatHook" + J(a, b, c, d)); }
    void EvConfClose() override { Add("EvConfClose"); }
    void EvPlayRecFail(const char* a, const char* b) override { Add("EvPlayRecFail" + J(a, b)); }
    void EvOralMsgHook(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f,
        const char* g, const char* h) override
    {
        Add("EvOralMsgHook" + J(a, b, c, d, e, f, g, h));
    }
    void EvOralMsgOutResultInd(const char* a, const char* b, const char* c, const char* d, const char* e,
        const char* f, const char* g, const char* h, const char* i, const char* j, const char* k,
        const char* l) override
    {
        Add("EvOralMsgOutResultInd" + J(a, b, c, d, e, f, g, h, i, j, k, l));
    }
    void EvOralMsgInReturnInd(const char* a, const char* b, const char* c, const char* d, const char* e,
        const char* f, const char* g, const char* h) override
    {
        Add("EvOralMsgInReturnInd" + J(a, b, c, d, e, f, g, h));
    }
    void EvExceedCall(const char* a, USHORT b, const char* c, const char* d, const char* e, const char* f,
        const char* g, const char* h, USHORT i, USHORT j, USHORT k) override
    {
        Add("EvExceedCall" + J(a, b, c, d, e, f, g, h, i, j, k));
    }
    void EvSeatReload(USHORT a, const char* b, const char* c, const char* d, LONGLONG e, USHORT f) override
    {
        Add("EvSeatReload" + J(a, b, c, d, e, f));
    }
    void EvUserReload(USHORT a, USHORT b, const char* c, const char* d, const char* e, LONGLONG f, char g, USHORT h,
        ULONG i) override
    {
        Add("EvUserReload" + J(a, b, c, d, e, f, g, h, i));
    }
    void EvSeatDialing(USHORT a) override { Add("EvSeatDialing" + J(a)); }
    void EvConfRecStop() override { Add("EvConfRecStop"); }
    void EvCallRecStop(USHORT a) override { Add("EvCallRecStop" + J(a)); }
    void EvLoginConflict() override { Add("EvLoginConflict"); }
    void EvIVRStateChange(bool a) override { Add("EvIVRStateChange" + J(a)); }
    void EvNetInterrupt(const char* a) override { Add("EvNetInterrupt" + J(a)); }
    void EvDisconnectAccessServer() override { Add("EvDisconnectAccessServer"); }
    void EvAddSeatPhone(USHORT a, USHORT b) override { Add("EvAddSeatPhone" + J(a, b)); }

private:
    std::mutex m_mutex;
};

// ---- packets written by hand ------------------------------------------------------------

// Big-endian appenders for building received packets and expected requests.
class PacketBuilder {
public:
    // Keeps the low eight bits. U16 relies on that: U16(0x1234) appends 0x12 and then 0x34, and
    // bits above the sixteenth are dropped.
    PacketBuilder& U8(unsigned v)
    {
        b.push_back(BYTE(v));
        return *this;
    }
    PacketBuilder& U16(unsigned v) { return U8(v >> 8).U8(v); }
    PacketBuilder& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    PacketBuilder& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
    // A text in a zero-filled field of `width` bytes.
    PacketBuilder& Text(const std::string& s, size_t width)
    {
        // A text as long as the field or longer fills it without a terminator; expectations about
        // cutting must therefore pass the already shortened text.
        for (size_t i = 0; i < width; ++i)
            b.push_back(i < s.size() ? BYTE(s[i]) : 0);
        return *this;
    }
    // Appends the bytes without padding or conversion, which suits texts given directly in their
    // wire encoding; add Zeros to fill the field.
    PacketBuilder& Raw(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    PacketBuilder& Zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes b;
};

// A received packet: an access header of `headerLength` bytes (20 plain, more with items)
// in front of `payload`, its total length filled in.
inline Bytes Received(unsigned command, const Bytes& payload, unsigned headerLength = 32)
{
    PacketBuilder h;
    // The total covers header and payload: a 32-byte header with three 16-bit fields gives 38.
    h.U8(5).U8(0x10).U16(command).U32(uint32_t(headerLength + payload.size()));
    // This line ends the fixed 20 bytes; the header length lies in the last two, at offsets 18 and
    // 19.
    h.U8(8).U8(0).U16(0xFFFF).U8(2).U8(0).U16(0xFFFF).U16(7).U16(headerLength);
    // The item takes four bytes plus its zero-filled data: for 32 that is 4 + 8 after the first
    // 20. A length of 21 to 23 would make the unsigned subtraction wrap, so pass 20 or at least
    // 24.
    if (headerLength > 20)
        h.U16(1).U16(uint16_t(headerLength - 24)).Zeros(headerLength - 24);
    h.b.insert(h.b.end(), payload.begin(), payload.end());
    return h.b;
}

// Two upper-case digits per byte without separators, so a failed comparison prints readable
// packets. The buffer needs three characters, the terminator included.
inline std::string Hex(const Bytes& b)
{
    std::string s;
    char buf[4];
    for (BYTE x : b) {
        std::snprintf(buf, sizeof buf, "%02X", x);
        s += buf;
    }
    return s;
}

} // namespace xrctest
