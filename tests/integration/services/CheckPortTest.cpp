// CheckPort against real listeners on the loopback address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "services/Ports.h"
#include "support/Fakes.h"
#include "support/LoopbackSocket.h"
#include "support/RealSeamWorld.h"

namespace tv {
namespace {

using test::Loopback;
using Listener = test::LoopbackSocket;

using test::RealProbeWorld;

TEST(CheckPortOnLoopback, TakenWhenAServerListensFreeWhenNot) {
    RealProbeWorld w;
    Listener listener;
    EXPECT_FALSE(CheckPort(w.ctx, listener.Port()));
    const int port = listener.Port();
    listener.Close();
    EXPECT_TRUE(CheckPort(w.ctx, port));
}

TEST(CheckPortOnLoopback, ALoopbackConnectionOfTheProbeIsClosedWhenItReturns) {
    Listener listener;
    // A listener keeps the port check's binds off, so no connection is made
    // for it; the connection part of the probe, asked alone, closes its own.
    ASSERT_TRUE(platform::LoopbackPortTaken(listener.Port(), kPortProbeTimeoutMs));
    // The probe's connection is queued at the listener; by the time the probe
    // returned, its side had been closed, so the server reads end of file.
    int accepted = listener.Accept(2000);
    ASSERT_GE(accepted, 0);
    pollfd p{accepted, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    char byte;
    EXPECT_EQ(::recv(accepted, &byte, 1, 0), 0);
    ::close(accepted);
    // Exactly one connection was made.
    EXPECT_EQ(listener.Accept(100), -1);
}

TEST(CheckPortOnLoopback, AListenerThatNeverAcceptsIsTakenWithoutAWait) {
    RealProbeWorld w;
    Listener listener({.backlog = 0});
    // Fill the accept queue: further handshakes are not answered.
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = Loopback(listener.Port());
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    pollfd first{fillers[0], POLLOUT, 0};
    ASSERT_EQ(::poll(&first, 1, 2000), 1);
    // No connection could be made, but the bind tells at once that a server
    // holds the port.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CheckPort(w.ctx, listener.Port()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    for (int fd : fillers) ::close(fd);
}

TEST(CheckPortOnLoopback, AServerOnTheIpv6LoopbackOnlyHoldsThePortToo) {
    RealProbeWorld w;
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0) << "no IPv6";
    int only = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "no IPv6 loopback";
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin6_port);
    EXPECT_FALSE(CheckPort(w.ctx, port));
    ::close(fd);
    EXPECT_TRUE(CheckPort(w.ctx, port));
}

// A listening IPv6 socket on [::1] or [::] (dual stack unless v6Only), on
// the port given or one the system picks; -1 where IPv6 is missing.
int ListenIpv6(bool loopback, bool v6Only, int port, int& chosen) {
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int only = v6Only ? 1 : 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = loopback ? in6addr_loopback : in6addr_any;
    address.sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    chosen = ntohs(address.sin6_port);
    return fd;
}

TEST(ProbeLoopbackPort, TellsWhichLoopbackAddressesAccept) {
    auto same = [](platform::LoopbackAccept a, platform::LoopbackAccept b) {
        return a.ipv4 == b.ipv4 && a.ipv6 == b.ipv6 && a.ipv6Listening == b.ipv6Listening;
    };
    {
        Listener v4;
        EXPECT_TRUE(same(platform::ProbeLoopbackPort(v4.Port(), 500), {true, false, false})) << "127.0.0.1 only";
        EXPECT_FALSE(platform::ListensOnIpv6Loopback(v4.Port()));
        const int port = v4.Port();
        v4.Close();
        EXPECT_TRUE(same(platform::ProbeLoopbackPort(port, 500), {false, false, false})) << "closed";
    }
    int port = 0;
    int dual = ListenIpv6(false, false, 0, port);
    if (dual < 0) GTEST_SKIP() << "no IPv6 here";
    EXPECT_TRUE(same(platform::ProbeLoopbackPort(port, 500), {true, true, true})) << "[::], both families";
    EXPECT_TRUE(platform::ListensOnIpv6Loopback(port));
    ::close(dual);

    int v6 = ListenIpv6(true, true, 0, port);
    ASSERT_GE(v6, 0);
    EXPECT_TRUE(same(platform::ProbeLoopbackPort(port, 500), {false, true, true})) << "[::1] only";
    // Beside it, 127.0.0.1 on the same port: both answer.
    Listener v4;
    ::close(v6);
    v6 = ListenIpv6(true, true, v4.Port(), port);
    ASSERT_GE(v6, 0);
    EXPECT_TRUE(same(platform::ProbeLoopbackPort(port, 500), {true, true, true})) << "both, apart";
    ::close(v6);
}

}  // namespace
}  // namespace tv
