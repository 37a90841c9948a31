// The port probe on Windows: is a port one that a server of the bundle could
// not take?
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "platform/LoopbackConnect.h"
#include "platform/Platform.h"
#include "platform/PortCheck.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

using namespace win32;

namespace {

// Tests a local port from two sides: by connecting to it on both loopback addresses, and by
// binding it once. The connecting side starts an IPv4 and an IPv6 attempt without blocking, then
// waits on both under one deadline until the caller has enough. Each public function first runs
// the Winsock start, whose result is kept for the process, so a failed start throws again on every
// later call. Sockets close themselves on return or throw, so no probe keeps a port.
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

// Sole owner of its handle: a copy would close the same socket twice.
struct Socket {
    SOCKET s = INVALID_SOCKET;
    ~Socket() {
        if (s != INVALID_SOCKET) ::closesocket(s);
    }
};

// A non-blocking connection attempt to one loopback address.
struct LoopbackAttempt {
    Socket socket;
    bool done = false;  // the outcome is known
    bool connected = false;
};

// Leaves done false only while the connection is under way; every outcome known at once is
// recorded here.
void StartLoopbackConnect(LoopbackAttempt& attempt, int family, int port) {
    attempt.socket.s = NewSocket(family);
    if (attempt.socket.s == INVALID_SOCKET) {
        // A machine without IPv6 simply has no second attempt.
        if (family == AF_INET) {
            // Read first, before building the error can change it.
            int code = ::WSAGetLastError();
            throw MakeError("Cannot create a socket", static_cast<DWORD>(code));
        }
        // Done but not connected, so the wait loop never puts the invalid socket into a set.
        attempt.done = true;
        return;
    }
    // Both live outside the branches because address points into one of them until connect.
    sockaddr_in address4{};
    sockaddr_in6 address6{};
    const sockaddr* address;
    int length;
    if (family == AF_INET) {
        address4.sin_family = AF_INET;
        address4.sin_port = htons(static_cast<u_short>(port));
        address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address = reinterpret_cast<const sockaddr*>(&address4);
        length = sizeof address4;
    } else {
        address6.sin6_family = AF_INET6;
        address6.sin6_port = htons(static_cast<u_short>(port));
        address6.sin6_addr = in6addr_loopback;
        address = reinterpret_cast<const sockaddr*>(&address6);
        length = sizeof address6;
    }
    // Must come before connect, which would otherwise block past the caller's time limit.
    u_long nonBlocking = 1;
    ::ioctlsocket(attempt.socket.s, FIONBIO, &nonBlocking);
    if (::connect(attempt.socket.s, address, length) == 0)
        attempt.done = attempt.connected = true;
    else if (::WSAGetLastError() != WSAEWOULDBLOCK)
        attempt.done = true;
}

}  // namespace

// Returns when both outcomes are known, enough says yes, or time runs out. An attempt still
// pending then has its done flag false: unknown, not refused.
LoopbackConnects ConnectLoopback(int port, int timeoutMs, const std::function<bool(const LoopbackConnects&)>& enough) {
    StartSockets();
    LoopbackAttempt v4, v6;
    StartLoopbackConnect(v4, AF_INET, port);
    StartLoopbackConnect(v6, AF_INET6, port);
    auto outcomes = [&] { return LoopbackConnects{v4.done, v4.connected, v6.done, v6.connected}; };
    // A refused connection on Windows loopback is retried for about two
    // seconds; the time limit keeps it short.
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    while (!(v4.done && v6.done) && !enough(outcomes())) {
        ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        ULONGLONG left = deadline - now;
        // Filled anew each round, since select leaves only the ready sockets in them.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        for (LoopbackAttempt* attempt : {&v4, &v6})
            if (!attempt->done) {
                // A finished socket stays out: a connected one is always writable and would end
                // each wait at once.
                FD_SET(attempt->socket.s, &writable);
                FD_SET(attempt->socket.s, &failed);
            }
        // Seconds and microseconds: 1500 ms left gives 1 and 500000.
        timeval limit{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
        // Zero is a timeout, negative an error; either way pending attempts stay undone.
        if (::select(0, nullptr, &writable, &failed, &limit) <= 0) break;
        for (LoopbackAttempt* attempt : {&v4, &v6}) {
            if (attempt->done) continue;
            // Windows reports a completed connection as writable and a failed one in the third
            // set.
            if (FD_ISSET(attempt->socket.s, &writable)) {
                int error = 0;
                int length = sizeof error;
                ::getsockopt(attempt->socket.s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
                attempt->done = true;
                attempt->connected = error == 0;
            } else if (FD_ISSET(attempt->socket.s, &failed)) {
                attempt->done = true;
            }
        }
    }
    return outcomes();
}

bool LoopbackPortTaken(int port, int timeoutMs) {
    StartSockets();
    // Outside this range the cast to 16 bits would probe another port: 65537 would become 1.
    if (port <= 0 || port > 65535) return false;
    // A server may listen on the IPv6 loopback only.
    const LoopbackConnects connects =
        ConnectLoopback(port, timeoutMs, [](const LoopbackConnects& so) { return so.ipv4 || so.ipv6; });
    // An attempt that ran out of time counts as not taken.
    return connects.ipv4 || connects.ipv6;
}

// One plain bind, as Apache binds on Windows (no SO_REUSEADDR, which would
// let it share a port that another program holds).
PortBindAttempt TryPortBind(const PortBindAddress& where, int port) {
    StartSockets();
    PortBindAttempt attempt;
    // Set before any return, so every result names its address.
    attempt.address = where.text;
    Socket socket{NewSocket(where.ipv6 ? AF_INET6 : AF_INET)};
    if (socket.s == INVALID_SOCKET) {
        const int code = ::WSAGetLastError();
        if (where.ipv6) {
            // No IPv6 socket means the address is missing, not that the port is blocked; without
            // IPv4 the probe cannot go on and throws.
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
        // The socket closes on return and frees the port, so this holds only for the moment of the
        // bind.
        attempt.bound = true;
        return attempt;
    }
    // Saved before ErrorText makes system calls of its own.
    const int code = ::WSAGetLastError();
    // IPv6 switched off: no such address here.
    if (where.ipv6 && (code == WSAEADDRNOTAVAIL || code == WSAEAFNOSUPPORT)) {
        attempt.absent = true;
        return attempt;
    }
    attempt.systemError = code;
    attempt.systemText = ErrorText(static_cast<DWORD>(code));
    // Any code but these two, with the absent IPv6 cases already gone, ends as Failed.
    attempt.block = code == WSAEADDRINUSE ? PortBlock::InUse
                    : code == WSAEACCES   ? PortBlock::Reserved
                                          : PortBlock::Failed;
    return attempt;
}

}  // namespace tv::platform
