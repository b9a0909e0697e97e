/*
 * Runs COM objects in a separate program and reaches them over a Unix stream socket. The client
 * side finds the class's program in the registry, listens at a socket named after its own process
 * id, starts the program and accepts that child alone. The server side connects back to its parent
 * and answers one request at a time until the connection ends or it has been idle too long. Both
 * exchange the same framed create, call and release messages, in which objects are numbers. A
 * proxy factory (client) and a stub (server) must be registered for an interface before an object
 * is created with it.
 */
#include "com/local_server.h"

#include "com/guid.h"
#include "com/registry.h"
#include "win/bytes.h"
#include "win/codepage.h"
#include "win/debug.h"
#include "win/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vl::com {

namespace {

// Starts the 16-byte frame header: magic (4), version (2), kind (2), body size (4) and four zero
// bytes that ReadFrame does not look at. ReadFrame refuses another magic or version, so both
// programs must agree on them.
constexpr char kMagic[4] = {'V', 'L', 'C', 'O'};
constexpr uint16_t kVersion = 1;
// An answer carries its request's kind with kAnswer added: a call (2) is answered by 0x82, which
// lets Exchange check that the reply fits.
constexpr uint16_t kCreate = 1, kCall = 2, kRelease = 3, kAnswer = 0x80;
// Bounds each wait for more bytes, not the whole answer. A member that runs longer than this costs
// the client its connection.
constexpr int kCallTimeoutMs = 30000;

// Guards both tables below. Entries are copied out and the lock dropped before a factory, a stub
// or CoCreateInstance runs, so these can use the tables themselves without a deadlock.
std::mutex g_tableLock;
std::map<GUID, LocalProxyFactory>& Proxies()
{
    // Allocated once and never freed, so the table is still there for code that runs during static
    // destruction.
    static auto* m = new std::map<GUID, LocalProxyFactory>();
    return *m;
}
std::map<GUID, LocalStub>& Stubs()
{
    static auto* m = new std::map<GUID, LocalStub>();
    return *m;
}
std::atomic<int> g_startTimeoutMs {10000};
// One activation at a time: the meeting point is named after this process.
std::mutex g_activationLock;
// The programs started here, by class, while their connection lasts (guarded by the
// activation lock).
std::map<GUID, std::shared_ptr<LocalChannel>>& RunningServers()
{
    static auto* m = new std::map<GUID, std::shared_ptr<LocalChannel>>();
    return *m;
}

void Warn(const char* what)
{
    std::fprintf(stderr, "local server: %s\n", what);
}

// Also true when poll reports a hang-up or an error; the recv or accept that follows then finds it
// out. A negative timeout waits without end.
bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p {fd, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error; SIGPIPE would by default
        // end the process. send may take only part of the bytes, hence the loop.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n, int timeoutMs)
{
    while (n) {
        if (timeoutMs >= 0 && !WaitReadable(fd, timeoutMs))
            return false;
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        // 0 means that the peer closed the connection, which is a failure here because bytes are
        // still owed.
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool SendFrame(int fd, uint16_t kind, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    vl::be::AppendU16(out, kVersion);
    vl::be::AppendU16(out, kind);
    vl::be::AppendU32(out, uint32_t(body.size()));
    vl::be::AppendU32(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return WriteAll(fd, out.data(), out.size());
}

// False for a broken connection or a frame out of form (logged).
bool ReadFrame(int fd, uint16_t* kind, std::vector<uint8_t>* body, int timeoutMs)
{
    uint8_t head[16];
    if (!ReadAll(fd, head, sizeof head, timeoutMs))
        return false;
    if (std::memcmp(head, kMagic, 4) != 0 || vl::be::GetU16(head + 4) != kVersion) {
        Warn("refused a frame of another kind of peer");
        return false;
    }
    *kind = vl::be::GetU16(head + 6);
    const uint32_t size = vl::be::GetU32(head + 8);
    // Checked before the body is allocated, since the 32-bit size field could otherwise ask for
    // almost 4 GB.
    if (size > kMaxLocalBody) {
        Warn("refused a frame over the size limit");
        return false;
    }
    body->assign(size, 0);
    return ReadAll(fd, body->data(), size, timeoutMs);
}

// Appends 16 bytes in the order ReadGuid takes them; a class id and an interface id make the
// 32-byte body of a create request.
void AppendGuid(std::vector<uint8_t>& out, const GUID& g)
{
    vl::be::AppendU32(out, g.Data1);
    vl::be::AppendU16(out, g.Data2);
    vl::be::AppendU16(out, g.Data3);
    out.insert(out.end(), g.Data4, g.Data4 + 8);
}

GUID ReadGuid(const uint8_t* p)
{
    GUID g {};
    g.Data1 = vl::be::GetU32(p);
    g.Data2 = vl::be::GetU16(p + 4);
    g.Data3 = vl::be::GetU16(p + 6);
    std::memcpy(g.Data4, p + 8, 8);
    return g;
}

// Asks the kernel who holds the other end of the connection. The user id alone would let in any
// process of the same user, so the process id must match too.
bool PeerIs(int fd, pid_t pid)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid() && cred.pid == pid;
}

// The client passes its own process id and the server its parent's, so the two paths agree only
// when the server is a direct child of the client. Empty when there is no runtime folder.
std::string MeetingPoint(pid_t client)
{
    const std::string folder = vl::RuntimeFolder();
    return folder.empty() ? std::string() : folder + "com-" + std::to_string(client) + ".sock";
}

// The program of a LocalServer32 value: a quoted path, or the whole value.
std::wstring ServerProgram(const std::wstring& value)
{
    // "/opt/my app/srv" in quotes gives the path between them and drops what follows. An unclosed
    // quote gives an empty text, which the caller reports as CO_E_SERVER_EXEC_FAILURE. An unquoted
    // value is not split at spaces.
    if (!value.empty() && value[0] == L'"') {
        auto end = value.find(L'"', 1);
        return end == std::wstring::npos ? std::wstring() : value.substr(1, end - 1);
    }
    return value;
}

// Listens at the meeting point, starts the program and takes the connection of that child
// only; -1 on failure (the child, when started, is ended and reaped).
int StartAndConnect(const std::wstring& program, pid_t* childOut)
{
    const std::string path = MeetingPoint(::getpid());
    // >= leaves room for the terminator, which the memcpy below copies as well.
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path))
        return -1;
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // bind creates the socket file, so the mask is narrowed first; chmod alone would leave a
    // moment with wider permissions.
    const mode_t old = ::umask(077);
    const bool bound = ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(listener, 4) != 0) {
        ::close(listener);
        ::unlink(path.c_str());
        return -1;
    }
    // Started only once the socket is listening: the server tries to connect once and gives up if
    // nobody is there.
    const pid_t child = vl::StartProcess({program, L"-Embedding"});
    int fd = -1;
    if (child > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_startTimeoutMs.load());
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            // The deadline is fixed, so refused connections do not extend it: with 10000 ms
            // allowed and 3000 spent, the next wait is at most 7000.
            if (left <= 0 || !WaitReadable(listener, int(left)))
                break;
            int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            if (PeerIs(c, child)) {
                fd = c;
                break;
            }
            Warn("refused a connection that is not from the started program");
            ::close(c);
        }
    }
    ::close(listener);
    ::unlink(path.c_str());
    if (fd < 0 && child > 0) {
        vl::TerminateProcess(child);
        vl::WaitProcess(child, 2000);
    }
    *childOut = child;
    return fd;
}

} // namespace

// ---- the client -------------------------------------------------------------------------------

LocalChannel::LocalChannel(int fd, pid_t pid) : m_fd(fd), m_pid(pid) {}

LocalChannel::~LocalChannel()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Sends one request and waits for its answer under m_lock, so that threads cannot mix their frames
// and the answer read belongs to the request just sent. The first four bytes of the answer are the
// HRESULT; they stay in *answer, and callers skip them.
HRESULT LocalChannel::Exchange(uint16_t kind, const std::vector<uint8_t>& body, std::vector<uint8_t>* answer)
{
    std::lock_guard guard(m_lock);
    if (m_fd < 0)
        return RPC_E_DISCONNECTED;
    uint16_t got = 0;
    if (!SendFrame(m_fd, kind, body) || !ReadFrame(m_fd, &got, answer, kCallTimeoutMs) ||
        got != (kind | kAnswer) || answer->size() < 4) {
        ::close(m_fd);
        // After a failed exchange a late answer could be taken for the next one, so the channel is
        // given up for good and later calls return RPC_E_DISCONNECTED at once.
        m_fd = -1;
        return RPC_E_DISCONNECTED;
    }
    return HRESULT(int32_t(vl::be::GetU32(answer->data())));
}

HRESULT LocalChannel::Create(REFCLSID clsid, REFIID iid, uint32_t* object)
{
    std::vector<uint8_t> body, answer;
    AppendGuid(body, clsid);
    AppendGuid(body, iid);
    HRESULT hr = Exchange(kCreate, body, &answer);
    if (hr == RPC_E_DISCONNECTED)
        return hr;
    // Result and object number, four bytes each. The server sends both even on failure, with 0 as
    // the number.
    if (answer.size() != 8)
        return RPC_E_DISCONNECTED;
    *object = vl::be::GetU32(answer.data() + 4);
    return hr;
}

HRESULT LocalChannel::Call(uint32_t object, uint32_t method, const std::vector<uint8_t>& args,
    std::vector<uint8_t>* results)
{
    std::vector<uint8_t> body, answer;
    vl::be::AppendU32(body, object);
    vl::be::AppendU32(body, method);
    body.insert(body.end(), args.begin(), args.end());
    HRESULT hr = Exchange(kCall, body, &answer);
    // Results are handed over for a member's failure codes too. After a broken exchange the answer
    // may hold fewer than the four bytes skipped here.
    if (hr != RPC_E_DISCONNECTED && results)
        results->assign(answer.begin() + 4, answer.end());
    return hr;
}

// The outcome is dropped, as a caller giving up an object can do nothing about it.
void LocalChannel::ReleaseObject(uint32_t object)
{
    std::vector<uint8_t> body, answer;
    vl::be::AppendU32(body, object);
    Exchange(kRelease, body, &answer);
}

// Gives up the server's reference with a full round trip, so destroying a proxy can block until
// the server answers or the call times out.
LocalProxyBase::~LocalProxyBase()
{
    m_channel->ReleaseObject(m_object);
}

// A second registration for the same iid replaces the first.
void RegisterLocalProxy(REFIID iid, LocalProxyFactory factory)
{
    std::lock_guard guard(g_tableLock);
    Proxies()[iid] = std::move(factory);
}

void RegisterLocalStub(REFIID iid, LocalStub stub)
{
    std::lock_guard guard(g_tableLock);
    Stubs()[iid] = std::move(stub);
}

void SetLocalServerStartTimeout(int milliseconds)
{
    g_startTimeoutMs = milliseconds;
}

HRESULT CreateLocalServerInstance(REFCLSID clsid, REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    auto value = vl::reg::GetString(vl::reg::Hive::ClassesRoot, L"CLSID\\" + GuidToString(clsid) + L"\\LocalServer32");
    if (!value || value->empty())
        return REGDB_E_CLASSNOTREG;
    const std::wstring program = ServerProgram(*value);
    if (program.empty() || ::access(vl::WideToUtf8(program).c_str(), X_OK) != 0)
        return CO_E_SERVER_EXEC_FAILURE;
    LocalProxyFactory makeProxy;
    {
        // Looked up before activation, so an interface without a proxy fails without starting a
        // program.
        std::lock_guard guard(g_tableLock);
        auto it = Proxies().find(iid);
        if (it == Proxies().end())
            return E_NOINTERFACE;
        makeProxy = it->second;
    }
    // Held through the start and the first Create: two threads asking for one class share a
    // program, and no two starts use the same socket path at once.
    std::lock_guard activation(g_activationLock);
    std::shared_ptr<LocalChannel> channel;
    uint32_t object = 0;
    HRESULT hr = RPC_E_DISCONNECTED;
    // A program that is already running for the class makes the object, unless it has
    // ended meanwhile (it ends by itself when it serves nothing for a while).
    auto running = RunningServers().find(clsid);
    if (running != RunningServers().end()) {
        channel = running->second;
        hr = channel->Create(clsid, iid, &object);
        // Only a lost connection leads to a new start below. Another failure, such as
        // E_NOINTERFACE, came from a live server and goes to the caller.
        if (hr == RPC_E_DISCONNECTED) {
            RunningServers().erase(running);
            if (!vl::IsProcessAlive(channel->ProcessId()))
                vl::WaitProcess(channel->ProcessId(), 0);
        }
    }
    if (hr == RPC_E_DISCONNECTED) {
        pid_t child = 0;
        const int fd = StartAndConnect(program, &child);
        if (fd < 0)
            return CO_E_SERVER_EXEC_FAILURE;
        channel = std::make_shared<LocalChannel>(fd, child);
        hr = channel->Create(clsid, iid, &object);
        if (hr == RPC_E_DISCONNECTED)
            return CO_E_SERVER_EXEC_FAILURE;
        // Kept even when hr is a failure: the program did answer, so the next activation of the
        // class can use it.
        RunningServers()[clsid] = channel;
    }
    if (FAILED(hr))
        return hr;
    // The pointer goes out without AddRef or QueryInterface, so the factory must return a
    // reference the caller can own, at an address valid as interface iid.
    IUnknown* proxy = makeProxy(channel, object);
    if (!proxy)
        return E_OUTOFMEMORY;
    *ppv = proxy;
    return S_OK;
}

pid_t LocalServerProcess(IUnknown* object)
{
    // The cast gives null for an object that is not one of these proxies, and for a null pointer;
    // both answer 0.
    auto* proxy = dynamic_cast<LocalProxyBase*>(object);
    return proxy ? proxy->ServerProcess() : 0;
}

// ---- the server -------------------------------------------------------------------------------

bool IsEmbeddingLaunch(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-Embedding") == 0 || std::strcmp(argv[i], "/Embedding") == 0)
            return true;
    return false;
}

// Without an idle limit the server runs until its connection ends or a request is out of form.
int ServeLocalServer()
{
    return ServeLocalServer(-1);
}

int ServeLocalServer(int idleMs)
{
    const pid_t parent = ::getppid();
    const std::string path = MeetingPoint(parent);
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path))
        return 1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Identity is checked in this direction too: a socket at that path held by a process other
    // than the parent is refused.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIs(fd, parent)) {
        Warn("the program that started this server cannot be reached");
        if (fd >= 0)
            ::close(fd);
        return 1;
    }
    struct Object {
        IUnknown* unk;
        GUID iid;
    };
    std::map<uint32_t, Object> objects;
    // Numbers start at 1, because 0 in an answer says that no object was made.
    uint32_t next = 1;
    uint16_t kind = 0;
    std::vector<uint8_t> body;
    // With an idle time, the wait for the next request is bounded while no object lives.
    auto idleSince = std::chrono::steady_clock::now();
    auto waitMs = [&]() -> int {
        // Without a limit while an object lives; otherwise the rest of the idle time: 5000 allowed
        // and 2000 spent gives 3000. Once it runs out, ReadFrame fails and the loop ends.
        if (idleMs < 0 || !objects.empty())
            return -1;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - idleSince).count();
        return int(std::max<long long>(0, idleMs - spent));
    };
    while (ReadFrame(fd, &kind, &body, waitMs())) {
        // The first four bytes are kept for the result, which is written once the request has run.
        std::vector<uint8_t> answer(4, 0);
        HRESULT hr = S_OK;
        if (kind == kCreate && body.size() == 32) {
            const GUID clsid = ReadGuid(body.data()), iid = ReadGuid(body.data() + 16);
            IUnknown* unk = nullptr;
            bool stubbed;
            {
                std::lock_guard guard(g_tableLock);
                // Tested before creation, since calls on an object whose interface has no stub
                // could not be carried out.
                stubbed = Stubs().count(iid) != 0;
            }
            hr = stubbed ? CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&unk))
                         : E_NOINTERFACE;
            uint32_t id = 0;
            if (SUCCEEDED(hr) && unk) {
                id = next++;
                objects[id] = {unk, iid};
            }
            vl::be::AppendU32(answer, id);
        } else if (kind == kCall && body.size() >= 8) {
            auto it = objects.find(vl::be::GetU32(body.data()));
            LocalStub stub;
            // An unknown object number leaves stub empty and is answered with RPC_E_DISCONNECTED.
            // A known one gets a copy, so the lock is not held while the member runs.
            if (it != objects.end()) {
                std::lock_guard guard(g_tableLock);
                stub = Stubs()[it->second.iid];
            }
            if (!stub) {
                hr = RPC_E_DISCONNECTED;
            } else {
                std::vector<uint8_t> args(body.begin() + 8, body.end()), results;
                hr = stub(it->second.unk, vl::be::GetU32(body.data() + 4), args, results);
                answer.insert(answer.end(), results.begin(), results.end());
            }
        } else if (kind == kRelease && body.size() == 4) {
            auto it = objects.find(vl::be::GetU32(body.data()));
            // Releasing an unknown number changes nothing and is still answered with S_OK.
            if (it != objects.end()) {
                it->second.unk->Release();
                objects.erase(it);
                // Idle time counts from the moment the last object goes, so time spent serving
                // objects is not held against the limit.
                if (objects.empty())
                    idleSince = std::chrono::steady_clock::now();
            }
        } else {
            Warn("refused a request out of form");
            break;
        }
        vl::be::PutU32(answer.data(), uint32_t(hr));
        if (!SendFrame(fd, kind | kAnswer, answer))
            break;
    }
    // Returns the references a client left behind when it ended or dropped the connection without
    // releasing them.
    for (auto& [id, o] : objects)
        o.unk->Release();
    ::close(fd);
    return 0;
}

} // namespace vl::com
