// CAccessCore: the one access link of a process, shared by the four channel objects. It
// holds the link state and its texts, builds and queues outgoing packets, runs the send
// thread (heartbeat, liveness) and the receive thread (reassembly, dispatch by class), logs
// in and out at access level, connects to an access server and finds one through the
// locator servers.
#pragma once

#include "access_header.h"
#include "access_log.h"
#include "gatelink_i.h"
#include "link_settings.h"
#include "net/socket.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gatelink {

// Link states, reported by GetComState and the state events.
enum LinkState : int16_t {
    kStateNone = 0,
    kStateLocating = 1,
    kStateLocateFailed = 2,
    kStateConnecting = 3,
    kStateConnected = 4,
    kStateLoginRefused = 8,
    kStateLoggedIn = 9,
    kStateLoggedOut = 10,
    kStateLinkLost = 11,
    kStateConflict = 12,
    kStateSocketError = 13,
};

// The four channel classes, one slot each in the core.
enum class Channel { Access, R5AB, Velmor, Xrc };
inline constexpr int kChannelCount = 4;

// What the core calls on a channel object. Called on the core's threads, synchronously;
// the pointers are valid only during the call.
class ChannelSink {
public:
    virtual void OnLinkState(int16_t state, const char* text, int16_t reserved) {}
    // A received packet of the channel's class: the bytes held (header included) and the
    // payload (inflated when it came compressed).
    virtual void OnPacket(const AccessHeader& header, const uint8_t* whole, size_t wholeLen, const uint8_t* payload,
        size_t payloadLen) {}

protected:
    ~ChannelSink() = default;
};

// Dispatcher results.
enum DispatchResult : int {
    kDispatchComplete = 1, // packet complete and handled
    kDispatchIncomplete = 2,
    kDispatchShort = 3,    // fewer than 20 bytes
    kDispatchInvalid = 4,  // a header no sound peer sends: the link is dropped
};

// One locator server.
struct DmuEntry {
    std::string address; // dotted IPv4, at most 23 characters
    uint16_t port = 0;
};

// One access server of a locate reply.
struct AccessServerEntry {
    uint8_t kind = 0;
    std::string address; // dotted IPv4, empty when the host did not resolve
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
    uint8_t modeBits = 0;
    uint32_t load = 0;
};

// Locate exchange codec.
inline constexpr size_t kLocateRequestSize = 27;
inline constexpr size_t kLocateEntrySize = 74;
std::vector<uint8_t> BuildLocateRequest(const DmuEntry& locator, AccessAddress source);
// The kept entries of a complete reply (flag bit 6 leaves an entry out); host texts are
// resolved with `resolve`. Never reads past `len`.
std::vector<AccessServerEntry> ParseLocateReply(const uint8_t* packet, size_t len,
    const std::function<std::vector<std::string>(const char*)>& resolve);
// The last address that is not 127.0.0.1, or empty.
std::string PickServerAddress(const std::vector<std::string>& addresses);

class CAccessCore;

// The bytes of the packet being received: reads go to Space() (at most Want() bytes), Add()
// counts them and hands what is held to the dispatcher. Reads after the header are at most
// 1024 bytes; the buffer grows with what arrives, up to the size of the packet in hand.
class ReceiveBuffer {
public:
    uint8_t* Space() { return m_buf.data() + m_held; }
    size_t Want() const { return m_want; }
    const uint8_t* Held() const { return m_buf.data(); }
    size_t HeldCount() const { return m_held; }
    DispatchResult Add(size_t n, CAccessCore& core);
    // Starts a new packet (after a complete or a bad one).
    void Restart();

private:
    std::vector<uint8_t> m_buf = std::vector<uint8_t>(2048);
    size_t m_held = 0;
    size_t m_want = kHeaderSize;
};

class CAccessCore : public std::enable_shared_from_this<CAccessCore> {
public:
    explicit CAccessCore(LinkSettings settings = {});
    ~CAccessCore();
    CAccessCore(const CAccessCore&) = delete;
    CAccessCore& operator=(const CAccessCore&) = delete;

    // Ends the link and every thread of the core; nothing is fired afterwards. Called when
    // the last channel object lets go of the core.
    void Shutdown();

    // Slots: false when the slot is taken. Detach waits for an event being fired into the
    // slot on another thread.
    bool AttachChannel(Channel c, ChannelSink* sink);
    void DetachChannel(Channel c, ChannelSink* sink);

    CAccessLog& Log() { return m_log; }
    const LinkSettings& Settings() const { return m_settings; }
    int16_t State() const { return m_state.load(); }
    VL_ACCESS_USER_INFO UserInfo() const;
    AccessAddress OwnAddress() const;
    int LoginMode() const { return m_loginMode.load(); }

    // ---- send operations: the length of the packet built and queued, or 0 ----
    uint32_t SendContact(const uint8_t* payload, size_t len, const char* orgId);
    uint32_t SendContactCompressed(const uint8_t* payload, size_t len, const char* orgId, int req, int ans);
    uint32_t SendAuthRequest(const uint8_t* payload, size_t len);
    uint32_t SendAuthRequestCompressed(const uint8_t* payload, size_t len, int req, int ans);
    uint32_t SendPushAck(const uint8_t* payload, size_t len);
    // Blocking: sent at once; *result becomes 1 or 0 when a 0xD006 answer comes within the
    // wait time, else it is left as it was.
    uint32_t SendUpgradeCheck(const uint8_t* payload, size_t len, bool block, uint32_t* result);
    uint32_t LogIn(const char* account, const char* password);
    uint32_t SendLoginRecord(const uint8_t* record, size_t len);
    uint32_t LogOut();
    uint32_t SendLogoutRecord(const uint8_t* record, size_t len);
    uint32_t SendCallCtrl(uint16_t command, const uint8_t* payload, size_t len);
    // The caller's packet unchanged; 0 when its header's total length is not `len`.
    uint32_t SendWholePacket(const uint8_t* packet, size_t len);

    // ---- link control ----
    // First list only; entries are copied.
    void SetServerList(const std::vector<DmuEntry>& list);
    std::vector<DmuEntry> ServerList() const;
    // Starts a locate run and returns at once.
    void Locate();
    // Stops the link and sets state 0 without an event.
    void Disconnect();
    // Connects to an access server (one attempt within the wait time) and starts the link
    // threads. False when the connect failed.
    bool ConnectAccessServer(const std::string& address, uint16_t port);
    // Ends the link threads, closes the link socket and drops what is still queued.
    void StopLink();
    bool LinkUp() const;

    // Sets the state, logs it and fires it into the AccessCom and VelmorCom slots.
    void ReportState(int16_t state, const char* text, int16_t error);

    // The dispatcher of received bytes (one packet's bytes held from its first byte).
    DispatchResult Dispatch(const uint8_t* held, size_t count, size_t* missing);

    // Test view of the send queue: the packets waiting, oldest first.
    std::vector<std::vector<uint8_t>> QueuedPackets() const;

private:
    struct SendNode {
        std::vector<uint8_t> packet;
        uint8_t cls = 0;
        uint16_t command = 0;
        uint16_t sequence = 0;
    };
    struct Link;          // one connected link: socket, run flag, its two threads
    struct UpgradeWait;   // a blocking upgrade check waiting for its answer
    struct LocateRun;

    using Clock = std::chrono::steady_clock;
    int64_t NowMs() const;

    uint32_t Enqueue(std::vector<uint8_t> packet);
    uint32_t BuildAndQueue(PacketSpec shape, const uint8_t* payload, size_t len);
    // The operations allowed only while logged in (state 9).
    uint32_t SendWhenLoggedIn(PacketSpec shape, const uint8_t* payload, size_t len);
    PacketSpec Shape(uint8_t cls, uint16_t command, AccessAddress dest, bool userId) const;
    uint32_t SendLoginPacket(const uint8_t* record, size_t len);
    void ApplyLoginMode(int mode);
    // Logs and sends one packet on `s` with the send time-out; 0 or the error code.
    int SendRoutine(vl::net::SOCKET s, const uint8_t* packet, size_t len);
    int SendRoutine(vl::net::SOCKET s, const uint8_t* packet, size_t len, Ms timeout);
    // Sends the logouts still queued on a link that is being stopped.
    void FlushLogouts(Link& link);

    void SendThread(std::shared_ptr<Link> link);
    void ReceiveThread(std::shared_ptr<Link> link);
    // One receive call with the error table of the link socket (isLink) or a locator socket.
    // (link: the link of the socket; null for a locator socket.)
    int ReadRoutine(vl::net::SOCKET s, uint8_t* buf, size_t size, Link* link, bool* closed);
    void DropLink(Link& link);
    void HandleLoginAnswer(const uint8_t* payload, size_t len);
    void FireState(Channel c, int16_t state, const char* text, int16_t error);
    void FirePacket(Channel c, const AccessHeader& h, const uint8_t* whole, size_t wholeLen, const uint8_t* payload,
        size_t payloadLen);

    // Locate run (locator thread, connect threads, exchange, selection, probes).
    void StartRun();
    void LocatorThread(std::shared_ptr<LocateRun> run);
    void LocateExchange(std::shared_ptr<LocateRun> run, size_t index, vl::net::SOCKET s);
    void Select(std::shared_ptr<LocateRun> run);
    bool ConnectChosen(const AccessServerEntry& e);
    // Runs fn on a thread of the core's own; Shutdown waits for every such thread.
    void Spawn(std::function<void()> fn);
    // Sleeps, returning early (false) when the core shuts down.
    bool Pause(Ms d);

    LinkSettings m_settings;
    CAccessLog m_log;

    struct Slot {
        std::recursive_mutex mutex;
        ChannelSink* sink = nullptr;
    };
    Slot m_slots[kChannelCount];

    std::atomic<int16_t> m_state {kStateNone};
    std::atomic<int64_t> m_lastReceive {0};
    std::atomic<int64_t> m_lastSend {0};
    std::atomic<uint8_t> m_ownKind {kOwnAddressAtStart.kind};
    std::atomic<int> m_loginMode {0};
    std::atomic<int> m_failureCount {1};
    mutable std::mutex m_userMutex;
    VL_ACCESS_USER_INFO m_user {};

    // Send queue.
    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<SendNode> m_queue;

    // The current link; null when there is none.
    mutable std::mutex m_linkMutex;
    std::shared_ptr<Link> m_link;
    std::mutex m_sendMutex; // one packet at a time on the link socket

    std::mutex m_upgradeMutex;
    std::shared_ptr<UpgradeWait> m_upgradeWait;

    // Server lists and runs.
    mutable std::mutex m_serverMutex;
    std::vector<DmuEntry> m_locators;
    bool m_haveLocators = false;
    std::atomic<bool> m_singleServer {false};
    std::vector<AccessServerEntry> m_accessServers;
    std::string m_selectedAddress;
    uint16_t m_selectedPort = 0;
    std::shared_ptr<LocateRun> m_lastRun;

    // Threads of the core.
    std::atomic<bool> m_closing {false};
    vl::net::Waker m_stopWaker;
    std::mutex m_threadsMutex;
    std::condition_variable m_threadsCv;
    int m_threadCount = 0;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseCv;
};

// The core of this process, created by the first channel object and re-created after the
// last one let go of it.
std::shared_ptr<CAccessCore> AcquireProcessCore();
void ReleaseProcessCore(std::shared_ptr<CAccessCore>& core);

} // namespace gatelink
