// Finding an access server: connect to every locator at once, ask the first one connected
// for the access servers, and when it names several, probe each over UDP and link to the
// first that answers.
#include "access_core.h"
#include "link_internal.h"

#include <algorithm>
#include <cstring>

namespace gatelink {

using namespace vl::net;

namespace {

// The largest locate reply a locator can send: 255 entries behind a header with items.
constexpr uint32_t kMaxLocateReply = 64 * 1024;
// ParseLocateReply tests this bit in byte 69 of an entry. An entry that carries it is skipped, yet
// it still uses up one of the entries counted in the reply's first payload byte.
constexpr uint8_t kEntryLeftOut = 0x40;

} // namespace

// Lays the request out by fixed offsets in a zeroed buffer: the header first, then the byte at 20,
// the locator's address at 21 to 24 and its port at 25 and 26. Bytes that are not written here go
// out as zero, and the total length in the header is the whole buffer.
std::vector<uint8_t> BuildLocateRequest(const DmuEntry& locator, AccessAddress source)
{
    std::vector<uint8_t> p(kLocateRequestSize, 0);
    AccessHeader h;
    h.cls = kClassLocate;
    h.flags = kFlagsLocate;
    h.command = kCmdLocate;
    h.totalLength = uint32_t(kLocateRequestSize);
    h.source = source;
    h.destination = kDestService;
    h.sequence = NextSequence();
    h.headerLength = uint16_t(kHeaderSize);
    WriteHeader(p.data(), h);
    p[20] = 6;
    uint8_t ip[4] = {};
    ParseIPv4(locator.address.c_str(), ip);
    // The one field of the protocol that is not in network order: the address goes
    // least significant byte first.
    p[21] = ip[3];
    p[22] = ip[2];
    p[23] = ip[1];
    p[24] = ip[0];
    PutU16(p.data() + 25, locator.port);
    return p;
}

std::string PickServerAddress(const std::vector<std::string>& addresses)
{
    for (auto it = addresses.rbegin(); it != addresses.rend(); ++it)
        if (*it != "127.0.0.1")
            return *it;
    return {};
}

// Reads entries until the counted number is reached or the remaining bytes no longer hold a whole
// one, so a cut reply still yields the entries that arrived complete. An entry whose host has no
// usable address is kept with an empty address.
std::vector<AccessServerEntry> ParseLocateReply(const uint8_t* packet, size_t len,
    const std::function<std::vector<std::string>(const char*)>& resolve)
{
    std::vector<AccessServerEntry> out;
    if (!packet || len < kHeaderSize)
        return out;
    AccessHeader h;
    // The parse ends at the smaller of the announced length and the bytes held, so neither a long
    // announcement nor trailing bytes can lead it out of the packet.
    const size_t end = std::min<size_t>(ReadHeader(packet, &h), len);
    const size_t start = h.headerLength;
    // The order of the two tests matters: both values are unsigned, so end - start would wrap to a
    // huge number if the header length lay past the end.
    if (start > end || end - start < 13)
        return out;
    const unsigned count = packet[start];
    size_t pos = start + 1;
    for (unsigned i = 0; i < count && end - pos >= kLocateEntrySize; ++i, pos += kLocateEntrySize) {
        const uint8_t* e = packet + pos;
        const uint8_t flags = e[69];
        if (flags & kEntryLeftOut)
            continue;
        // The field is 64 bytes and may be filled to the last one; the 65th byte of the zeroed
        // array terminates the text in that case.
        char host[65] = {};
        std::memcpy(host, e + 1, 64);
        AccessServerEntry entry;
        entry.kind = e[0];
        entry.tcpPort = GetU16(e + 65);
        entry.udpPort = GetU16(e + 67);
        entry.modeBits = flags & 0x07;
        entry.load = GetU32(e + 70);
        entry.address = PickServerAddress(resolve ? resolve(host) : ResolveIPv4(host));
        out.push_back(std::move(entry));
    }
    return out;
}

// The first call wins, even with an empty list; later lists are ignored. Addresses are cut to 23
// characters.
void CAccessCore::SetServerList(const std::vector<DmuEntry>& list)
{
    std::lock_guard lock(m_serverMutex);
    if (m_haveLocators)
        return;
    m_haveLocators = true;
    m_locators.clear();
    for (const DmuEntry& e : list)
        m_locators.push_back({e.address.substr(0, 23), e.port});
}

std::vector<DmuEntry> CAccessCore::ServerList() const
{
    std::lock_guard lock(m_serverMutex);
    return m_locators;
}

void CAccessCore::Locate()
{
    if (m_closing)
        return;
    // The link is locating from this call on, not only once the run's thread has reported
    // it: a caller that asks for the state right after (the authentication protocol does,
    // before it asks for a locate of its own) must not start a second run, which would
    // replace the link the first one makes.
    m_state = kStateLocating;
    // StartRun may wait for the link to stop and for the previous run, so it gets a thread of its
    // own and the caller returns at once.
    Spawn([this] { StartRun(); });
}

// Lets one run at a time pass: it stops the link, waits for the run it saw last, and registers a
// new one only if nobody else has registered one meanwhile. The wait is made without
// m_serverMutex, which is why the last run must be compared again afterwards.
void CAccessCore::StartRun()
{
    m_log.Line("开始定位DMU服务器");
    StopLink();
    std::shared_ptr<LocateRun> previous;
    {
        std::lock_guard lock(m_serverMutex);
        previous = m_lastRun;
    }
    if (previous && !previous->WaitDone(m_settings.previousRunWait)) {
        m_log.Line("上次定位还没有结束, 放弃本次定位");
        return;
    }
    auto run = std::make_shared<LocateRun>();
    {
        std::lock_guard lock(m_serverMutex);
        // Another starter got in first while this one waited.
        if (m_lastRun != previous)
            return;
        m_lastRun = run;
        // The run works on its own copy of the locators, so its threads can index it without the
        // mutex.
        run->locators = m_locators;
    }
    m_singleServer = false;
    Spawn([this, run] { LocatorThread(run); });
}

// Starts one connecting thread per locator and asks the first one that connects. The shared run
// keeps sockets and locators alive for threads that outlast this one.
void CAccessCore::LocatorThread(std::shared_ptr<LocateRun> run)
{
    ReportState(kStateLocating, "定位最快的DMU", 0);
    const size_t n = run->locators.size();
    if (n == 0) {
        ReportState(kStateLocateFailed, "没有DMU地址", 0);
        run->MarkDone();
        return;
    }
    // All slots exist before the first thread starts, so the vector never moves while the threads
    // write into it.
    run->sockets.assign(n, INVALID_SOCKET);
    for (size_t i = 0; i < n; ++i) {
        run->connects.Started();
        Spawn([this, run, i] {
            const DmuEntry& e = run->locators[i];
            m_log.Line("开始连接DMU服务器:%s %d", e.address.c_str(), int(e.port));
            SOCKET s = INVALID_SOCKET;
            // Two attempts with growing time-outs: by default a silent locator is given up after
            // 10 + 20 = 30 seconds.
            for (Ms wait : {m_settings.locatorConnectFirst, m_settings.locatorConnectSecond}) {
                if (m_closing)
                    break;
                s = TcpSocket();
                int rc = Connect(s, e.address.c_str(), e.port, wait, &m_stopWaker);
                if (rc == 0)
                    break;
                m_log.Line("连接DMU服务器%s(%d)失败:result =%d", e.address.c_str(), int(e.port), rc);
                CloseSocket(s);
            }
            {
                std::lock_guard lock(run->mutex);
                // Tested under the mutex that guards the final clean-up, so a late socket is
                // either stored before the clean-up and closed there, or closed here.
                if (run->over)
                    CloseSocket(s); // the run no longer looks at this locator
                else
                    run->sockets[i] = s;
            }
            run->connects.Ended(i);
        });
    }

    // A wait that times out uses up a round just as a failed connect does. With three silent
    // locators and the default 3 seconds the loop ends after about 9 seconds.
    for (size_t waits = 0; waits < n; ++waits) {
        std::optional<size_t> ended = run->connects.WaitAny(m_settings.locatorAnyWait, m_closing);
        if (!ended)
            continue;
        SOCKET s;
        {
            std::lock_guard lock(run->mutex);
            // Emptying the slot hands the socket to LocateExchange, which closes it; the clean-up
            // below must not find it again.
            s = std::exchange(run->sockets[*ended], INVALID_SOCKET);
        }
        if (s == INVALID_SOCKET)
            continue;
        const DmuEntry& e = run->locators[*ended];
        m_log.Line("最快DMU服务器为:%s %d", e.address.c_str(), int(e.port));
        LocateExchange(run, *ended, s);
        break;
    }

    run->connects.WaitAll(m_settings.locatorAllWait);
    {
        std::lock_guard lock(run->mutex);
        run->over = true;
        for (size_t i = 0; i < n; ++i) {
            if (run->sockets[i] != INVALID_SOCKET) {
                m_log.Line("关闭DMU socket:%s %d", run->locators[i].address.c_str(), int(run->locators[i].port));
                CloseSocket(run->sockets[i]);
            }
        }
    }
    m_failureCount = 1;
    if (!LinkUp() && !m_closing)
        ReportState(kStateLinkLost, "连接DMU失败", 0);
    // Comes last, since a StartRun waiting in WaitDone goes on from here and must not overlap this
    // run's reports.
    run->MarkDone();
}

// Owns the socket from here on and closes it on every path. The reply is gathered with the link's
// own buffer and dispatcher, which tell when the packet is complete.
void CAccessCore::LocateExchange(std::shared_ptr<LocateRun> run, size_t index, SOCKET s)
{
    const DmuEntry& locator = run->locators[index];
    auto closeLocator = [&] {
        m_log.Line("关闭DMU socket:%s %d", locator.address.c_str(), int(locator.port));
        CloseSocket(s);
    };
    std::vector<uint8_t> request = BuildLocateRequest(locator, OwnAddress());
    SendRoutine(s, request.data(), request.size());
    if (WaitReadable(s, m_stopWaker, m_settings.waitTime) != 1) {
        closeLocator();
        return;
    }

    ReceiveBuffer rb;
    DispatchResult r = kDispatchShort;
    for (;;) {
        bool closed = false;
        int n = ReadRoutine(s, rb.Space(), rb.Want(), nullptr, &closed);
        if (closed || n <= 0)
            break;
        r = rb.Add(size_t(n), *this);
        if (r == kDispatchComplete || r == kDispatchInvalid)
            break;
        // Checks the announced length as soon as the header is there, so a reply above 65536 bytes
        // is given up without reading on.
        if (rb.HeldCount() >= kHeaderSize && GetU32(rb.Held() + 4) > kMaxLocateReply) {
            r = kDispatchInvalid;
            break;
        }
        if (WaitReadable(s, m_stopWaker, m_settings.waitTime) != 1)
            break;
    }
    if (r == kDispatchComplete)
        m_log.Packet("Receive Data:", rb.Held(), rb.HeldCount());
    else if (rb.HeldCount())
        m_log.Packet("Receive Error Data:", rb.Held(), rb.HeldCount());
    // The locator is released before the host names are resolved and the access server is
    // connected, both of which can take long.
    closeLocator();
    if (r != kDispatchComplete)
        return;

    std::vector<AccessServerEntry> entries = ParseLocateReply(rb.Held(), rb.HeldCount(), m_settings.resolve);
    {
        std::lock_guard lock(m_serverMutex);
        m_accessServers = entries;
    }
    if (entries.empty()) {
        ReportState(kStateLocateFailed, "包中没有接入服务器地址", 0);
    } else if (entries.size() == 1) {
        m_singleServer = true;
        ReportState(kStateConnecting, "得到一个接入地址且开始连接", 0);
        if (ConnectChosen(entries[0]))
            ReportState(kStateConnected, "连接接入成功", 0);
    } else {
        Select(run);
    }
}

bool CAccessCore::ConnectChosen(const AccessServerEntry& e)
{
    return !e.address.empty() && ConnectAccessServer(e.address, e.tcpPort);
}

// Probes all servers in parallel and links to the first whose probe ended with an answer. The
// probe threads get their own copies of the entries and share the flags and the counter.
void CAccessCore::Select(std::shared_ptr<LocateRun>)
{
    ReportState(kStateLocating, "定位最快的VAS", 0);
    std::vector<AccessServerEntry> entries;
    {
        std::lock_guard lock(m_serverMutex);
        entries = m_accessServers;
    }
    const size_t n = entries.size();
    if (n == 0) {
        ReportState(kStateLocateFailed, "没有VAS地址", 0);
        return;
    }
    auto answered = std::make_shared<std::vector<std::atomic<bool>>>(n);
    auto probes = std::make_shared<EndedThreads>();
    for (size_t i = 0; i < n; ++i) {
        probes->Started();
        Spawn([this, e = entries[i], i, answered, probes] {
            (*answered)[i] = false;
            SOCKET u = UdpSocket();
            std::vector<uint8_t> probe = BuildPacket(Shape(kClassLink, kCmdSpeedProbe, kDestService, false), nullptr, 0);
            SendTo(u, e.address.c_str(), e.udpPort, probe.data(), probe.size());
            m_log.Line("发送VAS(%s:%d)测速包", e.address.c_str(), int(e.udpPort));
            int retries = 0;
            // A silent server gets four datagrams, the first and three more: with the defaults its
            // probe ends after four waits of 1 second and three pauses of 100 ms, about 4.3
            // seconds.
            for (;;) {
                int w = WaitReadable(u, m_stopWaker, m_settings.probeReplyWait);
                if (w == 1) {
                    uint8_t reply[64];
                    std::string from;
                    uint16_t fromPort = 0;
                    int err = 0;
                    if (RecvFrom(u, reply, sizeof reply, &from, &fromPort, &err) < 0)
                        continue;
                    (*answered)[i] = true;
                    m_log.Line("收到VAS(%s:%d)测速包回应", from.c_str(), int(fromPort));
                    break;
                }
                // Apart from a time-out, a stop or a failed wait ends the probe, and so does a
                // state that is no longer locating, since the answer is then of no use.
                if (w != 0 || m_state != kStateLocating)
                    break;
                if (++retries > 3) {
                    m_log.Line("VAS%s:%d)测速失败", e.address.c_str(), int(e.udpPort));
                    break;
                }
                m_log.Line("发送VAS(%s:%d %d)测速包", e.address.c_str(), int(e.udpPort), retries);
                std::vector<uint8_t> again =
                    BuildPacket(Shape(kClassLink, kCmdSpeedProbe, kDestService, false), nullptr, 0);
                SendTo(u, e.address.c_str(), e.udpPort, again.data(), again.size());
                if (!Pause(m_settings.probeResendPause))
                    break;
            }
            CloseSocket(u);
            probes->Ended(i);
        });
    }

    for (size_t waits = 0; waits < n; ++waits) {
        std::optional<size_t> ended = probes->WaitAny(m_settings.probeAnyWait, m_closing);
        // A probe also ends when it fails, so its flag decides whether the server counts; a
        // time-out or a failure costs one of the n rounds.
        if (!ended || !(*answered)[*ended])
            continue;
        const AccessServerEntry& e = entries[*ended];
        m_log.Line("最快VAS服务器为:%s %d", e.address.c_str(), int(e.tcpPort));
        if (ConnectChosen(e)) {
            ReportState(kStateConnected, "连接接入成功", 0);
            std::lock_guard lock(m_serverMutex);
            m_selectedAddress = e.address;
            m_selectedPort = e.tcpPort;
        }
        // Only the first server that answers is tried, whether or not the connect succeeds.
        break;
    }
    probes->WaitAll(Ms(-1));
}

} // namespace gatelink
