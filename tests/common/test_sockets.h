// Loopback ports that misbehave on purpose, for the failure paths of HTTP clients.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vltest {

namespace detail {
inline int BoundLoopbackSocket(sockaddr_in& addr)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}
} // namespace detail

// A loopback port on which nothing listens: connecting is refused at once.
inline int ClosedPort()
{
    sockaddr_in addr;
    int fd = detail::BoundLoopbackSocket(addr);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A listener whose accept queue is full: the kernel drops further connection requests, so
// a client's connect waits until its own time-out.
class FullListener {
public:
    FullListener()
    {
        sockaddr_in addr;
        m_listener = detail::BoundLoopbackSocket(addr);
        if (::listen(m_listener, 0) != 0)
            throw std::runtime_error("listen failed");
        m_port = ntohs(addr.sin_port);
        for (int i = 0; i < 3; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            m_fillers.push_back(fd);
        }
        ::usleep(50 * 1000);
    }
    ~FullListener()
    {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

} // namespace vltest
