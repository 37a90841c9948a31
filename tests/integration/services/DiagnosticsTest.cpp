// The platform's diagnostics against real sockets and files: who listens on a
// port, the loopback HTTP probe, folder listing and the tail of a file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "support/Fakes.h"
#include "support/LoopbackSocket.h"

namespace tv {
namespace {

using Outcome = platform::HttpProbe::Outcome;

using Listener = test::LoopbackSocket;

// A server thread that answers one connection with the given bytes after
// reading the request (or says nothing when reply is empty, holding the
// connection until the test ends it).
class OneShotServer {
public:
    explicit OneShotServer(std::string reply, bool closeAtOnce = false) {
        thread_ = std::thread([this, reply, closeAtOnce] {
            int fd = listener_.Accept(5000);
            if (fd < 0) return;
            char buffer[2048];
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) request_.assign(buffer, static_cast<std::size_t>(n));
            if (!reply.empty()) ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            if (reply.empty() && !closeAtOnce) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 5000);  // until the client gives up
            }
            ::close(fd);
        });
    }
    ~OneShotServer() { Finish(); }
    // Waits until the one connection is answered (or none came).
    void Finish() {
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return listener_.Port(); }
    // What the client sent; read after Finish.
    const std::string& Request() const { return request_; }

private:
    Listener listener_;
    std::string request_;
    std::thread thread_;
};

std::string OwnProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

TEST(PortListener, NamesThisProcessOnIpv4AndIpv6AndNothingOnAFreePort) {
    Listener v4;
    platform::PortListener found = platform::FindPortListener(v4.Port());
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.pid, static_cast<unsigned long>(::getpid()));
    EXPECT_EQ(found.program, OwnProgram());

    try {
        Listener v6({.ipv6 = true});
        found = platform::FindPortListener(v6.Port());
        EXPECT_TRUE(found.found);
        EXPECT_EQ(found.pid, static_cast<unsigned long>(::getpid()));
    } catch (const std::runtime_error&) {
        // A machine without IPv6 on loopback.
    }

    int port = v4.Port();
    v4.Close();
    EXPECT_FALSE(platform::FindPortListener(port).found);
    EXPECT_FALSE(platform::FindPortListener(0).found);
}

TEST(PortListener, TheLowestPidOfTheProcessesSharingTheSocket) {
    // Two children share the listening socket, as a server's workers do, and
    // this process keeps no copy: the answer is the lower of the children's
    // pids, neither this process nor the last one found. They hold it until
    // the pipe closes, not for a fixed time.
    Listener shared;
    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        if (child == 0) {
            ::close(hold[1]);
            char byte;
            while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
    }
    ::close(hold[0]);
    const int port = shared.Port();
    shared.Close();
    platform::PortListener found = platform::FindPortListener(port);
    ::close(hold[1]);
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.pid, static_cast<unsigned long>(std::min(children[0], children[1])));
}

TEST(HttpProbe, ReadsTheStatusLineOfOneRequest) {
    struct Case {
        std::string reply;
        Outcome outcome;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Outcome::Answered, 200},
        {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", Outcome::Answered, 401},
        {"HTTP/1.0 500 Internal Server Error\r\n\r\n", Outcome::Answered, 500},
        {"SSH-2.0-OpenSSH_9.2\r\n", Outcome::NotHttp, 0},
    };
    for (const Case& c : cases) {
        OneShotServer server(c.reply);
        platform::HttpProbe probe = platform::HttpGetLoopback(server.Port(), "/tarvo/", 3000);
        EXPECT_EQ(probe.outcome, c.outcome) << c.reply;
        EXPECT_EQ(probe.status, c.status) << c.reply;
    }
}

TEST(HttpProbe, SendsAPlainGetAndKeepsToItsTimeLimit) {
    {
        OneShotServer server("HTTP/1.1 200 OK\r\n\r\n");
        platform::HttpGetLoopback(server.Port(), "/tarvo/index.php?a=1", 3000);
        server.Finish();
        EXPECT_EQ(server.Request().substr(0, 43), "GET /tarvo/index.php?a=1 HTTP/1.0\r\nHost: 12");
    }
    {
        // Accepts and says nothing.
        OneShotServer silent("");
        auto start = std::chrono::steady_clock::now();
        platform::HttpProbe probe = platform::HttpGetLoopback(silent.Port(), "/", 300);
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(probe.outcome, Outcome::NoAnswer);
        EXPECT_LT(took, std::chrono::seconds(3)) << "bounded by the time limit, not by the server";
    }
    {
        OneShotServer closes("", true);
        EXPECT_EQ(platform::HttpGetLoopback(closes.Port(), "/", 3000).outcome, Outcome::NoAnswer);
    }
    Listener gone;
    int port = gone.Port();
    gone.Close();
    EXPECT_EQ(platform::HttpGetLoopback(port, "/", 3000).outcome, Outcome::NoConnection);
}

TEST(LogFiles, ListFolderAndReadTheTail) {
    test::TempDir dir;
    dir.Write("a.err", "first\n");
    dir.Write("b.log", "0123456789");
    dir.Write("sub/c.err", "x");
    auto entries = platform::ListFolder(dir.Path());
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.err", "b.log"})) << "files only";
    EXPECT_TRUE(platform::ListFolder(dir.Path() + "missing").empty());

    std::string bytes;
    EXPECT_TRUE(platform::ReadFileTail(dir.Path() + "b.log", 4, bytes));
    EXPECT_EQ(bytes, "6789");
    EXPECT_TRUE(platform::ReadFileTail(dir.Path() + "b.log", 100, bytes));
    EXPECT_EQ(bytes, "0123456789");
    EXPECT_FALSE(platform::ReadFileTail(dir.Path() + "missing.log", 4, bytes));
    EXPECT_FALSE(platform::ReadFileTail(dir.Path() + "sub", 4, bytes));
}

}  // namespace
}  // namespace tv
