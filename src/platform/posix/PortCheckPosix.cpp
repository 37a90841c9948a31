// The port check's binds on POSIX.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Platform.h"
#include "platform/PortCheck.h"

namespace tv::platform {

PortBindAttempt TryPortBind(const PortBindAddress& where, int port) {
    PortBindAttempt attempt;
    attempt.address = where.text;
    const int fd = ::socket(where.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int code = errno;
        if (where.ipv6) {
            attempt.absent = true;
            return attempt;
        }
        throw SystemError(std::string("Cannot create a socket: ") + std::strerror(code), code);
    }
    // As the servers bind: a connection of a server that just stopped, still
    // waiting out its close, must not make the port look taken.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int result;
    if (where.ipv6) {
        // The IPv6 wildcard alone, so that it is judged apart from IPv4's.
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        address.sin6_addr = where.wildcard ? in6addr_any : in6addr_loopback;
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(where.wildcard ? INADDR_ANY : INADDR_LOOPBACK);
        result = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    const int code = result == 0 ? 0 : errno;
    ::close(fd);
    if (result == 0) {
        attempt.bound = true;
        return attempt;
    }
    // IPv6 switched off for the loopback interface: no such address here.
    if (where.ipv6 && (code == EADDRNOTAVAIL || code == EAFNOSUPPORT)) {
        attempt.absent = true;
        return attempt;
    }
    attempt.systemError = code;
    attempt.systemText = std::strerror(code);
    attempt.block = code == EADDRINUSE ? PortBlock::InUse
                    : code == EACCES   ? PortBlock::AccessDenied
                                       : PortBlock::Failed;
    return attempt;
}

}  // namespace tv::platform
