// A TCP socket of the tests, POSIX only: bound at a port the system picks on
// the loopback or the wildcard address of either family, listening or only
// bound; nothing accepts unless the test does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace tv::test {

struct SocketSetup {
    bool ipv6 = false;
    bool wildcard = false;  // 0.0.0.0 or [::] instead of the loopback address
    bool listen = true;
    bool reuse = false;  // SO_REUSEADDR, as servers set it
    int backlog = 16;
};

// The IPv4 loopback address at port.
inline sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

class LoopbackSocket {
public:
    // Throws std::runtime_error when the socket cannot be had (no IPv6 here).
    explicit LoopbackSocket(SocketSetup setup = {}) {
        fd_ = ::socket(setup.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("no socket");
        int on = 1;
        if (setup.reuse) ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage bound{};
        int rc;
        if (setup.ipv6) {
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            auto* address = reinterpret_cast<sockaddr_in6*>(&bound);
            address->sin6_family = AF_INET6;
            address->sin6_addr = setup.wildcard ? in6addr_any : in6addr_loopback;
            rc = ::bind(fd_, reinterpret_cast<sockaddr*>(address), sizeof *address);
        } else {
            auto* address = reinterpret_cast<sockaddr_in*>(&bound);
            *address = Loopback(0);
            if (setup.wildcard) address->sin_addr.s_addr = htonl(INADDR_ANY);
            rc = ::bind(fd_, reinterpret_cast<sockaddr*>(address), sizeof *address);
        }
        if (rc != 0 || (setup.listen && ::listen(fd_, setup.backlog) != 0)) {
            Close();
            throw std::runtime_error("cannot bind or listen");
        }
        socklen_t length = sizeof bound;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
        port_ = ntohs(setup.ipv6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                 : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    ~LoopbackSocket() { Close(); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int Port() const { return port_; }
    // The next queued connection, or -1 when none arrives within timeoutMs.
    int Accept(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return -1;
        return ::accept(fd_, nullptr, nullptr);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace tv::test
