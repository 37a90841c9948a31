// The Windows diagnostics of the platform layer, run under Wine by the
// Windows test script: the listener's owner, the loopback HTTP probe, folder
// listing, the tail of a file and the decoding of log text.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "support/Fakes.h"

namespace tv {
namespace {

using Outcome = platform::HttpProbe::Outcome;

// A listening socket on 127.0.0.1 on a port the system picks.
class Listener {
public:
    Listener() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        s_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s_ == INVALID_SOCKET || ::bind(s_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(s_, 8) != 0)
            throw std::runtime_error("cannot listen on loopback");
        int length = sizeof address;
        ::getsockname(s_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { Close(); }
    void Close() {
        if (s_ != INVALID_SOCKET) ::closesocket(s_);
        s_ = INVALID_SOCKET;
    }
    int Port() const { return port_; }
    SOCKET Accept() { return ::accept(s_, nullptr, nullptr); }

private:
    SOCKET s_ = INVALID_SOCKET;
    int port_ = 0;
};

std::string OwnProgram() {
    std::string self = platform::ExecutablePath();
    return self.substr(self.find_last_of("\\/") + 1);
}

TEST(WindowsPortListener, NamesThisProcessAndNothingOnAFreePort) {
    Listener listener;
    platform::PortListener found = platform::FindPortListener(listener.Port());
    EXPECT_TRUE(found.found);
    if (found.pid == 0) {
        // Wine 8 lists the listener but reports no owning process.
        EXPECT_EQ(found.program, "") << "no name without an owner";
    } else {
        EXPECT_EQ(found.pid, ::GetCurrentProcessId());
        // The program's file name, letter case aside.
        std::string program = found.program, own = OwnProgram();
        std::transform(program.begin(), program.end(), program.begin(), ::tolower);
        std::transform(own.begin(), own.end(), own.begin(), ::tolower);
        EXPECT_EQ(program, own);
    }

    int port = listener.Port();
    listener.Close();
    EXPECT_FALSE(platform::FindPortListener(port).found);
}

TEST(WindowsHttpProbe, ReadsTheStatusLineAndKnowsAClosedPort) {
    Listener listener;
    std::string request;
    std::thread server([&] {
        SOCKET s = listener.Accept();
        char buffer[1024];
        int n = ::recv(s, buffer, sizeof buffer, 0);
        if (n > 0) request.assign(buffer, static_cast<std::size_t>(n));
        const char reply[] = "HTTP/1.1 401 Unauthorized\r\n\r\n";
        ::send(s, reply, sizeof reply - 1, 0);
        ::closesocket(s);
    });
    platform::HttpProbe probe = platform::HttpGetLoopback(listener.Port(), "/tarvo/", 3000);
    server.join();
    EXPECT_EQ(probe.outcome, Outcome::Answered);
    EXPECT_EQ(probe.status, 401);
    EXPECT_EQ(request.rfind("GET /tarvo/ HTTP/1.0\r\n", 0), 0u) << request;

    int port = listener.Port();
    listener.Close();
    EXPECT_EQ(platform::HttpGetLoopback(port, "/", 1000).outcome, Outcome::NoConnection);
}

TEST(WindowsLogFiles, ListFolderReadTheTailAndKeepUtf8) {
    test::TempDir dir;
    dir.Write("HOST.err", "0123456789");
    dir.Write("sub/x.err", "x");
    auto entries = platform::ListFolder(dir.Path());
    ASSERT_EQ(entries.size(), 1u) << "files only";
    EXPECT_EQ(entries[0].name, "HOST.err");
    EXPECT_GT(entries[0].modified, 0);

    std::string bytes;
    EXPECT_TRUE(platform::ReadFileTail(dir.Path() + "HOST.err", 4, bytes));
    EXPECT_EQ(bytes, "6789");
    EXPECT_FALSE(platform::ReadFileTail(dir.Path() + "missing.err", 4, bytes));

    EXPECT_EQ(platform::LogTextToUtf8("端口 80"), "端口 80");
    EXPECT_EQ(platform::LogTextToUtf8("plain"), "plain");
    // Bytes that are not UTF-8 come back as valid UTF-8 text of the ANSI code page.
    std::string decoded = platform::LogTextToUtf8("caf\xE9");
    EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, decoded.data(), static_cast<int>(decoded.size()),
                                    nullptr, 0),
              0);
}

}  // namespace
}  // namespace tv
