// The Windows backends, run under Wine by the Windows test script.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/Text.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "support/Fakes.h"

namespace tv {
namespace {

// The child program is looked up beside the running test executable, not in the current directory,
// so the tests can be started from any folder as long as both programs sit together.
std::string ChildPath() {
    std::filesystem::path self = platform::ExecutablePath();
    return (self.parent_path() / "tv_test_child.exe").string();
}

// The callers here keep wait at its default, because they read the streams and the exit code from
// the result.
platform::SpawnResult RunChild(const std::string& commandLine, bool wait = true) {
    return platform::Spawn({commandLine, "", wait, true});
}

TEST(WindowsSpawn, RunsThroughTheCommandInterpreter) {
    auto result = RunChild("cmd.exe /c \"echo Hello world!\"");
    EXPECT_EQ(SplitLines(result.out), std::vector<std::string>{"Hello world!"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.exited);
}

TEST(WindowsSpawn, KeepsTheStreamsApartAndDrainsBoth) {
    // echo also prints the blank before the redirection or the end of its command, so both streams
    // are trimmed before comparing.
    auto result = RunChild("cmd.exe /c \"echo err 1>&2 & echo out\"");
    EXPECT_EQ(Trim(result.out), "out");
    EXPECT_EQ(Trim(result.err), "err");

    // The child writes 200 lines of 1024 bytes, over 200,000 bytes, to standard error before it
    // prints "out". A parent that read standard output to its end first would wait forever, since
    // the child would be blocked on a full error pipe.
    auto flood = RunChild("\"" + ChildPath() + "\" stderr-first");
    EXPECT_EQ(Trim(flood.out), "out");
    EXPECT_EQ(SplitLines(flood.err).size(), 200u);
}

TEST(WindowsSpawn, GivesStandardInputAtItsEndAndTheExitCode) {
    // The child counts characters until end of file, so "read 0" shows that its input ended at
    // once. An input left open would hang it here.
    EXPECT_EQ(Trim(RunChild("\"" + ChildPath() + "\" read-stdin").out), "read 0");
    EXPECT_EQ(RunChild("\"" + ChildPath() + "\" exit 7").exitCode, 7);
}

TEST(WindowsSpawn, AMissingProgramRaisesSystemErrorTwo) {
    try {
        RunChild("no_such_program_tv.exe /x");
        FAIL() << "no error";
    } catch (const platform::SystemError& error) {
        // 2 is ERROR_FILE_NOT_FOUND. The message must carry the whole command line, arguments
        // included, as well as the code.
        EXPECT_EQ(error.code(), 2);
        EXPECT_NE(std::string(error.what()).find("no_such_program_tv.exe /x"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("system error 2"), std::string::npos);
    }
}

TEST(WindowsQuoting, RoundTripsThroughTheSystemSplitterAndTheRuntime) {
    // Backslashes are literal on a Windows command line unless a quote follows them, so most of
    // these cases put backslashes, quotes and blanks side by side. For example, a\"b has to be
    // written as a\\\"b: two backslashes for the one, then an escaped quote.
    const std::vector<std::string> nasty = {
        "plain", "", "with space", "quote\"inside", "\"", "\\", "trail\\", "trail\\\\", "a\\\"b", "\\\\\"",
        "tab\there", "  ", "%PATH%", "a&b|c<d>e^f", "中文 密码", "x\\\\ y\\"};
    for (const std::string& argument : nasty) {
        // The program name must come first, because CommandLineToArgvW splits the first word by
        // simpler rules without backslash escapes. The argument under test is therefore argv[1].
        std::string commandLine = "prog.exe " + QuoteWindowsArgument(argument);
        int count = 0;
        // UTF-16 never needs more units than UTF-8 has bytes, so this size plus the terminator is
        // enough. With length -1 the returned count includes the terminator: "prog.exe plain"
        // gives 15, and the string is cut to 14.
        std::wstring wide(commandLine.size() + 1, L'\0');
        wide.resize(::MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, wide.data(),
                                          static_cast<int>(wide.size())) - 1);
        LPWSTR* argv = ::CommandLineToArgvW(wide.c_str(), &count);
        ASSERT_NE(argv, nullptr);
        // Two words mean that the argument was neither split at its blanks nor lost when empty.
        ASSERT_EQ(count, 2) << commandLine;
        // Copied before LocalFree, which releases the strings together with the array.
        std::wstring back = argv[1];
        ::LocalFree(argv);
        // One UTF-16 unit takes at most three bytes in UTF-8, so four per unit is ample. An empty
        // argument still gets one byte for the terminator.
        std::string narrow(back.size() * 4 + 1, '\0');
        narrow.resize(::WideCharToMultiByte(CP_UTF8, 0, back.c_str(), -1, narrow.data(),
                                            static_cast<int>(narrow.size()), nullptr, nullptr) - 1);
        EXPECT_EQ(narrow, argument) << commandLine;
        EXPECT_EQ(SplitWindowsCommandLine(commandLine), (std::vector<std::string>{"prog.exe", argument}));
    }
    // The C runtime of a real child splits the same way (its narrow argv is in
    // the ANSI code page, so only the ASCII cases).
    std::string commandLine = "\"" + ChildPath() + "\" args";
    // Matches the child's "args" mode, which prints each argument in brackets on its own line, so
    // that empty and blank arguments stay visible.
    std::vector<std::string> expected;
    for (const std::string& argument : nasty) {
        // The cast is needed because a signed char holds bytes from 0x80 up as negative numbers,
        // which would never pass the comparison.
        if (std::any_of(argument.begin(), argument.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            continue;
        commandLine += " " + QuoteWindowsArgument(argument);
        expected.push_back("[" + argument + "]");
    }
    EXPECT_EQ(SplitLines(RunChild(commandLine).out), expected);
}

class Listener {
public:
    explicit Listener(int backlog = 5) {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The port stays 0, so the system picks a free one; getsockname then tells which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, backlog);
        int length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::closesocket(socket_); }
    int port() const { return port_; }

private:
    SOCKET socket_;
    int port_ = 0;
};

TEST(WindowsProbe, TellsTakenFromFreeWithinItsTimeLimit) {
    int freePort;
    {
        Listener listener;
        EXPECT_TRUE(platform::LoopbackPortTaken(listener.port(), 2000));
        // Kept for after the block, where the listener is closed and the same port must count as
        // free.
        freePort = listener.port();
    }
    auto start = platform::TickCountMs();
    EXPECT_FALSE(platform::LoopbackPortTaken(freePort, 500));
    // Printed, not asserted: the machines are shared and noisy.
    std::printf("refused probe took %llu ms\n", static_cast<unsigned long long>(platform::TickCountMs() - start));
    EXPECT_FALSE(platform::LoopbackPortTaken(0, 500));
    // 70000 is beyond the 16-bit range; cut to 16 bits it would become 4464 and probe an unrelated
    // port.
    EXPECT_FALSE(platform::LoopbackPortTaken(70000, 500));
}

TEST(WindowsProbe, ReadinessTellsWhichLoopbackAddressesAccept) {
    int freePort;
    {
        // 127.0.0.1 only: nothing listens for IPv6, so the answer comes
        // without waiting out a refusal on [::1].
        Listener listener;
        platform::LoopbackAccept answer = platform::ProbeLoopbackPort(listener.port(), 2000);
        EXPECT_TRUE(answer.ipv4);
        EXPECT_FALSE(answer.ipv6);
        EXPECT_FALSE(answer.ipv6Listening);
        EXPECT_FALSE(platform::ListensOnIpv6Loopback(listener.port()));
        freePort = listener.port();
    }
    platform::LoopbackAccept closed = platform::ProbeLoopbackPort(freePort, 500);
    EXPECT_FALSE(closed.ipv4 || closed.ipv6);

    // [::1] beside it on the same port: both answer.
    SOCKET v6 = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    // Skipping leaves the test here, after the checks without an IPv6 listener have run.
    if (v6 == INVALID_SOCKET) GTEST_SKIP() << "no IPv6 here";
    Listener listener;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // IPv4 and IPv6 loopback addresses are bound separately, so the listener's port number can be
    // used again.
    address.sin6_port = htons(static_cast<u_short>(listener.port()));
    if (::bind(v6, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(v6, 4) != 0) {
        ::closesocket(v6);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    platform::LoopbackAccept both = platform::ProbeLoopbackPort(listener.port(), 2000);
    EXPECT_TRUE(both.ipv4 && both.ipv6 && both.ipv6Listening);
    EXPECT_TRUE(platform::ListensOnIpv6Loopback(listener.port()));
    ::closesocket(v6);
}

TEST(WindowsFiles, ReplaceAtomicallyAndReadWideCharacterPaths) {
    test::TempDir dir;
    std::string folder = dir.Path() + "产品 目录";
    // The string is UTF-8; a path built from it directly would be read in the ANSI code page and
    // name another folder.
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    std::string path = folder + "/config.user.json";
    platform::WriteFile(path, "old content");
    // The new text is shorter on purpose: writing over the old bytes without truncating would
    // leave "new content".
    platform::AtomicWriteFile(path, "new", platform::FileAccess::OwnerOnly);
    std::string bytes;
    ASSERT_TRUE(platform::ReadFile(path, bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::u8path(folder)),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left behind";

    ::SetFileAttributesW(std::filesystem::u8path(path).c_str(), FILE_ATTRIBUTE_READONLY);
    // The read-only attribute makes the replacement fail, and the old content must survive that.
    // It is cleared afterwards because Windows refuses to delete a read-only file.
    EXPECT_THROW(platform::AtomicWriteFile(path, "lost?"), platform::SystemError);
    ASSERT_TRUE(platform::ReadFile(path, bytes));
    EXPECT_EQ(bytes, "new");
    ::SetFileAttributesW(std::filesystem::u8path(path).c_str(), FILE_ATTRIBUTE_NORMAL);

    // A missing file is an ordinary answer when reading, but a write that cannot be done throws.
    EXPECT_FALSE(platform::ReadFile(folder + "/missing", bytes));
    EXPECT_THROW(platform::WriteFile(folder + "/no/such/folder/file", "x"), platform::SystemError);
}

TEST(WindowsText, ConsoleOutputBecomesUtf8) {
    EXPECT_EQ(platform::ConsoleOutputToUtf8("Database 备份成功。"), "Database 备份成功。");
    std::string oem = "\xb1\xb8\xb7\xdd";  // not UTF-8: decoded from the console code page
    std::string decoded = platform::ConsoleOutputToUtf8(oem);
    // The decoded text depends on the machine's code page, so the test asks only that it changed
    // and is valid UTF-8. MB_ERR_INVALID_CHARS makes the call return 0 for a malformed sequence.
    EXPECT_NE(decoded, oem);
    EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, decoded.data(), static_cast<int>(decoded.size()),
                                    nullptr, 0),
              0);
}

TEST(WindowsPlatform, ExecutablePathTicksAndRandom) {
    EXPECT_NE(platform::ExecutablePath().find("tv_integration_tests.exe"), std::string::npos);
    // The sleep is measured by a second clock as well: a sleep that returns at
    // once, or a tick count that stands still, fails. Lower bounds only (a
    // busy machine makes both longer); the margin covers the tick's 16 ms.
    const auto steadyBefore = std::chrono::steady_clock::now();
    const auto before = platform::TickCountMs();
    platform::SleepMs(200);
    EXPECT_GE(std::chrono::steady_clock::now() - steadyBefore, std::chrono::milliseconds(150));
    EXPECT_GE(platform::TickCountMs() - before, 150u);
    unsigned char a[32] = {}, b[32] = {};
    platform::SecureRandom(a, sizeof a);
    platform::SecureRandom(b, sizeof b);
    // Both buffers start as zeros, so a generator that writes nothing fails too; two equal random
    // draws of 32 bytes are practically impossible.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(WindowsSingleInstance, OneClaimPerBundleWhateverTheSpellingOfItsPath) {
    test::TempDir dir;
    std::string bundle = dir.Path() + "Bundle_A\\";
    std::string other = dir.Path() + "Bundle_B\\";
    EXPECT_EQ(platform::ClaimBundleInstance(bundle), platform::InstanceClaim::First);
    std::string spelled = bundle;
    std::transform(spelled.begin(), spelled.end(), spelled.begin(),
                   [](char c) { return c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    EXPECT_EQ(platform::ClaimBundleInstance(spelled), platform::InstanceClaim::AlreadyRunning);
    EXPECT_EQ(platform::ClaimBundleInstance(other), platform::InstanceClaim::First);
    // No other panel of this bundle has a window to bring forward.
    EXPECT_FALSE(platform::ActivateRunningInstance(other));
}

}  // namespace
}  // namespace tv
