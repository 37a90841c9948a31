// The port probe on Windows: is a port one that a server of the bundle could
// not take?
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "platform/Platform.h"
#include "platform/PortCheck.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

using namespace win32;

namespace {

void StartSockets() {
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) throw MakeError("Cannot start Windows Sockets", static_cast<DWORD>(started));
}

// Never inherited by a child: a server started later must not keep it.
SOCKET NewSocket(int family) {
    return ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

struct Socket {
    SOCKET s = INVALID_SOCKET;
    ~Socket() {
        if (s != INVALID_SOCKET) ::closesocket(s);
    }
};

// Starts a non-blocking connect; true when it connected at once.
bool StartConnect(Socket& socket, const sockaddr* address, int length, bool& pending) {
    pending = false;
    u_long nonBlocking = 1;
    ::ioctlsocket(socket.s, FIONBIO, &nonBlocking);
    if (::connect(socket.s, address, length) == 0) return true;
    pending = ::WSAGetLastError() == WSAEWOULDBLOCK;
    return false;
}

// Windows keeps ranges of ports for Hyper-V, WSL and WinNAT: nothing listens
// there, yet a server's bind fails with "access denied".
bool ReservedBySystem(int port) {
    Socket socket{NewSocket(AF_INET)};
    if (socket.s == INVALID_SOCKET) return false;
    BOOL exclusive = TRUE;
    ::setsockopt(socket.s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(socket.s, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR &&
           ::WSAGetLastError() == WSAEACCES;
}

}  // namespace

bool LoopbackPortTaken(int port, int timeoutMs) {
    StartSockets();
    if (port <= 0 || port > 65535) return false;
    Socket v4{NewSocket(AF_INET)};
    if (v4.s == INVALID_SOCKET) {
        int code = ::WSAGetLastError();
        throw MakeError("Cannot create a socket", static_cast<DWORD>(code));
    }
    // A server may listen on the IPv6 loopback only; a machine without IPv6
    // simply has no second socket.
    Socket v6{NewSocket(AF_INET6)};

    sockaddr_in address4{};
    address4.sin_family = AF_INET;
    address4.sin_port = htons(static_cast<u_short>(port));
    address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_port = htons(static_cast<u_short>(port));
    address6.sin6_addr = in6addr_loopback;

    bool pending4 = false, pending6 = false;
    if (StartConnect(v4, reinterpret_cast<sockaddr*>(&address4), sizeof address4, pending4)) return true;
    if (v6.s != INVALID_SOCKET &&
        StartConnect(v6, reinterpret_cast<sockaddr*>(&address6), sizeof address6, pending6))
        return true;

    // Both at once under one time limit: a refused connection on Windows
    // loopback is retried for about two seconds, the limit keeps it short.
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (pending4 || pending6) {
        ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        ULONGLONG left = deadline - now;
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        for (auto [socket, pending] : {std::pair{&v4, pending4}, std::pair{&v6, pending6}})
            if (pending) {
                FD_SET(socket->s, &writable);
                FD_SET(socket->s, &failed);
            }
        timeval limit{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
        if (::select(0, nullptr, &writable, &failed, &limit) <= 0) break;
        for (auto [socket, pending] : {std::pair{&v4, &pending4}, std::pair{&v6, &pending6}}) {
            if (!*pending) continue;
            if (FD_ISSET(socket->s, &writable)) {
                int error = 0;
                int length = sizeof error;
                ::getsockopt(socket->s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
                if (error == 0) return true;
                *pending = false;
            } else if (FD_ISSET(socket->s, &failed)) {
                *pending = false;
            }
        }
    }
    return ReservedBySystem(port);
}

// One plain bind, as Apache binds on Windows (no SO_REUSEADDR, which would
// let it share a port that another program holds).
PortBindAttempt TryPortBind(const PortBindAddress& where, int port) {
    StartSockets();
    PortBindAttempt attempt;
    attempt.address = where.text;
    Socket socket{NewSocket(where.ipv6 ? AF_INET6 : AF_INET)};
    if (socket.s == INVALID_SOCKET) {
        const int code = ::WSAGetLastError();
        if (where.ipv6) {
            attempt.absent = true;
            return attempt;
        }
        throw MakeError("Cannot create a socket", static_cast<DWORD>(code));
    }
    int result;
    if (where.ipv6) {
        // Windows' default, said plainly: the IPv6 wildcard alone.
        DWORD only = 1;
        ::setsockopt(socket.s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&only), sizeof only);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<u_short>(port));
        address.sin6_addr = where.wildcard ? in6addr_any : in6addr_loopback;
        result = ::bind(socket.s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(where.wildcard ? INADDR_ANY : INADDR_LOOPBACK);
        result = ::bind(socket.s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (result == 0) {
        attempt.bound = true;
        return attempt;
    }
    const int code = ::WSAGetLastError();
    // IPv6 switched off: no such address here.
    if (where.ipv6 && (code == WSAEADDRNOTAVAIL || code == WSAEAFNOSUPPORT)) {
        attempt.absent = true;
        return attempt;
    }
    attempt.systemError = code;
    attempt.systemText = ErrorText(static_cast<DWORD>(code));
    attempt.block = code == WSAEADDRINUSE ? PortBlock::InUse
                    : code == WSAEACCES   ? PortBlock::Reserved
                                          : PortBlock::Failed;
    return attempt;
}

}  // namespace tv::platform
