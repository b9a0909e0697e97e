#include "access_core.h"

#include "link_internal.h"

#include <algorithm>
#include <cstring>

namespace gatelink {

using namespace vl::net;

namespace {

// States in which queued packets go out and the link's liveness is watched. A login queued
// while logged out (state 10) goes out on the same link, so a second login works.
bool SendingState(int16_t s)
{
    return s == kStateConnected || s == kStateLoggedIn || s == kStateLoggedOut;
}

thread_local const CAccessCore* t_threadOwner = nullptr;
// How deep the calling thread is in firing events into channel objects.
thread_local int t_firing = 0;

struct Firing {
    Firing() { ++t_firing; }
    ~Firing() { --t_firing; }
};

// A link thread is joined, except by itself or by a thread inside an event handler (which
// may hold what the link thread waits for): those let it end on its own. It holds its own
// link and the core, so nothing it uses goes away under it.
void JoinOrDetach(std::thread& t)
{
    if (!t.joinable())
        return;
    if (t.get_id() == std::this_thread::get_id() || t_firing > 0)
        t.detach();
    else
        t.join();
}

} // namespace

CAccessCore::CAccessCore(LinkSettings settings) : m_settings(std::move(settings))
{
    if (!m_settings.resolve)
        m_settings.resolve = [](const char* host) { return ResolveIPv4(host); };
    int64_t now = NowMs();
    m_lastReceive = now;
    m_lastSend = now;
}

CAccessCore::~CAccessCore()
{
    Shutdown();
}

int64_t CAccessCore::NowMs() const
{
    return std::chrono::duration_cast<Ms>(Clock::now().time_since_epoch()).count();
}

void CAccessCore::Shutdown()
{
    m_closing = true;
    m_stopWaker.Wake();
    {
        std::lock_guard lock(m_pauseMutex);
        m_pauseCv.notify_all();
    }
    StopLink();
    // From inside an event handler the core's other threads may wait for this one: they end
    // on their own (every wait of theirs has seen m_closing) and hold the core until then.
    if (t_firing > 0)
        return;
    {
        std::unique_lock lock(m_threadsMutex);
        const int self = t_threadOwner == this ? 1 : 0;
        m_threadsCv.wait(lock, [&] { return m_threadCount <= self; });
    }
    // A locate run may have linked up while it was being stopped.
    StopLink();
}

void CAccessCore::Spawn(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_threadsMutex);
        ++m_threadCount;
    }
    std::thread([self = shared_from_this(), fn = std::move(fn)] {
        t_threadOwner = self.get();
        fn();
        t_threadOwner = nullptr;
        std::lock_guard lock(self->m_threadsMutex);
        --self->m_threadCount;
        self->m_threadsCv.notify_all();
    }).detach();
}

bool CAccessCore::Pause(Ms d)
{
    std::unique_lock lock(m_pauseMutex);
    return !m_pauseCv.wait_for(lock, d, [&] { return m_closing.load(); });
}

// ---- slots and events ----------------------------------------------------------------

bool CAccessCore::AttachChannel(Channel c, ChannelSink* sink)
{
    Slot& s = m_slots[int(c)];
    std::lock_guard lock(s.mutex);
    if (s.sink)
        return false;
    s.sink = sink;
    return true;
}

void CAccessCore::DetachChannel(Channel c, ChannelSink* sink)
{
    Slot& s = m_slots[int(c)];
    std::lock_guard lock(s.mutex);
    if (s.sink == sink)
        s.sink = nullptr;
}

void CAccessCore::FireState(Channel c, int16_t state, const char* text, int16_t error)
{
    Slot& s = m_slots[int(c)];
    std::lock_guard lock(s.mutex);
    Firing firing;
    if (s.sink)
        s.sink->OnLinkState(state, text, error);
}

void CAccessCore::FirePacket(Channel c, const AccessHeader& h, const uint8_t* whole, size_t wholeLen,
    const uint8_t* payload, size_t payloadLen)
{
    Slot& s = m_slots[int(c)];
    std::lock_guard lock(s.mutex);
    Firing firing;
    if (s.sink)
        s.sink->OnPacket(h, whole, wholeLen, payload, payloadLen);
    else
        m_log.Line("no channel object for class %d, packet dropped", h.cls);
}

void CAccessCore::ReportState(int16_t state, const char* text, int16_t error)
{
    {
        // Under the queue's lock, so the send thread cannot miss the change between its
        // look at the state and its wait.
        std::lock_guard lock(m_queueMutex);
        m_state = state;
    }
    m_queueCv.notify_all();
    m_log.Line("当前状态:%d ,%s,errno:0x%08x ", state, text, unsigned(uint16_t(error)));
    FireState(Channel::Access, state, text, error);
    FireState(Channel::Velmor, state, text, error);
}

VL_ACCESS_USER_INFO CAccessCore::UserInfo() const
{
    std::lock_guard lock(m_userMutex);
    return m_user;
}

AccessAddress CAccessCore::OwnAddress() const
{
    return {m_ownKind.load(), 0xFF, 0xFFFF};
}

// ---- building and queueing -----------------------------------------------------------

PacketSpec CAccessCore::Shape(uint8_t cls, uint16_t command, AccessAddress dest, bool userId) const
{
    PacketSpec s;
    s.cls = cls;
    s.command = command;
    s.source = OwnAddress();
    s.destination = dest;
    if (userId)
        s.userId = uint64_t(UserInfo().userid);
    return s;
}

uint32_t CAccessCore::Enqueue(std::vector<uint8_t> packet)
{
    if (packet.size() < kHeaderSize)
        return 0;
    SendNode node;
    node.cls = packet[0];
    node.command = GetU16(packet.data() + 2);
    node.sequence = GetU16(packet.data() + 16);
    node.packet = std::move(packet);
    uint32_t len = uint32_t(node.packet.size());
    bool wasEmpty;
    {
        std::lock_guard lock(m_queueMutex);
        wasEmpty = m_queue.empty();
        m_queue.push_back(std::move(node));
    }
    // The send thread takes everything queued in one pass; it only needs a nudge when it
    // may be sleeping on an empty queue.
    if (wasEmpty)
        m_queueCv.notify_one();
    return len;
}

uint32_t CAccessCore::BuildAndQueue(PacketSpec shape, const uint8_t* payload, size_t len)
{
    return Enqueue(BuildPacket(shape, payload, len));
}

std::vector<std::vector<uint8_t>> CAccessCore::QueuedPackets() const
{
    std::lock_guard lock(m_queueMutex);
    std::vector<std::vector<uint8_t>> out;
    for (const SendNode& n : m_queue)
        out.push_back(n.packet);
    return out;
}

uint32_t CAccessCore::SendWhenLoggedIn(PacketSpec shape, const uint8_t* payload, size_t len)
{
    if (m_state != kStateLoggedIn || (!payload && len))
        return 0;
    return BuildAndQueue(shape, payload, len);
}

namespace {
PacketSpec Compressed(PacketSpec s, int req, int ans)
{
    s.compressionItem = true;
    s.requestCompressed = uint16_t(req);
    s.answerCompressed = uint16_t(ans);
    return s;
}
PacketSpec WithOrg(PacketSpec s, const char* orgId)
{
    s.orgId = orgId;
    return s;
}
} // namespace

uint32_t CAccessCore::SendContact(const uint8_t* payload, size_t len, const char* orgId)
{
    return SendWhenLoggedIn(WithOrg(Shape(kClassContact, kCmdContact, kDestContact, true), orgId), payload, len);
}

uint32_t CAccessCore::SendContactCompressed(const uint8_t* payload, size_t len, const char* orgId, int req, int ans)
{
    PacketSpec s = WithOrg(Shape(kClassContact, kCmdContact, kDestContact, true), orgId);
    return SendWhenLoggedIn(Compressed(s, req, ans), payload, len);
}

uint32_t CAccessCore::SendAuthRequest(const uint8_t* payload, size_t len)
{
    return SendWhenLoggedIn(Shape(kClassAuth, kCmdAuthRequest, kDestAuth, true), payload, len);
}

uint32_t CAccessCore::SendAuthRequestCompressed(const uint8_t* payload, size_t len, int req, int ans)
{
    return SendWhenLoggedIn(Compressed(Shape(kClassAuth, kCmdAuthRequest, kDestAuth, true), req, ans), payload, len);
}

uint32_t CAccessCore::SendPushAck(const uint8_t* payload, size_t len)
{
    return SendWhenLoggedIn(Shape(kClassAuth, kCmdPushAck, kDestAuth, true), payload, len);
}

uint32_t CAccessCore::SendCallCtrl(uint16_t command, const uint8_t* payload, size_t len)
{
    return SendWhenLoggedIn(Shape(kClassCallCtrl, command, kDestCallCtrl, true), payload, len);
}

uint32_t CAccessCore::SendWholePacket(const uint8_t* packet, size_t len)
{
    if (!packet || len < kHeaderSize)
        return 0;
    AccessHeader h;
    ReadHeader(packet, &h);
    if (h.totalLength != len) {
        m_log.Line("发送XRC消息0x%02x失败，长度校验不正确。MsgHeadLen:%d MsgLen:%d SendLen:%d.", h.command,
            int(h.headerLength), int(h.totalLength), int(len));
        return 0;
    }
    if (m_state != kStateLoggedIn)
        return 0;
    return Enqueue(std::vector<uint8_t>(packet, packet + len));
}

void CAccessCore::ApplyLoginMode(int mode)
{
    m_loginMode = mode;
}

uint32_t CAccessCore::SendLoginPacket(const uint8_t* record, size_t len)
{
    const int mode = m_loginMode;
    if (uint8_t kind = OwnKindForLoginMode(mode))
        m_ownKind = kind;
    PacketSpec s = Shape(kClassAuth, kCmdLogin, kDestAuth, false);
    s.loginMode = uint8_t(OwnKindForLoginMode(mode) ? mode : 0);
    return BuildAndQueue(s, record, len);
}

namespace {
// "name-N": the login mode N and the account without its suffix, for accounts longer than
// three characters.
bool SplitModeSuffix(std::string& account, int* mode)
{
    if (account.size() <= 3 || account[account.size() - 2] != '-')
        return false;
    *mode = account.back() - '0';
    account.resize(account.size() - 2);
    return true;
}
} // namespace

uint32_t CAccessCore::LogIn(const char* account, const char* password)
{
    const int16_t st = m_state;
    if (!account || !password || (st != kStateConnected && st != kStateLoggedOut))
        return 0;
    std::string acc = account;
    int mode = 0;
    if (SplitModeSuffix(acc, &mode))
        ApplyLoginMode(mode);
    std::vector<uint8_t> record = BuildLoginRecord(NextSequence(), acc, password);
    return SendLoginPacket(record.data(), record.size());
}

uint32_t CAccessCore::SendLoginRecord(const uint8_t* record, size_t len)
{
    const int16_t st = m_state;
    if (!record || (st != kStateConnected && st != kStateLoggedOut))
        return 0;
    if (len >= kLoginRecordSize) {
        const char* accField = reinterpret_cast<const char*>(record + kLoginAccountOffset);
        std::string acc(accField, strnlen(accField, kLoginAccountSize));
        int mode = 0;
        if (SplitModeSuffix(acc, &mode)) {
            ApplyLoginMode(mode);
            const char* pwdField = reinterpret_cast<const char*>(record + kLoginPasswordOffset);
            std::string pwd(pwdField, strnlen(pwdField, kLoginPasswordSize));
            std::vector<uint8_t> rebuilt = BuildLoginRecord(0, acc, pwd);
            std::memcpy(rebuilt.data() + 8, record + 8, 4); // the caller's sequence stays
            return SendLoginPacket(rebuilt.data(), rebuilt.size());
        }
    }
    return SendLoginPacket(record, len);
}

uint32_t CAccessCore::LogOut()
{
    if (m_state != kStateLoggedIn)
        return 0;
    std::vector<uint8_t> record = BuildLogoutRecord(NextSequence());
    return SendLogoutRecord(record.data(), record.size());
}

uint32_t CAccessCore::SendLogoutRecord(const uint8_t* record, size_t len)
{
    if (!record || m_state != kStateLoggedIn)
        return 0;
    PacketSpec s = Shape(kClassAuth, kCmdLogout, kDestAuth, true);
    const int mode = m_loginMode;
    s.loginMode = uint8_t(OwnKindForLoginMode(mode) ? mode : 0);
    return BuildAndQueue(s, record, len);
}

uint32_t CAccessCore::SendUpgradeCheck(const uint8_t* payload, size_t len, bool block, uint32_t* result)
{
    const int16_t st = m_state;
    if ((!payload && len) || (st != kStateConnected && st != kStateLoggedIn))
        return 0;
    std::vector<uint8_t> packet = BuildPacket(Shape(kClassAuth, kCmdUpgradeCheck, kDestAuth, false), payload, len);
    if (packet.empty())
        return 0;
    const uint32_t size = uint32_t(packet.size());
    if (!block)
        return Enqueue(std::move(packet));

    // The answer is read by the receive thread, which hands it to this waiter instead of
    // a second reader racing it on the socket.
    auto wait = std::make_shared<UpgradeWait>();
    {
        std::lock_guard lock(m_upgradeMutex);
        m_upgradeWait = wait;
    }
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(m_linkMutex);
        link = m_link;
    }
    if (link && SendRoutine(link->sock, packet.data(), packet.size()) == 0) {
        std::unique_lock lock(wait->mutex);
        wait->cv.wait_for(lock, m_settings.waitTime + m_settings.upgradeRecvTimeout,
            [&] { return wait->answered || m_closing.load(); });
        if (wait->answered && result)
            *result = wait->ok ? 1 : 0;
    }
    std::lock_guard lock(m_upgradeMutex);
    if (m_upgradeWait == wait)
        m_upgradeWait.reset();
    return size;
}

// ---- sending -------------------------------------------------------------------------

int CAccessCore::SendRoutine(SOCKET s, const uint8_t* packet, size_t len)
{
    return SendRoutine(s, packet, len, m_settings.sendTimeout);
}

int CAccessCore::SendRoutine(SOCKET s, const uint8_t* packet, size_t len, Ms timeout)
{
    m_log.Packet("Send Data:", packet, len);
    std::lock_guard lock(m_sendMutex);
    SetSendTimeout(s, timeout);
    int rc = SendAll(s, packet, len);
    SetSendTimeout(s, Ms(0));
    if (rc != 0)
        m_log.Line("Send Data Error:%d", rc);
    return rc;
}

void CAccessCore::SendThread(std::shared_ptr<Link> link)
{
    std::vector<SendNode> batch;
    std::vector<uint8_t> wire;
    std::vector<CAccessLog::Bytes> logged;
    const int64_t second = std::max<int64_t>(1, m_settings.second.count());
    while (link->run) {
        {
            std::unique_lock lock(m_queueMutex);
            const auto ready = [&] { return !link->run || (!m_queue.empty() && SendingState(m_state)); };
            if (SendingState(m_state)) {
                // An idle link wakes only when a heartbeat is due or the server's silence
                // would lose it; a packet queued or the link stopped wakes it sooner.
                const int64_t now = NowMs();
                const int64_t due = std::min(m_lastSend + m_settings.heartbeatSeconds * second,
                    m_lastReceive + (m_settings.silenceSeconds + 1) * second);
                m_queueCv.wait_for(lock, std::max(m_settings.sendPass, Ms(due - now)), ready);
            } else {
                // Nothing goes out and nothing is watched until the state lets it.
                m_queueCv.wait(lock, [&] { return ready() || SendingState(m_state); });
            }
            if (!link->run)
                break;
            if (SendingState(m_state)) {
                batch.assign(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
                m_queue.clear();
            }
        }
        if (!SendingState(m_state))
            continue;
        if (!batch.empty()) {
            // Each packet is logged as it leaves; the bytes go out in as few calls as fit.
            wire.clear();
            logged.clear();
            for (SendNode& n : batch) {
                logged.push_back({n.packet.data(), n.packet.size()});
                wire.insert(wire.end(), n.packet.begin(), n.packet.end());
            }
            m_log.Packets("Send Data:", logged);
            batch.clear();
            std::lock_guard lock(m_sendMutex);
            SetSendTimeout(link->sock, m_settings.sendTimeout);
            int rc = SendAll(link->sock, wire.data(), wire.size());
            SetSendTimeout(link->sock, Ms(0));
            if (rc != 0)
                m_log.Line("Send Data Error:%d", rc);
            m_lastSend = NowMs();
        }
        const int64_t now = NowMs();
        if ((now - m_lastReceive) / second > m_settings.silenceSeconds) {
            ReportState(kStateLinkLost, "发送线程:服务器长期无响应,退出发送线程.", 0);
            return;
        }
        if ((now - m_lastSend) / second >= m_settings.heartbeatSeconds) {
            m_lastSend = now;
            std::vector<uint8_t> hb = BuildPacket(Shape(kClassLink, kCmdHeartbeat, kDestService, false), nullptr, 0);
            SendRoutine(link->sock, hb.data(), hb.size());
        }
    }
}

// ---- connect and stop ----------------------------------------------------------------

bool CAccessCore::ConnectAccessServer(const std::string& address, uint16_t port)
{
    m_log.Line("连接服务器:%s %d ", address.c_str(), int(port));
    if (m_closing)
        return false;
    SOCKET s = TcpSocket();
    if (s == INVALID_SOCKET)
        return false;
    SetRecvBufferSize(s, std::max(RecvBufferSize(s), 8192));
    int rc = Connect(s, address.c_str(), port, m_settings.waitTime, &m_stopWaker);
    if (rc != 0) {
        m_log.Line("连接服务器失败:%s %d result=%d", address.c_str(), int(port), rc);
        CloseSocket(s);
        return false;
    }
    StopLink();
    auto link = std::make_shared<Link>();
    link->sock = s;
    m_lastReceive = NowMs();
    {
        std::lock_guard lock(m_linkMutex);
        if (m_closing)
            return false; // the link closes with `link`
        m_link = link;
        auto self = shared_from_this();
        link->sendThread = std::thread([self, link] { self->SendThread(link); });
        link->receiveThread = std::thread([self, link] { self->ReceiveThread(link); });
    }
    return true;
}

bool CAccessCore::LinkUp() const
{
    std::lock_guard lock(m_linkMutex);
    return m_link && m_link->open;
}

void CAccessCore::StopLink()
{
    m_lastReceive = NowMs();
    std::shared_ptr<Link> link;
    {
        std::lock_guard lock(m_linkMutex);
        link = std::move(m_link);
    }
    if (link) {
        link->run = false;
        link->waker.Wake();
        {
            std::lock_guard lock(m_queueMutex);
            m_queueCv.notify_all();
        }
        JoinOrDetach(link->sendThread);
        JoinOrDetach(link->receiveThread);
        FlushLogouts(*link);
        link->open = false;
        ShutdownSocket(link->sock);
    }
    // What was queued for this link is not sent later on another: those requests have
    // been answered as lost by the layers above.
    std::lock_guard lock(m_queueMutex);
    m_queue.clear();
}

void CAccessCore::FlushLogouts(Link& link)
{
    // A logout is typically the last thing sent before the link is let go; dropped with the
    // rest of the queue, it would leave the account online at the server.
    std::vector<SendNode> logouts;
    {
        std::lock_guard lock(m_queueMutex);
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (it->cls == kClassAuth && it->command == kCmdLogout) {
                logouts.push_back(std::move(*it));
                it = m_queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const SendNode& n : logouts) {
        if (!link.open)
            break;
        SendRoutine(link.sock, n.packet.data(), n.packet.size(), m_settings.flushTimeout);
    }
}

void CAccessCore::DropLink(Link& link)
{
    link.open = false;
    ShutdownSocket(link.sock);
}

void CAccessCore::Disconnect()
{
    StopLink();
    m_state = kStateNone;
}

// ---- the process's core --------------------------------------------------------------

namespace {
// Never destroyed: a channel object held by another library's static is given back while
// the process exits, after this library's own statics would already be gone.
struct ProcessCore {
    std::mutex mutex;
    std::shared_ptr<CAccessCore> core;
    int refs = 0;
};

ProcessCore& TheProcessCore()
{
    static ProcessCore* const state = new ProcessCore;
    return *state;
}
} // namespace

std::shared_ptr<CAccessCore> AcquireProcessCore()
{
    ProcessCore& state = TheProcessCore();
    std::lock_guard lock(state.mutex);
    if (!state.core)
        state.core = std::make_shared<CAccessCore>();
    ++state.refs;
    return state.core;
}

void ReleaseProcessCore(std::shared_ptr<CAccessCore>& core)
{
    if (!core)
        return;
    ProcessCore& state = TheProcessCore();
    std::shared_ptr<CAccessCore> last;
    {
        std::lock_guard lock(state.mutex);
        if (core == state.core && --state.refs == 0)
            last = std::move(state.core);
    }
    core.reset();
    if (last)
        last->Shutdown();
}

} // namespace gatelink
