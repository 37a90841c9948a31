// The port check and the holder of a port against real sockets and the
// stand-in service manager's records: a taken port is told by a bind with its
// reason, and a service that holds it is named by the manager's records.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "services/PortDiagnosis.h"
#include "support/Fakes.h"
#include "support/LoopbackSocket.h"
#include "support/RealSeamWorld.h"

namespace tv {
namespace {

using platform::PortBlock;

TEST(ServerPortCheck, TheFirstBindThatFailsIsTheReasonAndAClosedHolderFreesThePort) {
    struct Case {
        const char* name;
        bool ipv6, wildcard, listen, reuse;
        const char* address;  // where the check's bind fails
    } cases[] = {
        {"a server on the wildcard address", false, true, true, true, "0.0.0.0"},
        {"a server on the loopback address", false, false, true, true, "0.0.0.0"},
        // A socket bound without listening: no connection tells it, the bind does.
        {"bound, not listening", false, false, false, false, "0.0.0.0"},
        // IPv4 binds succeed; IPv6's wildcard is judged apart from them.
        {"a server on the IPv6 loopback only", true, false, true, true, "[::]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::LoopbackSocket> holder;
        try {
            holder.emplace(test::SocketSetup{.ipv6 = c.ipv6, .wildcard = c.wildcard, .listen = c.listen, .reuse = c.reuse});
        } catch (const std::runtime_error&) {
            GTEST_SKIP() << "no IPv6 loopback here";
        }
        const int port = holder->Port();
        const platform::PortCheck check = platform::CheckServerPort(port, kPortProbeTimeoutMs);
        EXPECT_TRUE(check.taken);
        EXPECT_EQ(check.block, PortBlock::InUse);
        EXPECT_EQ(check.address, c.address);
        EXPECT_EQ(check.systemError, EADDRINUSE);
        EXPECT_EQ(check.systemText, std::strerror(EADDRINUSE));
        holder.reset();
        EXPECT_FALSE(platform::CheckServerPort(port, kPortProbeTimeoutMs).taken);
    }
}

TEST(ServerPortCheck, APortBelow1024IsRefusedWithoutTheRightToBindIt) {
    std::ifstream start("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int unprivileged = 1024;
    start >> unprivileged;
    if (::geteuid() == 0 || unprivileged <= 1) GTEST_SKIP() << "this user may bind every port";
    const platform::PortCheck check = platform::CheckServerPort(1, kPortProbeTimeoutMs);
    EXPECT_TRUE(check.taken);
    EXPECT_EQ(check.block, PortBlock::AccessDenied);
    EXPECT_EQ(check.address, "0.0.0.0");
    EXPECT_EQ(check.systemError, EACCES);
}

// The start time the kernel gives a process (the 22nd field of its stat).
long long StartTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index)
        if (index == 22) return std::atoll(field.c_str());
    return 0;
}

TEST(PortHolderOfTheStandInManager, AServiceThatHoldsThePortIsNamedByItsRecord) {
    test::TempDir state;
    std::filesystem::create_directories(state.Path() + "services");
    ::setenv("WINSIM_STATE", state.Path().c_str(), 1);
    const pid_t self = ::getpid();
    // This process runs the service; a second record names a process that is gone.
    state.Write("services/tvholder.json", "{\"name\": \"tvholder\", \"display_name\": \"TV Holder Test\", \"pid\": " +
                                              std::to_string(self) + ", \"pid_start\": " +
                                              std::to_string(StartTime(self)) + ", \"ready\": true}");
    state.Write("services/gone.json", "{\"name\": \"gone\", \"pid\": " + std::to_string(self) +
                                          ", \"pid_start\": 1, \"ready\": true}");
    state.Write("services/broken.json", "{\"name\": ");

    const std::vector<platform::RunningService> running = platform::RunningServices();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].name, "tvholder");
    EXPECT_EQ(running[0].displayName, "TV Holder Test");
    EXPECT_EQ(running[0].pid, static_cast<unsigned long>(self));

    test::LoopbackSocket server({.reuse = true});
    test::RealProbeWorld w;
    Context& ctx = w.ctx;
    const platform::PortCheck check = ctx.probe.Check(server.Port());
    const PortHolder holder = FindPortHolder(ctx, server.Port(), check);
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(PortOwnerText(ctx, holder), "端口 " + std::to_string(server.Port()) +
                                              " 被服务 TV Holder Test（tvholder） 占用（" + program + "，PID " +
                                              std::to_string(self) + "）。");
    ::unsetenv("WINSIM_STATE");
}

}  // namespace
}  // namespace tv
