/*
 * Opens, waits on, reads and writes IPv4 sockets over the Linux calls, turning each failed call's
 * errno into a Winsock number where it reports one. The timed waits all end in one ppoll loop,
 * which keeps a single deadline however many signals interrupt it. Connect builds on those waits:
 * it switches the socket to non-blocking, waits for it to become writable, then asks the kernel
 * how the attempt ended. A Waker adds a second descriptor to the same poll, so another thread can
 * end a wait early. No state is shared between calls beyond the descriptors themselves.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vl::net {

namespace {

// Succeeds only for dotted text: null or a host name gives false, so names must go through
// ResolveIPv4 first. The port is given in host order and stored in network order.
bool MakeAddress(const char* ipv4, uint16_t port, sockaddr_in* sa)
{
    std::memset(sa, 0, sizeof *sa);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    return ipv4 && inet_pton(AF_INET, ipv4, &sa->sin_addr) == 1;
}

// Splits the time because tv_nsec must stay below one second: 1,500,000 microseconds become 1 s
// and 500,000,000 ns.
timespec ToTimespec(std::chrono::microseconds t)
{
    timespec ts;
    ts.tv_sec = time_t(t.count() / 1000000);
    ts.tv_nsec = long(t.count() % 1000000) * 1000;
    return ts;
}

// poll on fds with a microsecond time-out (negative: none), restarted after signals.
int PollFor(pollfd* fds, nfds_t n, std::chrono::microseconds timeout)
{
    const bool forever = timeout.count() < 0;
    // The deadline is fixed once, before the loop. Restarting with the full time-out after each
    // signal could stretch the wait without end.
    auto deadline = std::chrono::steady_clock::now() + (forever ? std::chrono::microseconds(0) : timeout);
    for (;;) {
        timespec ts;
        if (!forever) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            // A deadline that has passed becomes 0, since ppoll refuses a negative time; the
            // descriptors then still get one last look.
            ts = ToTimespec(left.count() > 0 ? left : std::chrono::microseconds(0));
        }
        int rc = ppoll(fds, n, forever ? nullptr : &ts, nullptr);
        if (rc >= 0 || errno != EINTR)
            return rc;
    }
}

bool SetTimeoutOption(SOCKET s, int option, std::chrono::milliseconds t)
{
    timeval tv;
    tv.tv_sec = time_t(t.count() / 1000);
    // The remainder goes in as microseconds, below one million: 1500 ms gives 1 s and 500,000 us.
    tv.tv_usec = suseconds_t((t.count() % 1000) * 1000);
    return setsockopt(s, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

} // namespace

// Several errno values fold into one number, so the mapping cannot be undone exactly: EPIPE, from
// sending to a closed peer, reads as a reset just like ECONNRESET. EAGAIN also covers EWOULDBLOCK,
// which has the same value on Linux. Call it before anything else can change errno.
int WsaErrorFromErrno(int err)
{
    switch (err) {
    case 0: return WSA_OK;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: case EALREADY: return WSAEINPROGRESS;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return err;
    }
}

// Goes back from the Winsock number to an errno and lets the C library supply the text. A new
// number in WsaErrorFromErrno needs a row here too, or its text will be that of an unknown error.
std::string SocketErrorText(int wsaError)
{
    static const struct {
        int wsa;
        int err;
    } table[] = {
        {WSAEINTR, EINTR}, {WSAEBADF, EBADF}, {WSAEACCES, EACCES}, {WSAEFAULT, EFAULT},
        {WSAEINVAL, EINVAL}, {WSAEMFILE, EMFILE}, {WSAEWOULDBLOCK, EAGAIN}, {WSAEINPROGRESS, EINPROGRESS},
        {WSAENOTSOCK, ENOTSOCK}, {WSAEMSGSIZE, EMSGSIZE}, {WSAEAFNOSUPPORT, EAFNOSUPPORT},
        {WSAEADDRINUSE, EADDRINUSE}, {WSAEADDRNOTAVAIL, EADDRNOTAVAIL}, {WSAENETDOWN, ENETDOWN},
        {WSAENETUNREACH, ENETUNREACH}, {WSAENETRESET, ENETRESET}, {WSAECONNABORTED, ECONNABORTED},
        {WSAECONNRESET, ECONNRESET}, {WSAENOBUFS, ENOBUFS}, {WSAENOTCONN, ENOTCONN},
        {WSAESHUTDOWN, ESHUTDOWN}, {WSAETIMEDOUT, ETIMEDOUT}, {WSAECONNREFUSED, ECONNREFUSED},
        {WSAEHOSTDOWN, EHOSTDOWN}, {WSAEHOSTUNREACH, EHOSTUNREACH},
    };
    // A number without a row is looked up as it is, which gives the right text for an errno that
    // WsaErrorFromErrno passed through unchanged.
    int err = wsaError;
    for (const auto& row : table)
        if (row.wsa == wsaError)
            err = row.err;
    // A failed name lookup has no errno, so its text is given here.
    if (wsaError == WSAHOST_NOT_FOUND)
        return "No such host is known.";
    char buf[256];
    // The GNU strerror_r returns the text, which may or may not be in buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    return text ? text : "Unknown error";
}

bool ParseIPv4(const char* text, uint8_t out[4])
{
    in_addr a;
    if (!text || inet_pton(AF_INET, text, &a) != 1)
        return false;
    // s_addr is already in network order, so a plain copy puts 192 in out[0] for 192.168.1.2. On
    // failure out is left untouched.
    std::memcpy(out, &a.s_addr, 4);
    return true;
}

std::string FormatIPv4(const uint8_t addr[4])
{
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, addr, buf, sizeof buf);
    return buf;
}

std::vector<std::string> ResolveIPv4(const char* host)
{
    std::vector<std::string> out;
    if (!host || !*host)
        return out;
    addrinfo hints {};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid. Naming one socket
    // type keeps the resolver from listing an address once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0)
        return out;
    for (addrinfo* p = res; p; p = p->ai_next) {
        auto* sa = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
        char buf[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sa->sin_addr, buf, sizeof buf);
        out.emplace_back(buf);
    }
    freeaddrinfo(res);
    return out;
}

SOCKET TcpSocket()
{
    // The close-on-exec flag is set in the same call, so a program started by another thread
    // cannot inherit the socket in between.
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

SOCKET UdpSocket()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

void CloseSocket(SOCKET& s)
{
    if (s != INVALID_SOCKET) {
        close(s);
        s = INVALID_SOCKET;
    }
}

// The descriptor stays open and its number stays taken. Closing it while another thread still uses
// it could let that number be reused for something unrelated.
void ShutdownSocket(SOCKET s)
{
    if (s != INVALID_SOCKET)
        shutdown(s, SHUT_RDWR);
}

bool SetBlocking(SOCKET s, bool blocking)
{
    // The present flags are read first so that only O_NONBLOCK changes.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) == 0;
}

bool SetSendTimeout(SOCKET s, std::chrono::milliseconds timeout)
{
    return SetTimeoutOption(s, SO_SNDTIMEO, timeout);
}

bool SetRecvTimeout(SOCKET s, std::chrono::milliseconds timeout)
{
    return SetTimeoutOption(s, SO_RCVTIMEO, timeout);
}

bool SetRecvBufferSize(SOCKET s, int bytes)
{
    return setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

// Linux doubles the size that was set to cover its own bookkeeping, so a request for 65536 reads
// back as 131072 if the system limit allows it. 0 means the query failed.
int RecvBufferSize(SOCKET s)
{
    int v = 0;
    socklen_t len = sizeof v;
    return getsockopt(s, SOL_SOCKET, SO_RCVBUF, &v, &len) == 0 ? v : 0;
}

int Connect(SOCKET s, const char* ipv4, uint16_t port, std::chrono::milliseconds timeout, const Waker* waker)
{
    sockaddr_in sa;
    if (!MakeAddress(ipv4, port, &sa))
        return WSAEADDRNOTAVAIL;
    // Non-blocking mode makes connect return at once with EINPROGRESS, so that the wait below, not
    // the kernel's own much longer limit, decides when to give up.
    if (!SetBlocking(s, false))
        return WsaErrorFromErrno(errno);
    int rc = connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (rc != 0) {
        if (errno != EINPROGRESS)
            return WsaErrorFromErrno(errno);
        int w = waker ? WaitWritable(s, *waker, timeout) : WaitWritable(s, timeout);
        if (w == 0)
            return WSAETIMEDOUT;
        if (w == 2)
            return WSAEINTR;
        if (w < 0)
            return WsaErrorFromErrno(errno);
        // Writable only means the attempt has ended, well or badly: a refused connection wakes the
        // wait too. SO_ERROR holds the outcome, 0 for a connection made.
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return WsaErrorFromErrno(errno);
        if (err != 0)
            return WsaErrorFromErrno(err);
    }
    // Recv and SendAll count on a blocking socket: on a non-blocking one, EAGAIN would come back
    // at once as WSAETIMEDOUT.
    SetBlocking(s, true);
    // Turns off Nagle's algorithm so that small messages are not held back for an acknowledgement.
    // The connection works without it, so the result is not checked.
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return WSA_OK;
}

int WaitReadable(SOCKET s, std::chrono::microseconds timeout)
{
    pollfd p {s, POLLIN, 0};
    int rc = PollFor(&p, 1, timeout);
    // Any event counts as ready, including an error or a hang-up; the receive call that follows
    // then reports which it was.
    return rc < 0 ? -1 : rc > 0 ? 1 : 0;
}

int WaitWritable(SOCKET s, std::chrono::microseconds timeout)
{
    pollfd p {s, POLLOUT, 0};
    int rc = PollFor(&p, 1, timeout);
    return rc < 0 ? -1 : rc > 0 ? 1 : 0;
}

int Recv(SOCKET s, void* buf, size_t len, int* error)
{
    int dummy = 0;
    if (!error)
        error = &dummy;
    for (;;) {
        ssize_t n = recv(s, buf, len, 0);
        if (n >= 0) {
            *error = 0;
            return int(n);
        }
        if (errno == EINTR)
            continue;
        // A receive time-out on a blocking socket is Winsock's "timed out".
        *error = (errno == EAGAIN || errno == EWOULDBLOCK) ? WSAETIMEDOUT : WsaErrorFromErrno(errno);
        return -1;
    }
}

// A send may take only part of the data, so the loop moves on by what was accepted. On an error
// the caller does not learn how much went out, so the stream cannot be resumed at a known place. A
// send time-out applies to each call, not to the whole transfer.
int SendAll(SOCKET s, const void* data, size_t len)
{
    auto* p = static_cast<const uint8_t*>(data);
    while (len > 0) {
        // MSG_NOSIGNAL turns the SIGPIPE of a closed connection into EPIPE, reported as
        // WSAECONNRESET.
        ssize_t n = send(s, p, len, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? WSAETIMEDOUT : WsaErrorFromErrno(errno);
        }
        p += n;
        len -= size_t(n);
    }
    return WSA_OK;
}

int SendTo(SOCKET s, const char* ipv4, uint16_t port, const void* data, size_t len)
{
    sockaddr_in sa;
    if (!MakeAddress(ipv4, port, &sa))
        return WSAEADDRNOTAVAIL;
    ssize_t n = sendto(s, data, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    return n < 0 ? WsaErrorFromErrno(errno) : WSA_OK;
}

// Each call takes one whole datagram: what does not fit in buf is lost, and the next call starts
// with the next datagram. A result of 0 here is an empty datagram, not a closed peer.
int RecvFrom(SOCKET s, void* buf, size_t len, std::string* fromIp, uint16_t* fromPort, int* error)
{
    int dummy = 0;
    if (!error)
        error = &dummy;
    sockaddr_in sa {};
    socklen_t salen = sizeof sa;
    ssize_t n;
    do
        n = recvfrom(s, buf, len, 0, reinterpret_cast<sockaddr*>(&sa), &salen);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        *error = (errno == EAGAIN || errno == EWOULDBLOCK) ? WSAETIMEDOUT : WsaErrorFromErrno(errno);
        return -1;
    }
    *error = 0;
    if (fromIp) {
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sa.sin_addr, ip, sizeof ip);
        *fromIp = ip;
    }
    if (fromPort)
        *fromPort = ntohs(sa.sin_port);
    return int(n);
}

namespace {
// Takes over the socket: on failure it is closed here, so the callers have nothing to release.
SOCKET BindTo(SOCKET s, const char* ipv4, uint16_t port, uint16_t* boundPort)
{
    if (s == INVALID_SOCKET)
        return s;
    int one = 1;
    // Lets a listener take its port again while old connections on it are still in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa;
    if (!MakeAddress(ipv4, port, &sa) || bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        CloseSocket(s);
        return INVALID_SOCKET;
    }
    if (boundPort) {
        socklen_t len = sizeof sa;
        // With port 0 the kernel picks the port, and only asking the socket afterwards tells
        // which.
        getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
        *boundPort = ntohs(sa.sin_port);
    }
    return s;
}
} // namespace

SOCKET TcpListen(const char* ipv4, uint16_t port, uint16_t* boundPort)
{
    SOCKET s = BindTo(TcpSocket(), ipv4, port, boundPort);
    // CloseSocket also sets s to INVALID_SOCKET, so the return below reports the failure.
    if (s != INVALID_SOCKET && listen(s, 16) != 0)
        CloseSocket(s);
    return s;
}

SOCKET UdpBind(const char* ipv4, uint16_t port, uint16_t* boundPort)
{
    return BindTo(UdpSocket(), ipv4, port, boundPort);
}

SOCKET Accept(SOCKET listener, std::chrono::milliseconds timeout)
{
    if (WaitReadable(listener, timeout) != 1)
        return INVALID_SOCKET;
    SOCKET s;
    do
        s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    while (s < 0 && errno == EINTR);
    if (s >= 0) {
        int one = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return s < 0 ? INVALID_SOCKET : s;
}

// The eventfd is a counter that polls as readable while it is above zero. Being non-blocking, it
// lets Reset return at once when nobody has called Wake.
Waker::Waker() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker()
{
    if (m_fd >= 0)
        close(m_fd);
}

// The wake-up stays pending until Reset, so a wait that starts after this call also ends at once.
void Waker::Wake()
{
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
}

void Waker::Reset()
{
    // One read sets the counter back to zero, however many Wake calls came before.
    uint64_t v;
    [[maybe_unused]] ssize_t n = read(m_fd, &v, sizeof v);
}

namespace {
int WaitWoken(SOCKET s, short events, const Waker& waker, std::chrono::microseconds timeout)
{
    pollfd p[2] = {{s, events, 0}, {waker.Fd(), POLLIN, 0}};
    int rc = PollFor(p, 2, timeout);
    if (rc < 0)
        return -1;
    if (rc == 0)
        return 0;
    // The waker is looked at first, so a steady flow of data on the socket cannot hide a wake-up.
    if (p[1].revents)
        return 2;
    return 1;
}

} // namespace

int WaitReadable(SOCKET s, const Waker& waker, std::chrono::microseconds timeout)
{
    return WaitWoken(s, POLLIN, waker, timeout);
}

int WaitWritable(SOCKET s, const Waker& waker, std::chrono::microseconds timeout)
{
    return WaitWoken(s, POLLOUT, waker, timeout);
}

} // namespace vl::net
