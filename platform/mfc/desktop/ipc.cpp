// Messages between the client's own processes over per-user Unix sockets (see mfc/ipc.h).

#include <QCoreApplication>

#include "mfc/core/core.h"
#include "mfc/desktop.h"
#include "mfc/ipc.h"
#include "win/bytes.h"
#include "win/codepage.h"
#include "win/process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vl::mfc::desktop {

namespace {

// Written into each frame; ReadFrame refuses any other value, so processes with different versions
// do not talk to each other.
constexpr uint16_t kVersion = 1;
constexpr uint16_t kFind = 1;
constexpr uint16_t kSend = 2;
constexpr uint16_t kPost = 3;
constexpr uint16_t kFindAnswer = 0x81;
// Answers both kSend and kPost.
constexpr uint16_t kSendAnswer = 0x82;
// Four bytes of mark, two of version, two of kind, four of body size and four of zeros: 4 + 2 + 2
// + 4 + 4 = 16.
constexpr size_t kHead = 16;
constexpr int kIoTimeoutMs = 2000;
constexpr int kFindTimeoutMs = 1000;

// The last four bytes of a send answer; everything but kDelivered is a failure to the asker.
enum Status : uint32_t { kDelivered = 0, kNoWindow = 1, kRefused = 2 };

// --- registered messages other processes may deliver ----------------------------------------

std::mutex& AllowedLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

// UTF-8 names, guarded by AllowedLock: the service thread reads them while other threads may add
// some.
std::set<std::string>& AllowedNames()
{
    static auto* names = new std::set<std::string>();
    return *names;
}

bool RemoteMessageAllowed(const std::string& name)
{
    std::lock_guard guard(AllowedLock());
    return AllowedNames().count(name) != 0;
}

// --- peer check -----------------------------------------------------------------------------

std::mutex& CredLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

// Guarded by CredLock. An empty function means that KernelCredentials is used.
PeerCredentials& CurrentCredentials()
{
    static auto* fn = new PeerCredentials();
    return *fn;
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends.
bool KernelCredentials(int fd, uid_t* uid, pid_t* pid)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    *uid = cred.uid;
    *pid = cred.pid;
    return true;
}

// The peer's pid when it runs as our user; 0 (and a log line) otherwise.
pid_t OurPeer(int fd, const char* side)
{
    PeerCredentials fn;
    {
        // The function is copied under the lock and called outside it, so it may take its time or
        // call SetPeerCredentials itself.
        std::lock_guard guard(CredLock());
        fn = CurrentCredentials();
    }
    uid_t uid = 0;
    pid_t pid = 0;
    bool known = fn ? fn(fd, &uid, &pid) : KernelCredentials(fd, &uid, &pid);
    // A pid of 0 or less is refused too, since 0 is how callers learn of a refusal.
    if (!known || uid != ::getuid() || pid <= 0) {
        qWarning("window layer: %s of another user (uid %d) was refused", side,
                 known ? int(uid) : -1);
        return 0;
    }
    return pid;
}

// --- sockets ----------------------------------------------------------------------------------

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    // Not copyable, because two owners would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Limits each single send or receive, not a whole frame. 1500 ms becomes 1 s and 500000
// microseconds; 0 sets no limit.
void SetTimeouts(int fd, int ms)
{
    timeval tv {ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return; without it SIGPIPE could
        // end the process. A send may take only part of the bytes, hence the loop.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd, out + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed early; an expired time-out comes back as a negative result.
        // Both fail the read.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The head and body as ReadFrame expects them, numbers in big-endian order. A body of 4 bytes
// gives a frame of 20.
std::vector<uint8_t> Frame(uint16_t kind, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out = {'V', 'L', 'W', 'M'};
    vl::be::AppendU16(out, kVersion);
    vl::be::AppendU16(out, kind);
    vl::be::AppendU32(out, uint32_t(body.size()));
    vl::be::AppendU32(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One frame; false (with `why`) for a head that is not ours or a body over the bound.
bool ReadFrame(int fd, uint16_t* kind, std::vector<uint8_t>* body, const char** why)
{
    uint8_t head[kHead];
    if (!ReadAll(fd, head, kHead)) {
        *why = "short head";
        return false;
    }
    if (std::memcmp(head, "VLWM", 4) != 0 || vl::be::GetU16(head + 4) != kVersion || vl::be::GetU32(head + 12) != 0) {
        *why = "bad head";
        return false;
    }
    *kind = vl::be::GetU16(head + 6);
    uint32_t size = vl::be::GetU32(head + 8);
    // Checked before the resize, so a false size in the head cannot make this process allocate a
    // huge buffer.
    if (size > kMaxIpcBody) {
        *why = "body over the bound";
        return false;
    }
    body->resize(size);
    if (size && !ReadAll(fd, body->data(), size)) {
        *why = "short body";
        return false;
    }
    return true;
}

// A reader over a body that never reads past its end.
struct Reader {
    // A reference: the body must outlive the reader.
    const std::vector<uint8_t>& b;
    size_t at = 0;
    bool ok = true;
    bool Need(size_t n)
    {
        // at does not pass b.size(), so the subtraction cannot wrap. Once ok is false it stays
        // false and every later read gives zero or empty, so callers can read all fields and check
        // once at the end.
        if (!ok || b.size() - at < n)
            ok = false;
        return ok;
    }
    uint32_t U32()
    {
        if (!Need(4))
            return 0;
        uint32_t v = vl::be::GetU32(b.data() + at);
        at += 4;
        return v;
    }
    uint64_t U64()
    {
        if (!Need(8))
            return 0;
        uint64_t v = vl::be::GetU64(b.data() + at);
        at += 8;
        return v;
    }
    std::vector<uint8_t> Bytes(uint32_t n)
    {
        if (!Need(n))
            return {};
        std::vector<uint8_t> v(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n));
        at += n;
        return v;
    }
    // Text in the form AppendText writes. If the length cannot be read, n is 0 and Bytes returns
    // nothing, because ok is already false.
    std::string Text()
    {
        uint32_t n = U32();
        auto v = Bytes(n);
        return std::string(v.begin(), v.end());
    }
    // Extra bytes after the last field also fail, not just missing ones.
    bool AtEnd() const { return ok && at == b.size(); }
};

// A four-byte length and then the bytes, with no terminator: "ab" becomes 00 00 00 02 61 62.
void AppendText(std::vector<uint8_t>& out, const std::string& s)
{
    vl::be::AppendU32(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// A connection to another process's socket, checked to be ours; -1 when it is gone.
int Connect(int pid, int timeoutMs)
{
    // The path must leave room for its terminating zero, which the copy into sun_path includes.
    const std::string path = WindowSocketPath(pid);
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved at once, because close may change errno. The unlink below needs both signs, a
        // refused connection and a pid that no longer exists, so a live process that is slow to
        // listen keeps its socket.
        int err = errno;
        ::close(fd);
        // A socket left by a process that ended without removing it.
        if (err == ECONNREFUSED && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink(path.c_str());
        return -1;
    }
    SetTimeouts(fd, timeoutMs);
    // The peer must be the very process that the file name promises, not merely one of the same
    // user.
    if (OurPeer(fd, "a window server") != pid) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one request and reads its answer; false when the process did not answer.
bool Ask(int pid, uint16_t kind, const std::vector<uint8_t>& body, int timeoutMs, uint16_t wantKind,
         std::vector<uint8_t>* answer)
{
    // Each request has its own connection, closed by Fd on every return.
    Fd fd(Connect(pid, timeoutMs));
    if (fd.fd < 0 || !WriteAll(fd.fd, Frame(kind, body)))
        return false;
    uint16_t got = 0;
    const char* why = nullptr;
    // An answer of another kind counts as none. The reason for a bad frame is not passed on.
    return ReadFrame(fd.fd, &got, answer, &why) && got == wantKind;
}

// --- handles of other processes' windows -------------------------------------------------------

constexpr uintptr_t kRemoteBase = uintptr_t(1) << 40;

// Maps windows of other processes to handles from kRemoteBase up, above the 32-bit range of local
// ids. Entries are not removed, so a pair keeps its handle for the life of this process.
struct RemoteWindows {
    std::mutex lock;
    std::map<uint64_t, uintptr_t> byKey;  // pid << 32 | window -> index
    // The position here is the handle minus kRemoteBase.
    std::vector<std::pair<int, uint32_t>> byIndex;
};

RemoteWindows& Remotes()
{
    static auto* r = new RemoteWindows();
    return *r;
}

HWND RemoteHandle(int pid, uint32_t window)
{
    if (!window)
        return nullptr;
    auto& r = Remotes();
    std::lock_guard guard(r.lock);
    // Process 5 and window 7 give the key 0x0000000500000007.
    uint64_t key = (uint64_t(uint32_t(pid)) << 32) | window;
    // Proposes the next free index; a known pair keeps its old one. The very first pair gets index
    // 0 and thus the handle 0x10000000000.
    auto [it, added] = r.byKey.emplace(key, r.byIndex.size());
    if (added)
        r.byIndex.emplace_back(pid, window);
    return reinterpret_cast<HWND>(kRemoteBase + it->second);
}

// False for local handles, null included, and for values above the base that were not handed out.
bool Resolve(HWND hwnd, int* pid, uint32_t* window)
{
    auto v = reinterpret_cast<uintptr_t>(hwnd);
    if (v < kRemoteBase)
        return false;
    auto& r = Remotes();
    std::lock_guard guard(r.lock);
    if (v - kRemoteBase >= r.byIndex.size())
        return false;
    std::tie(*pid, *window) = r.byIndex[v - kRemoteBase];
    return true;
}

// Gives 0 for a remote handle, so another process's window is not passed on as one of this
// process.
uint32_t LocalId(HWND hwnd)
{
    auto v = reinterpret_cast<uintptr_t>(hwnd);
    return v <= 0xFFFFFFFFu ? uint32_t(v) : 0;
}

// --- the answering side ------------------------------------------------------------------------

// Runs `fn` on the GUI thread and waits for it, up to the time-out or until the service
// stops; false when it did not run.
bool OnGuiAndWait(std::function<void()> fn, const std::atomic<bool>& stopping, int timeoutMs)
{
    struct Done {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared with the queued call, which may still be running after the waiter gave up and
    // returned.
    auto done = std::make_shared<Done>();
    core::RunOnGui([fn = std::move(fn), done] {
        fn();
        // fn runs before the lock is taken, so the waiter can meanwhile time out or notice the
        // stop.
        std::lock_guard guard(done->lock);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock lock(done->lock);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Wakes at least every 100 ms to look at stopping, which nobody signals through cv. Otherwise
    // a GUI thread that stops the service would wait in join for this thread, while this thread
    // waits for the GUI thread until the full time-out.
    while (!done->done && !stopping.load()) {
        if (done->cv.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                             std::chrono::milliseconds(100))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return done->done;
}

std::vector<uint8_t> AnswerFind(const std::vector<uint8_t>& body, const std::atomic<bool>& stopping, bool* ok)
{
    Reader r {body};
    // Bit 1 says a class was given and bit 2 a title, so an absent one differs from an empty one.
    // Flags of 2 search by title alone.
    uint32_t flags = r.U32();
    std::wstring cls = vl::Utf8ToWide(r.Text());
    std::wstring title = vl::Utf8ToWide(r.Text());
    *ok = r.AtEnd();
    std::vector<uint8_t> out;
    // Shared with the GUI thread's call, which may still run after a time-out here.
    auto found = std::make_shared<std::atomic<uint32_t>>(0);
    if (*ok) {
        OnGuiAndWait(
            [found, flags, cls, title] {
                HWND h = ::FindWindowExW(nullptr, nullptr, (flags & 1) ? cls.c_str() : nullptr,
                                         (flags & 2) ? title.c_str() : nullptr);
                found->store(LocalId(h));
            },
            stopping, kFindTimeoutMs);
    }
    // A time-out leaves 0 here, the same answer as no window found.
    vl::be::AppendU32(out, found->load());
    return out;
}

std::vector<uint8_t> AnswerMessage(uint16_t kind, const std::vector<uint8_t>& body, pid_t peer,
                                   const std::atomic<bool>& stopping, bool* ok)
{
    Reader r {body};
    // The fields must be read in the order Encode writes them.
    uint32_t window = r.U32();
    uint32_t sender = r.U32();
    uint32_t message = r.U32();
    std::string name = r.Text();
    uint64_t wParam = r.U64();
    uint64_t lParam = r.U64();
    uint64_t dwData = r.U64();
    uint32_t cb = r.U32();
    // The data has its own bound, apart from the one on the whole body.
    if (cb > kMaxIpcData)
        r.ok = false;
    // Two forms pass the check below: a sent WM_COPYDATA without a name, or number 0 with the name
    // of a registered message.
    std::vector<uint8_t> data = r.Bytes(cb);
    *ok = r.AtEnd() && ((message == WM_COPYDATA && name.empty() && kind == kSend) || (message == 0 && !name.empty()));
    std::vector<uint8_t> out;
    // Shared with the GUI thread's call, which may still run after a time-out here.
    struct Outcome {
        std::atomic<int64_t> result {0};
        // Starts as refused, which is what the asker hears if the call has not begun in time or
        // the name is not allowed.
        std::atomic<uint32_t> status {kRefused};
    };
    auto outcome = std::make_shared<Outcome>();
    if (*ok && message == 0 && !RemoteMessageAllowed(name)) {
        // Its parameters might be read as addresses of this process: it is not delivered.
        qWarning("window layer: registered message \"%s\" from process %d dropped (not allowed from "
                 "another process)",
                 name.c_str(), int(peer));
    } else if (*ok) {
        HWND target = reinterpret_cast<HWND>(uintptr_t(window));
        // Gives the sender's window a handle of this process, so the receiver can answer through
        // it; null when no sender was named.
        HWND from = RemoteHandle(peer, sender);
        // Moved to shared storage because the lambda may run after this function has returned.
        auto copy = std::make_shared<std::vector<uint8_t>>(std::move(data));
        OnGuiAndWait(
            [=] {
                // Checked on the GUI thread just before delivery, as the window may have gone
                // since the asker found it.
                if (!window || !::IsWindow(target)) {
                    outcome->status = kNoWindow;
                    return;
                }
                // Set before the handler runs: one that takes longer than the 10 seconds allowed
                // is answered as delivered with result 0.
                outcome->status = kDelivered;
                if (message == WM_COPYDATA) {
                    // The receiver reads its own copy, as on Windows, valid during the call.
                    COPYDATASTRUCT cds;
                    cds.dwData = ULONG_PTR(dwData);
                    cds.cbData = cb;
                    cds.lpData = cb ? copy->data() : nullptr;
                    outcome->result = ::SendMessageW(target, WM_COPYDATA, WPARAM(from), LPARAM(&cds));
                    return;
                }
                // Registered numbers can differ between processes, so the name is turned into this
                // process's own number.
                UINT number = ::RegisterWindowMessageW(vl::Utf8ToWide(name).c_str());
                if (kind == kSend)
                    outcome->result = ::SendMessageW(target, number, WPARAM(wParam), LPARAM(lParam));
                else
                    ::PostMessageW(target, number, WPARAM(wParam), LPARAM(lParam));
            },
            stopping, 10000);
    }
    // Twelve bytes in all: the result in the first 8 and the status at offset 8, where RemoteSend
    // and RemotePost read it.
    vl::be::AppendU64(out, uint64_t(outcome->result.load()));
    vl::be::AppendU32(out, outcome->status.load());
    return out;
}

// One thread accepts connections and serves them in turn, so a slow request holds up the next.
// m_lock keeps Start and Stop from overlapping.
class Service {
public:
    void Start()
    {
        std::lock_guard guard(m_lock);
        // Already running; a second Start changes nothing.
        if (m_thread.joinable())
            return;
        m_path = WindowSocketPath(int(::getpid()));
        if (m_path.empty() || m_path.size() >= sizeof(sockaddr_un::sun_path)) {
            qWarning("window layer: no private runtime folder: windows are not shared with the client's other "
                     "processes");
            return;
        }
        // Non-blocking, so accept4 cannot hang when a client goes away between poll and accept.
        // Accepted connections do block, within their time-outs.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        ::unlink(m_path.c_str());
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, m_path.c_str(), m_path.size() + 1);
        // The mode is narrowed before listen; until then no connection can be made, so none gets
        // in under the wider mode.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(m_path.c_str(), 0600) != 0 ||
            ::listen(fd, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
            qWarning("window layer: the window socket could not be opened: %s", std::strerror(errno));
            ::close(fd);
            ::unlink(m_path.c_str());
            return;
        }
        // These are set before the thread starts, since Run reads them at once. Resetting
        // m_stopping lets the service start again after a Stop.
        m_listen = fd;
        m_stopping = false;
        m_thread = std::thread([this] { Run(); });
    }

    void Stop()
    {
        std::lock_guard guard(m_lock);
        if (!m_thread.joinable())
            return;
        // Raised before the byte is written, so that the thread woken by the pipe sees it.
        m_stopping = true;
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
        // The thread must be gone before the descriptors it polls are closed, or their numbers
        // could be reused under it.
        m_thread.join();
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        m_listen = m_wake[0] = m_wake[1] = -1;
        ::unlink(m_path.c_str());
    }

private:
    void Run()
    {
        for (;;) {
            // Waits without a time limit; the pipe is what ends the wait on Stop. After an
            // interrupted poll the zeroed revents lead to another round.
            pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (m_stopping)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            Fd conn(::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC));
            if (conn.fd < 0)
                continue;
            Serve(conn.fd);
        }
    }

    // One request and one answer per connection; Run closes it afterwards.
    void Serve(int fd)
    {
        SetTimeouts(fd, kIoTimeoutMs);
        // Nothing from another user is read, let alone delivered.
        const pid_t peer = OurPeer(fd, "a window message from a process");
        if (!peer)
            return;
        uint16_t kind = 0;
        std::vector<uint8_t> body;
        const char* why = nullptr;
        if (!ReadFrame(fd, &kind, &body, &why)) {
            qWarning("window layer: a window message from process %d was refused (%s)", int(peer), why);
            return;
        }
        // Stays false for an unknown kind, which is then refused like a malformed body.
        bool ok = false;
        std::vector<uint8_t> answer;
        uint16_t answerKind = 0;
        if (kind == kFind) {
            answer = AnswerFind(body, m_stopping, &ok);
            answerKind = kFindAnswer;
        } else if (kind == kSend || kind == kPost) {
            answer = AnswerMessage(kind, body, peer, m_stopping, &ok);
            answerKind = kSendAnswer;
        }
        if (!ok) {
            qWarning("window layer: a window message from process %d was refused (malformed request)", int(peer));
            // No answer is sent: the asker sees the connection close, and its Ask fails.
            return;
        }
        // The result is not needed, as the asker may have stopped waiting.
        WriteAll(fd, Frame(answerKind, answer));
    }

    std::mutex m_lock;
    std::thread m_thread;
    // Atomic because the service thread reads it without m_lock, which Stop holds while it joins.
    std::atomic<bool> m_stopping {false};
    std::string m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
};

Service& TheService()
{
    // Not destroyed at exit: the destructor of a std::thread that is still joinable would end the
    // program. StopAtExit does the shutdown.
    static auto* s = new Service();
    return *s;
}

// The pids of the other processes that answer, from the socket names.
std::vector<int> OtherProcesses()
{
    std::vector<int> pids;
    const std::string folder = vl::RuntimeFolder();
    if (folder.empty())
        return pids;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return pids;
    while (dirent* e = ::readdir(d)) {
        int pid = 0;
        char tail[8] = {};
        // "wnd-4321.sock" gives pid 4321 and the tail "sock". Up to five characters are read, so a
        // longer ending such as "socks" does not match. A name left by an ended process can still
        // be listed; Ask then fails for it.
        if (std::sscanf(e->d_name, "wnd-%d.%5s", &pid, tail) == 2 && std::strcmp(tail, "sock") == 0 && pid > 0 &&
            pid != int(::getpid()))
            pids.push_back(pid);
    }
    ::closedir(d);
    return pids;
}

// The message's data as it travels; false when it may not travel.
bool Encode(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool post, int* pid, std::vector<uint8_t>* body)
{
    // Every refusal below sets the last error, and the public functions pass it on as it is.
    uint32_t window = 0;
    if (!Resolve(hwnd, pid, &window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::string name;
    const COPYDATASTRUCT* cds = nullptr;
    if (msg == WM_COPYDATA) {
        // The data belongs to the caller only for the length of a send, so WM_COPYDATA cannot be
        // posted.
        if (post) {
            SetLastError(ERROR_MESSAGE_SYNC_ONLY);
            return false;
        }
        cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // A null structure is let through and travels as zero dwData with no bytes; a size without
        // a pointer is an error.
        if (cds && (cds->cbData > kMaxIpcData || (cds->cbData && !cds->lpData))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    } else {
        // Only the name means the same in both processes. A message number without a registered
        // name stops here.
        name = vl::WideToUtf8(core::RegisteredMessageName(msg));
        if (name.empty()) {
            qWarning("window layer: message 0x%04X does not go to another process (only WM_COPYDATA and "
                     "registered messages do)",
                     msg);
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    }
    // The order of these fields is the format AnswerMessage reads; change both together, and
    // kVersion with them.
    vl::be::AppendU32(*body, window);
    vl::be::AppendU32(*body, msg == WM_COPYDATA ? LocalId(reinterpret_cast<HWND>(wParam)) : 0);
    vl::be::AppendU32(*body, msg == WM_COPYDATA ? WM_COPYDATA : 0);
    AppendText(*body, name);
    // For WM_COPYDATA the parameters are a window and a pointer of this process. They mean nothing
    // elsewhere, so zeros are sent and the receiver builds its own.
    vl::be::AppendU64(*body, msg == WM_COPYDATA ? 0 : uint64_t(wParam));
    vl::be::AppendU64(*body, msg == WM_COPYDATA ? 0 : uint64_t(lParam));
    vl::be::AppendU64(*body, cds ? uint64_t(cds->dwData) : 0);
    const uint32_t cb = cds ? cds->cbData : 0;
    vl::be::AppendU32(*body, cb);
    if (cb) {
        const auto* p = static_cast<const uint8_t*>(cds->lpData);
        body->insert(body->end(), p, p + cb);
    }
    return true;
}

} // namespace

// Returns the function used before, so a caller can put it back; an empty one restores the
// kernel's check. The exchange is done under a single lock.
PeerCredentials SetPeerCredentials(PeerCredentials credentials)
{
    std::lock_guard guard(CredLock());
    PeerCredentials previous = std::move(CurrentCredentials());
    CurrentCredentials() = std::move(credentials);
    return previous;
}

// OtherProcesses parses this same name, so the two must change together. The folder is joined
// without a separator, and with no folder the path is empty, which callers take as no sharing.
std::string WindowSocketPath(int pid)
{
    const std::string folder = vl::RuntimeFolder();
    return folder.empty() ? std::string() : folder + "wnd-" + std::to_string(pid) + ".sock";
}

// Tells only that the handle was given out for another process's window, not that the window still
// exists.
bool IsRemoteWindow(HWND hwnd)
{
    int pid;
    uint32_t window;
    return Resolve(hwnd, &pid, &window);
}

// 0 for a local or unknown handle.
int RemoteWindowProcess(HWND hwnd)
{
    int pid = 0;
    uint32_t window;
    return Resolve(hwnd, &pid, &window) ? pid : 0;
}

HWND FindRemoteWindow(LPCWSTR className, LPCWSTR windowName)
{
    // An atom names a class of this process only.
    if (className && reinterpret_cast<uintptr_t>(className) < 0x10000)
        return nullptr;
    std::vector<uint8_t> body;
    // The flags that AnswerFind reads: class and title both given make 3.
    vl::be::AppendU32(body, (className ? 1u : 0u) | (windowName ? 2u : 0u));
    AppendText(body, className ? vl::WideToUtf8(className) : std::string());
    AppendText(body, windowName ? vl::WideToUtf8(windowName) : std::string());
    // The first process with a match wins, in the order the folder lists them. One that fails to
    // answer, or answers with the wrong size, is passed over, though waiting for it takes time.
    for (int pid : OtherProcesses()) {
        std::vector<uint8_t> answer;
        if (!Ask(pid, kFind, body, kFindTimeoutMs, kFindAnswer, &answer) || answer.size() != 4)
            continue;
        if (uint32_t window = vl::be::GetU32(answer.data()))
            return RemoteHandle(pid, window);
    }
    return nullptr;
}

// Blocks until the other process answers. A return of 0 can be the receiver's real result as well
// as a failure.
LRESULT RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs)
{
    int pid = 0;
    std::vector<uint8_t> body;
    if (!Encode(hwnd, msg, wParam, lParam, false, &pid, &body))
        return 0;
    std::vector<uint8_t> answer;
    // Capped at 60000 ms, which also keeps a huge value such as 0xFFFFFFFF from turning negative
    // as an int.
    if (!Ask(pid, kSend, body, int(std::min<UINT>(timeoutMs, 60000)), kSendAnswer, &answer) || answer.size() != 12) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    // A vanished window and a refused message look the same to the caller.
    if (vl::be::GetU32(answer.data() + 8) != kDelivered) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Goes through int64_t so that a negative result keeps its sign.
    return LRESULT(int64_t(vl::be::GetU64(answer.data())));
}

// Waits for the other side's answer, although not for the message to be handled: TRUE means that
// process found the window and took the message.
BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    int pid = 0;
    std::vector<uint8_t> body;
    if (!Encode(hwnd, msg, wParam, lParam, true, &pid, &body))
        return FALSE;
    std::vector<uint8_t> answer;
    if (!Ask(pid, kPost, body, kIoTimeoutMs, kSendAnswer, &answer) || answer.size() != 12 ||
        vl::be::GetU32(answer.data() + 8) != kDelivered) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// The same pair gives the same handle each time; null for a pid that is not positive or a window
// of 0.
HWND RemoteWindowHandle(int pid, uint32_t window)
{
    return pid > 0 ? RemoteHandle(pid, window) : nullptr;
}

// To be called in the receiving process, whose list this is. wParam and lParam arrive as the
// sender's raw numbers, so allow only messages whose handler does not use them as addresses.
void AllowRemoteMessage(const std::wstring& name)
{
    std::lock_guard guard(AllowedLock());
    AllowedNames().insert(vl::WideToUtf8(name));
}

void StartWindowService()
{
    TheService().Start();
}

// Waits for the service thread to end and removes the socket file; does nothing when the service
// is not running.
void StopWindowService()
{
    TheService().Stop();
}

} // namespace vl::mfc::desktop

namespace {

// Qt runs this while the application object is being destroyed, so no request is served after
// that.
void StopAtExit()
{
    vl::mfc::desktop::StopWindowService();
}

// Every program of the client that runs windows answers the others from its start.
void StartWithApplication()
{
    vl::mfc::desktop::StartWindowService();
    qAddPostRoutine(StopAtExit);
}

} // namespace

// Runs StartWithApplication when the QCoreApplication object is constructed, so programs need no
// call of their own.
Q_COREAPP_STARTUP_FUNCTION(StartWithApplication)
