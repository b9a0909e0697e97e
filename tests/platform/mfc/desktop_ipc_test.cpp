// Messages between the client's own processes: a second program (desktop_ipc_peer.cpp)
// is started and spoken to through FindWindow, SendMessage and PostMessage; forged
// requests and requests from another user are refused.
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "mfc_test_util.h"
#include "mfc/desktop.h"
#include "mfc/ipc.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace desk = vl::mfc::desktop;
using vl::mfc::test::PumpUntil;

struct Received {
    HWND from = nullptr;
    ULONG_PTR dwData = 0;
    std::vector<uint8_t> bytes;
};
std::vector<Received> g_received;

LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        const auto* p = static_cast<const uint8_t*>(cds->lpData);
        g_received.push_back({reinterpret_cast<HWND>(wParam), cds->dwData, std::vector<uint8_t>(p, p + cds->cbData)});
        return 5;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The request bytes as the wire has them, written out by hand.
std::vector<uint8_t> Frame(uint16_t kind, const std::vector<uint8_t>& body, const char* magic = "VLWM",
                           uint16_t version = 1, int64_t lengthShift = 0)
{
    std::vector<uint8_t> out(magic, magic + 4);
    auto u16 = [&out](uint16_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); };
    auto u32 = [&out](uint32_t v) {
        out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    u16(version);
    u16(kind);
    u32(uint32_t(int64_t(body.size()) + lengthShift));
    u32(0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A send/post body: window, sender, message, name, wParam, lParam, dwData, cbData, data.
std::vector<uint8_t> MessageBody(uint32_t window, uint32_t message, const std::string& name,
                                 const std::vector<uint8_t>& data, uint32_t cbShift = 0)
{
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    };
    auto u64 = [&](uint64_t v) {
        u32(uint32_t(v >> 32));
        u32(uint32_t(v));
    };
    u32(window);
    u32(0);
    u32(message);
    u32(uint32_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    u64(0);
    u64(0);
    u64(0x2A);
    u32(uint32_t(data.size()) + cbShift);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Writes the bytes to a process's window socket; returns what came back before it closed.
std::vector<uint8_t> Exchange(int pid, const std::vector<uint8_t>& bytes)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string path = desk::WindowSocketPath(pid);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    std::vector<uint8_t> answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        timeval tv {5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        (void)sent;
        ::shutdown(fd, SHUT_WR);
        // The answer comes once the GUI thread ran the request: keep pumping meanwhile.
        uint8_t buf[256];
        for (;;) {
            ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                answer.insert(answer.end(), buf, buf + n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            vl::mfc::test::PumpMessages(10);
        }
    }
    ::close(fd);
    return answer;
}

std::vector<uint8_t> Utf16Le(const std::u16string& s)
{
    std::vector<uint8_t> out;
    for (char16_t c : s)
        out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8)});
    out.insert(out.end(), {0, 0});
    return out;
}

std::string Digest(const std::vector<uint8_t>& b)
{
    if (b.size() > 64) {
        uint32_t h = 2166136261u;
        for (uint8_t c : b)
            h = (h ^ c) * 16777619u;
        return "len" + std::to_string(b.size()) + ":fnv" + std::to_string(h);
    }
    std::string out;
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

class IpcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSW wc {};
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = L"VelmorIpcTest";
        RegisterClassW(&wc);
    }

    void SetUp() override
    {
        g_received.clear();
        window = CreateWindowExW(0, L"VelmorIpcTest", L"测试窗口", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        peer.start(VL_IPC_PEER_PROGRAM, QStringList());
        ASSERT_TRUE(peer.waitForStarted(10000));
        ASSERT_TRUE(WaitForLine("ready "));
        peerPid = int(peer.processId());
    }

    void TearDown() override
    {
        desk::SetPeerCredentials({});
        if (HWND p = FindWindowW(L"VelmorIpcPeer", nullptr))
            PostMessageW(p, RegisterWindowMessageW(L"VelmorIpcQuit"), 0, 0);
        if (!peer.waitForFinished(10000))
            peer.kill();
        peer.waitForFinished(5000);
        DestroyWindow(window);
    }

    // Waits for a line of the peer's output that starts with `prefix`; returns it whole.
    bool WaitForLine(const std::string& prefix, std::string* line = nullptr)
    {
        return PumpUntil(
            [&] {
                output += peer.readAllStandardOutput().toStdString();
                for (size_t at = 0; at < output.size();) {
                    size_t end = output.find('\n', at);
                    if (end == std::string::npos)
                        break;
                    std::string l = output.substr(at, end - at);
                    if (l.rfind(prefix, 0) == 0) {
                        if (line)
                            *line = l;
                        output.erase(0, end + 1);
                        return true;
                    }
                    at = end + 1;
                }
                return false;
            },
            15000);
    }

    // The lines the peer wrote so far (and takes them).
    std::string PeerOutput()
    {
        vl::mfc::test::PumpMessages(100);
        output += peer.readAllStandardOutput().toStdString();
        std::string all;
        all.swap(output);
        return all;
    }

    HWND window = nullptr;
    QProcess peer;
    int peerPid = 0;
    std::string output;
};

TEST_F(IpcTest, FindWindowFindsTheOtherProcessByClassAndTitle)
{
    HWND both = FindWindowW(L"VelmorIpcPeer", L"对方窗口");
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(desk::IsRemoteWindow(both));
    EXPECT_EQ(desk::RemoteWindowProcess(both), peerPid);
    EXPECT_EQ(FindWindowW(L"VelmorIpcPeer", nullptr), both);
    EXPECT_EQ(FindWindowW(nullptr, L"对方窗口"), both);
    EXPECT_EQ(FindWindowW(L"velmoripcpeer", nullptr), both);  // class names ignore case
    EXPECT_EQ(FindWindowW(L"VelmorIpcPeer", L"别的窗口"), nullptr);
    // A window of this process is found here first.
    EXPECT_EQ(FindWindowW(L"VelmorIpcTest", L"测试窗口"), window);
    // There is no shell tray window to find.
    EXPECT_EQ(FindWindowW(L"Shell_TrayWnd", nullptr), nullptr);
}

TEST_F(IpcTest, CopyDataArrivesWithItsBytes)
{
    HWND peerWindow = FindWindowW(L"VelmorIpcPeer", L"对方窗口");
    ASSERT_NE(peerWindow, nullptr);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> full(desk::kMaxIpcData);
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = uint8_t(i * 7);
    const Case cases[] = {
        {"captured number as UTF-16 text", Utf16Le(u"13800138000 号码")},
        {"bytes with zeros inside", {0, 1, 0, 0xFF, 0}},
        {"nothing", {}},
        {"exactly the bound", full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COPYDATASTRUCT cds;
        cds.dwData = 0x80020002u;
        cds.cbData = DWORD(c.bytes.size());
        cds.lpData = c.bytes.empty() ? nullptr : const_cast<uint8_t*>(c.bytes.data());
        EXPECT_EQ(SendMessageW(peerWindow, WM_COPYDATA, WPARAM(window), LPARAM(&cds)), LRESULT(c.bytes.size() + 1));
        std::string line;
        ASSERT_TRUE(WaitForLine("copydata ", &line));
        EXPECT_EQ(line, "copydata 80020002 " + (c.bytes.empty() ? std::string("-") : Digest(c.bytes)) + " remote");
    }
}

TEST_F(IpcTest, MessagesThatMayNotTravelAreRefusedBeforeSending)
{
    HWND peerWindow = FindWindowW(L"VelmorIpcPeer", nullptr);
    ASSERT_NE(peerWindow, nullptr);
    std::vector<uint8_t> over(desk::kMaxIpcData + 1);
    COPYDATASTRUCT big;
    big.cbData = DWORD(over.size());
    big.lpData = over.data();
    COPYDATASTRUCT small;
    small.cbData = 1;
    small.lpData = over.data();
    COPYDATASTRUCT dangling;
    dangling.cbData = 4;
    dangling.lpData = nullptr;

    struct Case {
        const char* name;
        bool post;
        UINT msg;
        LPARAM lParam;
        DWORD error;
    };
    const Case cases[] = {
        {"data over the bound", false, WM_COPYDATA, LPARAM(&big), ERROR_INVALID_PARAMETER},
        {"a size without data", false, WM_COPYDATA, LPARAM(&dangling), ERROR_INVALID_PARAMETER},
        {"copy data posted", true, WM_COPYDATA, LPARAM(&small), ERROR_MESSAGE_SYNC_ONLY},
        {"a plain message sent", false, WM_USER + 1, 0, ERROR_INVALID_PARAMETER},
        {"a plain message posted", true, WM_SETTEXT, LPARAM(L"x"), ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        if (c.post)
            EXPECT_FALSE(PostMessageW(peerWindow, c.msg, 0, c.lParam));
        else
            EXPECT_EQ(SendMessageW(peerWindow, c.msg, 0, c.lParam), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(PeerOutput(), "");
}

TEST_F(IpcTest, RegisteredMessagesTravelByNameAndTheAnswerComesBack)
{
    // Numbers differ between processes: the name decides.
    RegisterWindowMessageW(L"VelmorIpcSomethingElse");
    HWND peerWindow = FindWindowW(L"VelmorIpcPeer", L"对方窗口");
    ASSERT_NE(peerWindow, nullptr);
    ASSERT_TRUE(PostMessageW(peerWindow, RegisterWindowMessageW(L"VelmorIpcPing"), 7, -3));
    std::string line;
    ASSERT_TRUE(WaitForLine("ping ", &line));
    EXPECT_EQ(line, "ping 7 -3");
    ASSERT_TRUE(WaitForLine("replied ", &line));
    EXPECT_EQ(line, "replied 5");
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].from, peerWindow);
    EXPECT_EQ(g_received[0].dwData, 0x80010002u);
    const wchar_t reply[] = L"回信";
    EXPECT_EQ(g_received[0].bytes,
              std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(reply), reinterpret_cast<const uint8_t*>(reply) +
                                                                              sizeof reply));
}

TEST_F(IpcTest, ARegisteredMessageTheReceiverDidNotAllowIsDropped)
{
    // The group-mail window's drop message carries an address of its own process.
    HWND peerWindow = FindWindowW(L"VelmorIpcPeer", L"对方窗口");
    ASSERT_NE(peerWindow, nullptr);
    const UINT dragDrop = RegisterWindowMessageW(L"WM_DD_DRAGDROP");
    EXPECT_FALSE(PostMessageW(peerWindow, dragDrop, 0, LPARAM(0x4141414141)));
    EXPECT_EQ(SendMessageW(peerWindow, dragDrop, 0, LPARAM(0x4141414141)), 0);
    EXPECT_EQ(PeerOutput(), "");
    // The peer goes on: an allowed message after them arrives.
    ASSERT_TRUE(PostMessageW(peerWindow, RegisterWindowMessageW(L"VelmorIpcPing"), 1, 2));
    std::string line;
    ASSERT_TRUE(WaitForLine("ping ", &line));
    EXPECT_EQ(line, "ping 1 2");
}

TEST_F(IpcTest, ForgedRequestsAreRefusedAndTheProcessGoesOn)
{
    HWND peerWindow = FindWindowW(L"VelmorIpcPeer", nullptr);
    ASSERT_NE(peerWindow, nullptr);
    // The peer's own id of its window, as its find answer gives it.
    std::vector<uint8_t> find = {0, 0, 0, 1, 0, 0, 0, 13};
    for (char c : std::string("VelmorIpcPeer"))
        find.push_back(uint8_t(c));
    find.insert(find.end(), {0, 0, 0, 0});
    std::vector<uint8_t> found = Exchange(peerPid, Frame(1, find));
    ASSERT_EQ(found.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(found.begin(), found.begin() + 8),
              (std::vector<uint8_t> {'V', 'L', 'W', 'M', 0, 1, 0, 0x81}));
    const uint32_t id = (uint32_t(found[16]) << 24) | (uint32_t(found[17]) << 16) | (uint32_t(found[18]) << 8) | found[19];
    ASSERT_NE(id, 0u);

    const std::vector<uint8_t> data = {'h', 'i'};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"another magic", Frame(2, MessageBody(id, WM_COPYDATA, "", data), "VLWX")},
        {"another version", Frame(2, MessageBody(id, WM_COPYDATA, "", data), "VLWM", 2)},
        {"a length over the bound", Frame(2, MessageBody(id, WM_COPYDATA, "", data), "VLWM", 1, desk::kMaxIpcBody)},
        {"a body shorter than its length", Frame(2, MessageBody(id, WM_COPYDATA, "", data), "VLWM", 1, 3)},
        {"a data size past the body", Frame(2, MessageBody(id, WM_COPYDATA, "", data, 1))},
        {"a data size short of the body", Frame(2, MessageBody(id, WM_COPYDATA, "", data, uint32_t(-1)))},
        {"copy data posted", Frame(3, MessageBody(id, WM_COPYDATA, "", data))},
        {"a plain message number", Frame(2, MessageBody(id, WM_CLOSE, "", {}))},
        {"an unknown kind", Frame(9, MessageBody(id, WM_COPYDATA, "", data))},
        {"a bare head", {'V', 'L', 'W', 'M', 0, 1, 0, 2, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Exchange(peerPid, c.bytes).empty());
    }
    EXPECT_EQ(PeerOutput(), "");

    // The same request, well formed, is delivered.
    std::vector<uint8_t> answer = Exchange(peerPid, Frame(2, MessageBody(id, WM_COPYDATA, "", data)));
    ASSERT_EQ(answer.size(), 28u);
    EXPECT_EQ(answer[23], 3);   // the result: two bytes + 1
    EXPECT_EQ(answer[27], 0);   // delivered
    std::string line;
    ASSERT_TRUE(WaitForLine("copydata ", &line));
    EXPECT_EQ(line, "copydata 2a 6869 none");  // no sender window named
}

TEST_F(IpcTest, NothingFromAnotherUserIsDelivered)
{
    // Only the user reaches the socket.
    struct stat st {};
    ASSERT_EQ(::stat(desk::WindowSocketPath(int(getpid())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(window));
    const std::vector<uint8_t> request = Frame(2, MessageBody(id, WM_COPYDATA, "", {'x'}));

    // The same request to this process's own socket: from its own user it arrives...
    std::vector<uint8_t> answer = Exchange(int(getpid()), request);
    ASSERT_EQ(answer.size(), 28u);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].bytes, std::vector<uint8_t> {'x'});

    // ...from another uid it is dropped unread; and a server of another uid is not asked.
    desk::SetPeerCredentials([](int, uid_t* uid, pid_t* pid) {
        *uid = ::getuid() + 1;
        *pid = 4242;
        return true;
    });
    g_received.clear();
    EXPECT_TRUE(Exchange(int(getpid()), request).empty());
    EXPECT_TRUE(g_received.empty());
    EXPECT_EQ(FindWindowW(L"VelmorIpcPeer", nullptr), nullptr);

    // Credentials that cannot be known count as another user's.
    desk::SetPeerCredentials([](int, uid_t*, pid_t*) { return false; });
    EXPECT_TRUE(Exchange(int(getpid()), request).empty());
    EXPECT_TRUE(g_received.empty());
}

} // namespace
