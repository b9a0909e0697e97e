// Sockets for the access client and the call-control library: POSIX sockets with the few
// Winsock semantics the system relies on. Every blocking wait takes a time-out, errors come
// back as Winsock error numbers (10054 for a reset, 10060 for a time-out, ...) because
// those numbers appear in the texts the system reports, and a peer that closes never
// raises SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl::net {

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;

// The Winsock error numbers a Linux errno maps to.
enum WsaError : int {
    WSA_OK = 0,
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSAHOST_NOT_FOUND = 11001,
};

// errno -> Winsock number; an errno without a Winsock twin comes back unchanged.
int WsaErrorFromErrno(int err);
// The system's message text for a Winsock number (what FormatMessage gives on Windows).
std::string SocketErrorText(int wsaError);

// Dotted IPv4 text <-> the four address bytes in network order. False for anything else.
bool ParseIPv4(const char* text, uint8_t out[4]);
std::string FormatIPv4(const uint8_t addr[4]);

// Every IPv4 address of a host name or dotted text, in the resolver's order; empty when
// the name does not resolve.
std::vector<std::string> ResolveIPv4(const char* host);

SOCKET TcpSocket();
SOCKET UdpSocket();
// Closes a socket and sets the variable to INVALID_SOCKET; nothing for INVALID_SOCKET.
void CloseSocket(SOCKET& s);
// Ends both directions without closing: a thread blocked on the socket wakes up.
void ShutdownSocket(SOCKET s);

bool SetBlocking(SOCKET s, bool blocking);
bool SetSendTimeout(SOCKET s, std::chrono::milliseconds timeout); // 0: no time-out
bool SetRecvTimeout(SOCKET s, std::chrono::milliseconds timeout); // 0: no time-out
bool SetRecvBufferSize(SOCKET s, int bytes);
int RecvBufferSize(SOCKET s);

class Waker;
// Connects `s` to ipv4:port, waiting at most `timeout` for the connection; one attempt.
// The socket is blocking again afterwards. 0 on success, else the Winsock error
// (WSAETIMEDOUT when the time ran out, WSAEINTR when `waker` was woken).
int Connect(SOCKET s, const char* ipv4, uint16_t port, std::chrono::milliseconds timeout,
    const Waker* waker = nullptr);

// 1 when readable (or closed by the peer), 0 on time-out, -1 on a failed wait.
int WaitReadable(SOCKET s, std::chrono::microseconds timeout);
int WaitWritable(SOCKET s, std::chrono::microseconds timeout);

// One receive call. >0: bytes read; 0: the peer closed (*error 0); -1: *error holds the
// Winsock error (WSAETIMEDOUT when a receive time-out ran out).
int Recv(SOCKET s, void* buf, size_t len, int* error);

// Sends every byte (several calls when needed). 0 on success, else the Winsock error.
int SendAll(SOCKET s, const void* data, size_t len);

int SendTo(SOCKET s, const char* ipv4, uint16_t port, const void* data, size_t len);
// One datagram; the sender's address and port when wanted. Same results as Recv.
int RecvFrom(SOCKET s, void* buf, size_t len, std::string* fromIp, uint16_t* fromPort, int* error);

// For test peers and benchmarks: a listening TCP socket on ipv4 (port 0: any free one).
SOCKET TcpListen(const char* ipv4, uint16_t port, uint16_t* boundPort);
// A bound UDP socket (port 0: any free one).
SOCKET UdpBind(const char* ipv4, uint16_t port, uint16_t* boundPort);
// Accepts one connection, waiting at most `timeout`; INVALID_SOCKET when none came.
SOCKET Accept(SOCKET listener, std::chrono::milliseconds timeout);

// Wakes a thread that waits on a socket: WaitReadable(s, wake, ...) returns as soon as
// the socket is readable or Wake() was called.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void Wake();
    void Reset();
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// 1 ready, 2 woken (also when the socket is ready too), 0 time-out, -1 failed wait. A
// negative timeout waits without limit.
int WaitReadable(SOCKET s, const Waker& waker, std::chrono::microseconds timeout);
int WaitWritable(SOCKET s, const Waker& waker, std::chrono::microseconds timeout);

} // namespace vl::net
