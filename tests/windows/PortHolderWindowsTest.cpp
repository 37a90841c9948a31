// The port check's binds and the service list against Windows' own sockets
// and service manager (Wine's, in the Windows test run): a port that a
// server could not bind is taken with the system's reason, and a running
// service is listed with the process that hosts it.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/Platform.h"
#include "windows/TestService.h"

namespace tv {
namespace {

using platform::PortBlock;

// A socket bound on a port the system picks, listening or not.
class BoundSocket {
public:
    BoundSocket(bool ipv6, bool listen) {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        s_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s_ == INVALID_SOCKET) throw std::runtime_error("no socket");
        sockaddr_storage bound{};
        int rc;
        if (ipv6) {
            DWORD only = 1;
            ::setsockopt(s_, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&only), sizeof only);
            auto* address = reinterpret_cast<sockaddr_in6*>(&bound);
            address->sin6_family = AF_INET6;
            address->sin6_addr = in6addr_loopback;
            rc = ::bind(s_, reinterpret_cast<sockaddr*>(address), sizeof *address);
        } else {
            auto* address = reinterpret_cast<sockaddr_in*>(&bound);
            address->sin_family = AF_INET;
            address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = ::bind(s_, reinterpret_cast<sockaddr*>(address), sizeof *address);
        }
        if (rc != 0 || (listen && ::listen(s_, 8) != 0)) throw std::runtime_error("cannot bind");
        int length = sizeof bound;
        ::getsockname(s_, reinterpret_cast<sockaddr*>(&bound), &length);
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    }
    ~BoundSocket() { Close(); }
    void Close() {
        if (s_ != INVALID_SOCKET) ::closesocket(s_);
        s_ = INVALID_SOCKET;
    }
    int Port() const { return port_; }

private:
    SOCKET s_ = INVALID_SOCKET;
    int port_ = 0;
};

TEST(WindowsPortCheck, ABindThatFailsTakesThePortWithTheSystemsReason) {
    struct Case {
        const char* name;
        bool ipv6, listen;
        std::set<std::string> addresses;  // the bind that refuses first depends on the socket stack
    } cases[] = {
        {"a server on the loopback address", false, true, {"0.0.0.0"}},
        // Wine lets the wildcard share a port whose loopback socket does not listen.
        {"a socket bound without listening", false, false, {"0.0.0.0", "127.0.0.1"}},
        {"a server on the IPv6 loopback only", true, true, {"[::]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundSocket holder(c.ipv6, c.listen);
        const int port = holder.Port();
        const platform::PortCheck check = platform::CheckServerPort(port, 500);
        std::printf("%s: taken %d, block %d, %s, error %d: %s\n", c.name, check.taken, static_cast<int>(check.block),
                    check.address.c_str(), check.systemError, check.systemText.c_str());
        EXPECT_TRUE(check.taken);
        EXPECT_EQ(check.block, PortBlock::InUse);
        EXPECT_TRUE(c.addresses.count(check.address)) << check.address;
        EXPECT_EQ(check.systemError, WSAEADDRINUSE);
        EXPECT_FALSE(check.systemText.empty());
        holder.Close();
        EXPECT_FALSE(platform::CheckServerPort(port, 500).taken);
    }
    EXPECT_FALSE(platform::CheckServerPort(0, 500).taken);
    EXPECT_FALSE(platform::CheckServerPort(70000, 500).taken);
}

const wchar_t* const kName = L"tvholder_test";

TEST(WindowsRunningServices, ARunningServiceIsListedWithItsDisplayNameAndProcess) {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(nullptr, manager) << "no access to the service manager: " << ::GetLastError();
    test::RemoveService(manager, kName);
    const std::wstring command = test::ChildServiceCommand(kName);
    SC_HANDLE service = ::CreateServiceW(manager, kName, L"TV Holder Test", SERVICE_ALL_ACCESS,
                                         SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                         command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, service) << "CreateServiceW: " << ::GetLastError();

    auto listed = [] {
        for (const platform::RunningService& running : platform::RunningServices())
            if (running.name == "tvholder_test") return running;
        return platform::RunningService{};
    };
    EXPECT_EQ(listed().name, "") << "a stopped service is not listed";

    ASSERT_TRUE(::StartServiceW(service, 0, nullptr)) << "StartServiceW: " << ::GetLastError();
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    // Until it runs; the bound is for a service that never does, long enough
    // for a loaded machine.
    for (const ULONGLONG deadline = ::GetTickCount64() + 60000; ::GetTickCount64() < deadline; ::Sleep(50)) {
        ::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                               &needed);
        if (status.dwCurrentState == SERVICE_RUNNING) break;
    }
    ASSERT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    const platform::RunningService running = listed();
    std::printf("listed: %s \"%s\" pid %lu (the manager says pid %lu); %zu services run\n", running.name.c_str(),
                running.displayName.c_str(), running.pid, status.dwProcessId, platform::RunningServices().size());
    EXPECT_EQ(running.name, "tvholder_test");
    EXPECT_EQ(running.displayName, "TV Holder Test");
    EXPECT_EQ(running.pid, status.dwProcessId);
    EXPECT_NE(running.pid, 0ul);

    test::RemoveService(manager, kName);
    ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
}

}  // namespace
}  // namespace tv
