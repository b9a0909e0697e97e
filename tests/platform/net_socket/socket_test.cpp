// The socket helpers on loopback: Winsock error numbers, time-outs, wake-ups, and a peer
// that goes away.
#include "net/socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

using namespace vl::net;
using namespace std::chrono_literals;

namespace {

// A connected pair over loopback TCP.
struct Pair {
    // Port 0 lets the system pick a free port, which TcpListen hands back. One thread is enough:
    // the system completes the handshake for a listening socket by itself, so Connect returns
    // before Accept is called.
    Pair()
    {
        uint16_t port = 0;
        listener = TcpListen("127.0.0.1", 0, &port);
        client = TcpSocket();
        EXPECT_EQ(Connect(client, "127.0.0.1", port, 2000ms), 0);
        server = Accept(listener, 2000ms);
        EXPECT_NE(server, INVALID_SOCKET);
    }
    // Tests may close a side early. CloseSocket leaves INVALID_SOCKET in the variable, so the
    // second call here does not hit a number the system has since given to another socket.
    ~Pair()
    {
        CloseSocket(client);
        CloseSocket(server);
        CloseSocket(listener);
    }
    SOCKET listener = INVALID_SOCKET, client = INVALID_SOCKET, server = INVALID_SOCKET;
};

} // namespace

// Several errno values can share one Winsock number: ECONNRESET and EPIPE both become 10054. That
// is why a send to a closed peer can be checked against WSAECONNRESET alone. Zero stays zero, and
// an unknown number still gets some text.
TEST(SocketTest, ErrnoMapsToWinsockNumbersAndTheirTexts)
{
    struct Case {
        int err;
        int wsa;
    } cases[] = {{0, 0}, {ECONNRESET, 10054}, {EPIPE, 10054}, {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061},
        {EAGAIN, 10035}, {ENOTCONN, 10057}, {ECONNABORTED, 10053}, {EHOSTUNREACH, 10065}, {EINVAL, 10022}};
    for (const Case& c : cases)
        EXPECT_EQ(WsaErrorFromErrno(c.err), c.wsa) << c.err;
    EXPECT_EQ(SocketErrorText(WSAECONNRESET), "Connection reset by peer");
    EXPECT_EQ(SocketErrorText(WSAECONNABORTED), "Software caused connection abort");
    EXPECT_FALSE(SocketErrorText(12345).empty());
}

TEST(SocketTest, Addresses)
{
    uint8_t a[4];
    // Fatal, because the array holds nothing defined until a parse has succeeded.
    ASSERT_TRUE(ParseIPv4("192.168.0.5", a));
    EXPECT_EQ(a[0], 192);
    EXPECT_EQ(a[3], 5);
    EXPECT_EQ(FormatIPv4(a), "192.168.0.5");
    EXPECT_FALSE(ParseIPv4("192.168.0", a));
    EXPECT_FALSE(ParseIPv4("host.example", a));
    EXPECT_FALSE(ParseIPv4(nullptr, a));

    EXPECT_EQ(ResolveIPv4("127.0.0.2"), std::vector<std::string> {"127.0.0.2"});
    auto local = ResolveIPv4("localhost");
    // "localhost" may resolve to more than one address, so the test only looks for this one among
    // them.
    EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
    EXPECT_TRUE(ResolveIPv4("").empty());
    EXPECT_TRUE(ResolveIPv4("no-such-host.invalid").empty());
}

TEST(SocketTest, ConnectToAClosedPortIsRefused)
{
    uint16_t port = 0;
    // Listening and closing again yields a port number that was just free and has no listener, so
    // the connect is refused.
    SOCKET l = TcpListen("127.0.0.1", 0, &port);
    CloseSocket(l);
    SOCKET s = TcpSocket();
    EXPECT_EQ(Connect(s, "127.0.0.1", port, 2000ms), WSAECONNREFUSED);
    EXPECT_EQ(Connect(s, "not an address", port, 2000ms), WSAEADDRNOTAVAIL);
    CloseSocket(s);
    EXPECT_EQ(s, INVALID_SOCKET);
}

TEST(SocketTest, ReceiveTimesOutClosesAndResets)
{
    Pair p;
    char buf[16];
    // Starts at a value no call reports, so the later checks for 0 show that Recv clears it on
    // success.
    int err = -1;
    ASSERT_TRUE(SetRecvTimeout(p.client, 50ms));
    EXPECT_EQ(Recv(p.client, buf, sizeof buf, &err), -1);
    EXPECT_EQ(err, WSAETIMEDOUT);
    EXPECT_EQ(WaitReadable(p.client, 20us), 0);

    EXPECT_EQ(SendAll(p.server, "abc", 3), 0);
    EXPECT_EQ(WaitReadable(p.client, 2s), 1);
    EXPECT_EQ(Recv(p.client, buf, sizeof buf, &err), 3);
    EXPECT_EQ(err, 0);

    CloseSocket(p.server);
    // A closed peer makes the socket readable. Recv then returns 0 with no error, which sets an
    // orderly end apart from a failure, where it returns -1 and fills err.
    EXPECT_EQ(WaitReadable(p.client, 2s), 1);
    EXPECT_EQ(Recv(p.client, buf, sizeof buf, &err), 0);
    EXPECT_EQ(err, 0);
    // Sending to the closed peer fails with an error, never with SIGPIPE.
    int rc = 0;
    // The first sends may still succeed, since the system learns that the peer is gone only when
    // its reset comes back. The loop goes on until one fails, with 100 tries as the limit.
    for (int i = 0; i < 100 && rc == 0; ++i)
        rc = SendAll(p.client, "x", 1);
    EXPECT_EQ(rc, WSAECONNRESET);

    Pair q;
    // Linger switched on with a time of 0 makes close send a reset instead of the normal end of
    // the stream.
    linger lg {1, 0};
    setsockopt(q.server, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    CloseSocket(q.server); // a reset
    EXPECT_EQ(WaitReadable(q.client, 2s), 1);
    EXPECT_EQ(Recv(q.client, buf, sizeof buf, &err), -1);
    EXPECT_EQ(err, WSAECONNRESET);
}

TEST(SocketTest, WakerEndsAWaitAtOnce)
{
    Pair p;
    Waker w;
    // The waits return 0 when the time is up, 1 when the socket is ready and 2 when the waker
    // fired.
    EXPECT_EQ(WaitReadable(p.client, w, 10ms), 0);
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        w.Wake();
    });
    auto start = std::chrono::steady_clock::now();
    // A negative time waits without limit. Nothing is sent to this socket, so only the wake-up
    // from the thread can end the wait.
    EXPECT_EQ(WaitReadable(p.client, w, std::chrono::microseconds(-1)), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    t.join();
    // It stays woken until reset, and a wake-up wins over a socket that is ready too.
    EXPECT_EQ(WaitWritable(p.client, w, 1s), 2);
    // With the waker reset the socket decides again: its send buffer has room, so it is writable,
    // but no data has come, so the read wait runs out.
    w.Reset();
    EXPECT_EQ(WaitWritable(p.client, w, 1s), 1);
    EXPECT_EQ(WaitReadable(p.client, w, 10ms), 0);
}

TEST(SocketTest, ConnectWaitsAtMostItsTimeOut)
{
    // A listener whose queue is full leaves further connects pending.
    SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(0x7F000001);
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // Even with a backlog of 0 the system may let a connection or so into the queue, so the loop
    // below connects until one attempt times out. The sockets stay open in fill, which keeps the
    // queue full for the woken connect.
    ASSERT_EQ(listen(l, 0), 0);
    socklen_t len = sizeof sa;
    // The address was bound with port 0, so the port the system chose has to be read back, in
    // network byte order.
    getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len);
    const uint16_t port = ntohs(sa.sin_port);
    std::vector<SOCKET> fill;
    int rc = 0;
    Waker w;
    for (int i = 0; i < 8 && rc == 0; ++i) {
        SOCKET s = TcpSocket();
        rc = Connect(s, "127.0.0.1", port, 200ms, &w);
        fill.push_back(s);
    }
    EXPECT_EQ(rc, WSAETIMEDOUT);
    // A woken connect gives up at once.
    SOCKET s = TcpSocket();
    w.Wake();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Connect(s, "127.0.0.1", port, 10000ms, &w), WSAEINTR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    CloseSocket(s);
    for (SOCKET& f : fill)
        CloseSocket(f);
    CloseSocket(l);
}

TEST(SocketTest, DatagramsCarryTheirSender)
{
    uint16_t port = 0;
    SOCKET server = UdpBind("127.0.0.1", 0, &port);
    ASSERT_NE(server, INVALID_SOCKET);
    SOCKET client = UdpSocket();
    // The client was never bound; the system gives it a port with this first send. The server
    // learns that port from RecvFrom and can answer only with it.
    EXPECT_EQ(SendTo(client, "127.0.0.1", port, "ping", 4), 0);
    ASSERT_EQ(WaitReadable(server, 2s), 1);
    char buf[64];
    std::string from;
    uint16_t fromPort = 0;
    int err = -1;
    ASSERT_EQ(RecvFrom(server, buf, sizeof buf, &from, &fromPort, &err), 4);
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_NE(fromPort, 0);
    EXPECT_EQ(SendTo(server, from.c_str(), fromPort, "pong", 4), 0);
    ASSERT_EQ(WaitReadable(client, 2s), 1);
    // The sender's address and port may be left out by passing null.
    EXPECT_EQ(RecvFrom(client, buf, sizeof buf, nullptr, nullptr, &err), 4);
    EXPECT_EQ(std::string(buf, 4), "pong");
    CloseSocket(client);
    CloseSocket(server);
}
