// Faults of the outside world that the runner and the port probe must survive:
// a child killed in the middle of its output, and a listener that never
// accepts. Real processes and real loopback sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/CommandRunner.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "support/Fakes.h"
#include "support/LoopbackSocket.h"
#include "support/RealSeamWorld.h"

namespace tv {
namespace {

using Lines = std::vector<std::string>;

struct RealRunner : test::RealSpawnerWorld {
    test::TempDir dir;

    RealRunner() {
        ctx.OsEnvironment.Location = dir.Path();
        ctx.DebugMode = 2;
    }
    CommandOutput Run(const std::string& script, bool wait) {
        return ExecuteCommand(ctx, "sh -c " + QuoteWindowsArgument(script), wait, true, std::chrono::seconds(60));
    }
};

// The child kills itself after writing part of a line on each stream: the
// caller gets every byte that was written, the half lines included, and the
// exit code of the signal; the trace shows the same.
TEST(ChildKilledMidOutput, ReturnsWhatWasWrittenAndTheSignalsExitCode) {
    for (bool wait : {true, false}) {
        RealRunner runner;
        CommandOutput output =
            runner.Run("printf 'first\\nsecond half'; printf 'err part' >&2; kill -9 $$; echo never", wait);
        EXPECT_EQ(output.lines, (Lines{"first", "second half", "err part"})) << "wait " << wait;
        // Not waited for, the child is found ended once its pipes closed, or
        // reported as still running; never as a success.
        if (wait || output.exitCode != platform::StillActive) {
            EXPECT_EQ(output.exitCode, 128 + SIGKILL);
        }
        EXPECT_NE(runner.console.Text().find(" - second half"), std::string::npos);
        EXPECT_EQ(runner.console.Text().find(" - never"), std::string::npos);
    }
}

// Killed from outside while it floods its output (a shell loop of builtins, so
// the shell itself writes): the call returns with the lines read until then.
TEST(ChildKilledMidOutput, KilledFromOutsideWhileWritingALot) {
    RealRunner runner;
    const std::string pidFile = runner.dir.Path() + "child.pid";
    std::thread killer([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        pid_t pid = 0;
        while (pid == 0 && std::chrono::steady_clock::now() < deadline) {
            std::ifstream file(pidFile);
            if (!(file >> pid)) {
                pid = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (pid > 0) ::kill(pid, SIGTERM);
    });
    CommandOutput output =
        runner.Run("echo $$ > '" + pidFile + "'; while :; do printf '0123456789\\n'; done", true);
    killer.join();
    EXPECT_EQ(output.exitCode, 128 + SIGTERM);
    ASSERT_GT(output.lines.size(), 1u);
    // Every whole line is intact; only the last one may have been cut.
    for (std::size_t i = 0; i + 1 < output.lines.size(); ++i) ASSERT_EQ(output.lines[i], "0123456789") << i;
    EXPECT_EQ(std::string("0123456789").find(output.lines.back()), 0u) << output.lines.back();
}

// A listener whose queue of connections is full and that never accepts: the
// probe gives up at its time limit instead of hanging the window.
TEST(PortProbeFaults, AListenerThatNeverAcceptsEndsAtTheTimeLimit) {
    test::LoopbackSocket listener({.backlog = 0});
    const int port = listener.Port();
    sockaddr_in address = test::Loopback(port);

    // Fill the queue: connections that complete stay queued, never accepted.
    std::vector<int> queued;
    for (int i = 0; i < 16; ++i) {
        int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queued.push_back(client);
    }
    // The first one is in the queue once its connect completed (the rest
    // wait for room): waited for, not assumed after a pause.
    pollfd first{queued.front(), POLLOUT, 0};
    ASSERT_EQ(::poll(&first, 1, 30000), 1) << "no connection reached the queue";

    const auto start = std::chrono::steady_clock::now();
    const bool connected = platform::LoopbackPortTaken(port, kPortProbeTimeoutMs);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(connected);
    // Not a speed target: only that the limit, not the peer, ended the wait.
    EXPECT_GE(waited, std::chrono::milliseconds(kPortProbeTimeoutMs - 50));
    EXPECT_LT(waited, std::chrono::seconds(10));

    for (int client : queued) ::close(client);
}

}  // namespace
}  // namespace tv
