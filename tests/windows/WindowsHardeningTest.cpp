// The Windows backends where the panel meets a real user's machine: elevated
// in a folder ordinary users can write, with scanners, IPv6 and grandchildren.
// Run under Wine by the Windows test script.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "core/CommandRunner.h"
#include "core/Text.h"
#include "platform/WindowsCommandLine.h"
#include "platform/Platform.h"
#include "serverconfig/Auth.h"
#include "services/ServiceInstall.h"
#include "support/Fakes.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

fs::path TestFolder() { return fs::path(platform::ExecutablePath()).parent_path(); }
std::string ChildPath() { return (TestFolder() / "tv_test_child.exe").string(); }

std::wstring SystemFolder() {
    wchar_t buffer[MAX_PATH];
    return std::wstring(buffer, ::GetSystemDirectoryW(buffer, MAX_PATH));
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

platform::SpawnResult Start(const std::string& commandLine, const std::string& workingDir = "", bool wait = false) {
    return platform::Spawn({commandLine, workingDir, wait, true});
}

// Copies a file for the length of a test.
class PlacedCopy {
public:
    PlacedCopy(const fs::path& from, const fs::path& to) : to_(to) {
        if (fs::exists(to_)) {
            backup_ = to_;
            backup_ += ".tvbak";
            fs::rename(to_, backup_);
        }
        fs::copy_file(from, to_);
    }
    ~PlacedCopy() {
        std::error_code ignored;
        fs::remove(to_, ignored);
        if (!backup_.empty()) fs::rename(backup_, to_, ignored);
    }

private:
    fs::path to_, backup_;
};

TEST(WindowsSystemTools, ComeFromTheSystemFolderNeverFromTheBundle) {
    test::TempDir bundle;
    const fs::path child = ChildPath();
    // Planted copies where the system's own search looks first: the program's
    // folder and the working directory (the bundle root).
    PlacedCopy plantedSc(child, TestFolder() / "sc.exe"), plantedScHere(child, fs::path(bundle.Path()) / "sc.exe");
    PlacedCopy plantedCmd(child, TestFolder() / "cmd.exe"), plantedCmdHere(child, fs::path(bundle.Path()) / "cmd.exe");
    PlacedCopy plantedTool(child, fs::path(bundle.Path()) / "tv_planted_tool.exe");
    // The stand-in for the system's sc.exe (Wine runs it instead of its own).
    PlacedCopy systemSc(child, fs::path(SystemFolder()) / "sc.exe");
    wchar_t overrides[256] = {};
    ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 256);
    ASSERT_NE(std::wstring(overrides).find(L"sc.exe=n"), std::wstring::npos)
        << "Wine runs the stand-in only with WINEDLLOVERRIDES=sc.exe=n (set by the test's CMake properties)";

    auto sc = Start("sc query apachetv", bundle.Path());
    EXPECT_EQ(Lower(Trim(sc.out)), Lower("ran " + (fs::path(SystemFolder()) / "sc.exe").string() + " query apachetv"));

    auto cmd = Start("cmd.exe /c \"echo from the system's cmd\"", bundle.Path());
    EXPECT_EQ(Trim(cmd.out), "from the system's cmd");

    // Any other bare name: never from the working directory either.
    try {
        Start("tv_planted_tool /x", bundle.Path());
        FAIL() << "a program in the working directory was started by its bare name";
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.code(), 2);
    }
}

TEST(WindowsCommandRunner, TracesChildOutputDecodedFromItsCodePage) {
    test::TempDir dir;
    RealSeams seams = MakeRealSeams();
    test::VirtualClock clock;
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    test::FakePortProbe probe;
    test::CapturingConsole console;
    Context ctx{*seams.spawner, clock, prompts, shell, probe, console};
    ctx.OsEnvironment.Location = dir.Path();
    ctx.DebugMode = 2;
    CommandOutput output = ExecuteCommand(ctx, "\"" + ChildPath() + "\" oem", true, true);
    // The callers match the child's own bytes...
    ASSERT_EQ(output.lines, std::vector<std::string>{"\xb1\xb8\xb7\xdd"});
    // ...the UTF-8 console shows them decoded.
    const std::string decoded = platform::ConsoleOutputToUtf8(output.lines[0]);
    EXPECT_NE(decoded, output.lines[0]);
    EXPECT_NE(console.Text().find(" - " + decoded), std::string::npos) << console.Text();
}

TEST(WindowsSpawn, StartsABatchFileByAPathWithMixedSeparators) {
    // As the runtime detector is started: runner folder path + "/" + name.
    test::TempDir bundle;
    bundle.Write("runner/vc_detector_x86.bat", "@echo off\r\necho VC runtime INSTALLED\r\n");
    std::string location = bundle.Path();
    for (char& c : location)
        if (c == '/') c = '\\';
    auto result = Start(location + "runner/vc_detector_x86.bat", location);
    EXPECT_EQ(Trim(result.out), "VC runtime INSTALLED");
}

TEST(WindowsSpawn, AChildWithoutItsRuntimeEndsWithTheLoadersCode) {
    platform::PrepareProcess();
    EXPECT_EQ(::GetErrorMode() & (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX),
              static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
    // Not waited for, as the service installers run: the exit code is there.
    auto result = Start("\"" + ChildPath() + "\" exit 0xC0000135");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, kDllNotFoundExit);
}

bool Alive(DWORD pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (!process) return false;
    bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    if (alive) ::TerminateProcess(process, 1);
    ::CloseHandle(process);
    return alive;
}

DWORD NumberAfter(std::string_view text, std::string_view word) {
    const std::size_t at = text.find(word);
    return at == std::string_view::npos ? 0
                                        : static_cast<DWORD>(std::strtoul(std::string(text.substr(at + word.size())).c_str(),
                                                                          nullptr, 10));
}

TEST(WindowsSpawn, AGrandchildHoldingThePipesDoesNotKeepThePanelWaiting) {
    // The child hands its pipes to a grandchild that sleeps a minute, and ends.
    auto result = Start("\"" + ChildPath() + "\" grandchild 60");
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    DWORD grandchild = NumberAfter(result.out, "grandchild ");
    ASSERT_NE(grandchild, 0u) << result.out.view();
    // The call returned while the grandchild still ran (it is ended here).
    EXPECT_TRUE(Alive(grandchild));

    // "cmd /c start" of a long-lived program, as the menu starts programs.
    // (Wine's start does not hand the pipes on; Windows' does.)
    test::TempDir dir;
    const std::string pidFile = dir.Path() + "started.pid";
    auto start = Start("cmd.exe /c start \"\" \"" + ChildPath() + "\" sleep 60 \"" + pidFile + "\"");
    EXPECT_TRUE(start.exited);
    std::string written;
    for (int i = 0; i < 100 && NumberAfter(written, "sleeping ") == 0; ++i) {
        ::Sleep(50);
        platform::ReadFile(pidFile, written);
    }
    DWORD started = NumberAfter(written, "sleeping ");
    ASSERT_NE(started, 0u) << "the started program never ran";
    EXPECT_TRUE(Alive(started));
}

// A scanner's open: reading, sharing only reading (no delete, no write).
class HeldFile {
public:
    explicit HeldFile(const std::string& path)
        : handle_(::CreateFileW(fs::u8path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr)) {}
    ~HeldFile() { Release(); }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

std::size_t FilesIn(const std::string& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(fs::u8path(folder)), fs::directory_iterator()));
}

TEST(WindowsConsole, CtrlCAndCtrlBreakInTheDebugConsoleDoNotEndThePanel) {
    test::TempDir dir;
    const std::string report = dir.Path() + "console.txt";
    auto result = Start("\"" + ChildPath() + "\" console \"" + report + "\"", "", true);
    std::string text;
    platform::ReadFile(report, text);
    std::printf("%s", text.c_str());
    if (text.find("console 1") == std::string::npos) GTEST_SKIP() << "no console could be opened here";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(text.find("survived"), std::string::npos);
    EXPECT_NE(text.find("quickedit 0"), std::string::npos);
    EXPECT_EQ(text.find("close 1"), std::string::npos) << "the console's close command is still there";
}

// Registers a scheme whose handler is the test child, which writes a file.
class ChildScheme {
public:
    explicit ChildScheme(const std::string& marker) {
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_CLASSES_ROOT, L"tvpaneltest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        ::RegSetValueExW(key, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
        ::RegCloseKey(key);
        const std::wstring command = L"\"" + fs::u8path(ChildPath()).wstring() + L"\" sleep 0 \"" +
                                     fs::u8path(marker).wstring() + L"\" \"%1\"";
        ::RegCreateKeyExW(HKEY_CLASSES_ROOT, L"tvpaneltest\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr);
        ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                         static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    ~ChildScheme() { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"tvpaneltest"); }
};

TEST(WindowsShell, OpensThroughTheDesktopAndReportsWhatNothingCanOpen) {
    test::TempDir dir;
    const std::string marker = dir.Path() + "opened.txt";
    {
        ChildScheme scheme(marker);
        platform::ShellOpen("tvpaneltest://tarvo:secret@127.0.0.1:8080/");
        std::string written;
        for (int i = 0; i < 100 && written.empty(); ++i) {
            ::Sleep(50);
            platform::ReadFile(marker, written);
        }
        EXPECT_NE(NumberAfter(written, "sleeping "), 0u) << "the handler never ran";
    }
    try {
        platform::ShellOpen("tvpaneltest://tarvo:secret@127.0.0.1:8080/");
        FAIL() << "no error for an address nothing can open";
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.code(), ERROR_NO_ASSOCIATION);
        const std::string text = error.what();
        EXPECT_NE(text.find("tvpaneltest://127.0.0.1:8080/"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret"), std::string::npos) << "the login reached the error text";
    }
}

TEST(WindowsFiles, AReplaceWaitsOutABriefHoldAndGivesUpOnALongOne) {
    test::TempDir dir;
    const std::string path = dir.Write("config.user.json", "old");
    {
        HeldFile scanner(path);
        ASSERT_TRUE(scanner.held());
        std::thread release([&] {
            ::Sleep(300);
            scanner.Release();
        });
        EXPECT_NO_THROW(platform::AtomicWriteFile(path, "new", platform::FileAccess::OwnerOnly));
        release.join();
    }
    EXPECT_EQ(dir.Read("config.user.json"), "new");

    HeldFile stuck(path);
    ASSERT_TRUE(stuck.held());
    EXPECT_THROW(platform::AtomicWriteFile(path, "lost", platform::FileAccess::OwnerOnly), platform::SystemError);
    stuck.Release();
    EXPECT_EQ(dir.Read("config.user.json"), "new");
    EXPECT_EQ(FilesIn(dir.Path()), 1u) << "no temporary file left behind";
}

TEST(WindowsFiles, AHiddenTargetStaysHiddenAndWritable) {
    test::TempDir dir;
    for (bool atomic : {true, false}) {
        SCOPED_TRACE(atomic ? "atomic" : "plain");
        const std::string path = dir.Write(".htaccess", "old");
        const std::wstring wide = fs::u8path(path).wstring();
        ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
        if (atomic)
            platform::AtomicWriteFile(path, "new");
        else
            platform::WriteFile(path, "new");
        EXPECT_EQ(dir.Read(".htaccess"), "new");
        EXPECT_TRUE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN);
        ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

std::string SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return {};
    std::wstring wide = text;
    ::LocalFree(text);
    return std::string(wide.begin(), wide.end());
}

std::vector<std::string> AccessList(const std::string& path, bool& isProtected) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::vector<std::string> holders;
    if (::GetNamedSecurityInfoW(fs::u8path(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return holders;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    isProtected = control & SE_DACL_PROTECTED;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE)
            holders.push_back(SidText(&ace->SidStart));
        else
            holders.push_back("not an allowing entry");
    }
    ::LocalFree(descriptor);
    return holders;
}

// Whether the file system keeps an access list that is set (Wine keeps none
// where it cannot store extended attributes; real Windows on NTFS does).
bool KeepsAccessLists(const std::string& folder) {
    const std::string probe = folder + "acl-probe";
    platform::WriteFile(probe, "");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    ::SetNamedSecurityInfoW(const_cast<wchar_t*>(fs::u8path(probe).c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                            nullptr);
    ::LocalFree(descriptor);
    bool isProtected = false;
    bool kept = AccessList(probe, isProtected) == std::vector<std::string>{"S-1-5-18"};
    fs::remove(fs::u8path(probe));
    return kept;
}

TEST(WindowsFiles, TheSettingsFileIsTheUsersAdministratorsAndSystemsAlone) {
    test::TempDir dir;
    if (!KeepsAccessLists(dir.Path())) GTEST_SKIP() << "this file system keeps no access lists (Wine without xattrs)";
    const std::string path = dir.Write("config.user.json", "{}");  // inherits the folder's list
    for (int round = 0; round < 2; ++round) {  // a replaced file (it keeps its list), then a new one
        SCOPED_TRACE(round);
        platform::AtomicWriteFile(path, "{\"secret\":1}", platform::FileAccess::OwnerOnly);
        bool isProtected = false;
        std::vector<std::string> holders = AccessList(path, isProtected);
        EXPECT_TRUE(isProtected) << "nothing inherited from the folder";
        HANDLE token = nullptr;
        ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
        unsigned char buffer[256];
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
        ::CloseHandle(token);
        const std::string user = SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
        EXPECT_EQ(holders, (std::vector<std::string>{user, "S-1-5-32-544", "S-1-5-18"}));
        fs::remove(fs::u8path(path));
    }
}

TEST(WindowsFiles, TemporaryFilesOfACrashGoAtTheNextStart) {
    test::TempDir dir;
    const std::string path = dir.Write("config.user.json", "{}");
    dir.Write("config.user.json.tmp-123-456", "{\"password\":\"left by a crash\"}");
    dir.Write("my.php.tmp-1-2", "not ours");
    dir.Write("config.user.json.tmp-9-9", "a writer still at work");
    HeldFile writer(dir.Path() + "config.user.json.tmp-9-9");
    platform::RemoveStaleTempFiles(path);
    EXPECT_FALSE(fs::exists(fs::u8path(dir.Path() + "config.user.json.tmp-123-456")));
    EXPECT_TRUE(fs::exists(fs::u8path(dir.Path() + "config.user.json.tmp-9-9")));
    EXPECT_TRUE(fs::exists(fs::u8path(dir.Path() + "my.php.tmp-1-2")));
    EXPECT_EQ(dir.Read("config.user.json"), "{}");
}

TEST(WindowsHtpasswd, WhatTheRuleLetsThroughReachesTheToolUnchanged) {
    // htpasswd.exe reads its arguments in the ANSI code page, as this child
    // does; a browser sends the login in UTF-8. The rule must let through
    // exactly what arrives unchanged.
    const std::vector<std::string> texts = {"tarvo", "p@ss w0rd!~", "中文账号", "café", "Ünïcödé", "x\xc2\xa0y"};
    std::string commandLine = "\"" + ChildPath() + "\" args";
    for (const std::string& text : texts) commandLine += " " + QuoteWindowsArgument(text);
    std::vector<std::string> received = SplitLines(Start(commandLine, "", true).out);
    ASSERT_EQ(received.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        bool unchanged = received[i] == "[" + texts[i] + "]";
        EXPECT_EQ(HtpasswdCanTake(texts[i], false), unchanged) << texts[i];
        EXPECT_EQ(HtpasswdCanTake(texts[i], true), unchanged) << texts[i];
    }
}

class Listener6 {
public:
    Listener6() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        ok_ = socket_ != INVALID_SOCKET && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(socket_, 5) == 0;
        int length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin6_port);
    }
    ~Listener6() { ::closesocket(socket_); }
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    bool ok_ = false;
    int port_ = 0;
};

TEST(WindowsProbe, APortTakenOnTheIpv6LoopbackOnlyCountsAsTaken) {
    int port;
    {
        Listener6 listener;
        ASSERT_TRUE(listener.ok()) << "no IPv6 loopback";
        port = listener.port();
        EXPECT_TRUE(platform::LoopbackPortTaken(port, 2000));
    }
    EXPECT_FALSE(platform::LoopbackPortTaken(port, 500));
}

TEST(WindowsPlatform, TheExecutablePathIsTheFileSystemsOwnSpelling) {
    const std::string canonical = Trim(Start("\"" + ChildPath() + "\" exe-path", "", true).out);
    EXPECT_EQ(Lower(canonical), Lower(ChildPath()));
    EXPECT_EQ(canonical.find('~'), std::string::npos);

    std::string upper = ChildPath();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(Trim(Start("\"" + upper + "\" exe-path", "", true).out), canonical);

    wchar_t shortPath[MAX_PATH];
    DWORD n = ::GetShortPathNameW(fs::u8path(ChildPath()).c_str(), shortPath, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::string shortText = fs::path(std::wstring(shortPath, n)).string();
    EXPECT_NE(shortText, ChildPath()) << "no 8.3 name to try";
    EXPECT_EQ(Trim(Start("\"" + shortText + "\" exe-path", "", true).out), canonical);
}

}  // namespace
}  // namespace tv
