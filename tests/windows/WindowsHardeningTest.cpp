// The Windows backends where the panel meets a real user's machine: elevated
// in a folder ordinary users can write, with scanners, IPv6 and grandchildren.
// Run under Wine by the Windows test script.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <aclapi.h>
#include <tlhelp32.h>
#include <exdisp.h>
#include <shldisp.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandRunner.h"
#include "core/Text.h"
#include "platform/WindowsCommandLine.h"
#include "platform/Platform.h"
#include "platform/win32/ConsoleHost.h"
#include "serverconfig/Auth.h"
#include "platform/AccessRights.h"
#include "services/ServiceInstall.h"
#include "support/Fakes.h"
#include "tools/MenuCommands.h"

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
    const std::vector<std::string> said = SplitLines(Lower(sc.out.str()));
    ASSERT_EQ(said.size(), 2u) << sc.out.view();
    EXPECT_EQ(said[0], Lower("ran " + (fs::path(SystemFolder()) / "sc.exe").string() + " query apachetv"));
    // In the system folder, not the bundle root it was asked to work in.
    EXPECT_EQ(said[1], Lower("in " + fs::path(SystemFolder()).string()));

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

// Runs the real spawner and keeps what each child wrote.
class KeepingSpawner : public IProcessSpawner {
public:
    platform::SpawnResult Spawn(const platform::SpawnRequest& request) override {
        requests.push_back(request);
        platform::SpawnResult result = platform::Spawn(request);
        outputs.push_back(result.out.str());
        return result;
    }
    std::vector<platform::SpawnRequest> requests;
    std::vector<std::string> outputs;
};

TEST(WindowsSystemTools, TheServicesConsoleIsTheSystemFoldersOwnEvenWithDecoysInTheBundle) {
    test::TempDir bundle;
    const fs::path child = ChildPath();
    const fs::path system = SystemFolder();
    // Decoys where a bare name or cmd's "start" would look first.
    PlacedCopy decoyConsole(child, fs::path(bundle.Path()) / "mmc.exe");
    PlacedCopy decoyMsc(child, fs::path(bundle.Path()) / "services.msc");
    // The stand-in for the system's console (Wine has none).
    PlacedCopy systemConsole(child, system / "mmc.exe");

    KeepingSpawner spawner;
    test::VirtualClock clock;
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    test::FakePortProbe probe;
    test::CapturingConsole console;
    Context ctx{spawner, clock, prompts, shell, probe, console};
    ctx.OsEnvironment.Location = bundle.Path();
    ctx.OsEnvironment.SystemFolder = platform::SystemFolder();
    MenuItemViewServiceClick(ctx);

    ASSERT_EQ(spawner.outputs.size(), 1u);
    EXPECT_EQ(spawner.requests[0].workingDir, bundle.Path());
    EXPECT_EQ(SplitLines(Lower(spawner.outputs[0])),
              (std::vector<std::string>{Lower("ran " + (system / "mmc.exe").string() + " " +
                                              (system / "services.msc").string()),
                                        Lower("in " + system.string())}));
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
    CommandOutput output = ExecuteCommand(ctx, "\"" + ChildPath() + "\" oem", true, true, std::chrono::seconds(60));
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

// The moment a started program has written its pid file ("sleep seconds file
// event"): the first starts in a new Wine prefix (cmd.exe, the desktop's
// shell, the font cache) take far longer than later ones, so the test waits
// for the program's own signal rather than polling for a while.
class WrittenSignal {
public:
    WrittenSignal()
        : name_("tvtest-written-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count_)),
          event_(::CreateEventA(nullptr, TRUE, FALSE, name_.c_str())) {}
    ~WrittenSignal() {
        if (event_) ::CloseHandle(event_);
    }
    const std::string& Name() const { return name_; }
    // Bounded: a program that never starts fails the test, it does not hang it.
    bool Wait() const { return event_ && ::WaitForSingleObject(event_, 120'000) == WAIT_OBJECT_0; }

private:
    static inline int count_ = 0;
    std::string name_;
    HANDLE event_;
};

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
    WrittenSignal signal;
    auto start = Start("cmd.exe /c start \"\" \"" + ChildPath() + "\" sleep 60 \"" + pidFile + "\" " +
                       signal.Name());
    EXPECT_TRUE(start.exited);
    ASSERT_TRUE(signal.Wait()) << "the started program never ran";
    std::string written;
    platform::ReadFile(pidFile, written);
    DWORD started = NumberAfter(written, "sleeping ");
    ASSERT_NE(started, 0u) << "the started program never ran";
    EXPECT_TRUE(Alive(started));
}

// Whether the process has ended or ends within 10 s.
bool EndsSoon(DWORD pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return true;
    const bool ended = ::WaitForSingleObject(process, 10'000) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

// A child that never ends, with a grandchild holding the pipes: at the limit
// the job object ends them all, and the output so far is kept.
TEST(WindowsSpawn, AChildThatNeverEndsIsEndedWithItsGrandchildAtTheLimit) {
    const std::string child = "\"" + ChildPath() + "\"";
    platform::SpawnRequest request{"cmd.exe /c \"" + child + " grandchild 600 & " + child + " sleep 600\"", "", true,
                                   true};
    request.timeLimitMs = 2000;
    const auto start = std::chrono::steady_clock::now();
    auto result = platform::Spawn(request);
    EXPECT_TRUE(result.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    const DWORD grandchild = NumberAfter(result.out, "grandchild ");
    const DWORD sleeper = NumberAfter(result.out, "sleeping ");
    ASSERT_NE(grandchild, 0u) << result.out.view();
    ASSERT_NE(sleeper, 0u) << result.out.view();
    EXPECT_TRUE(EndsSoon(grandchild));
    EXPECT_TRUE(EndsSoon(sleeper));

    // Left running at the limit (the services console): nothing is ended.
    request.commandLine = child + " sleep 600";
    request.wait = false;
    request.leaveRunningAtLimit = true;
    result = platform::Spawn(request);
    EXPECT_TRUE(result.timedOut);
    const DWORD kept = NumberAfter(result.out, "sleeping ");
    ASSERT_NE(kept, 0u) << result.out.view();
    EXPECT_TRUE(Alive(kept));  // ended here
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

TEST(WindowsConsole, CtrlCAndCtrlBreakInTheDebugConsoleDoNotEndItsHost) {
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
}

TEST(WindowsConsole, TheHostShowsUtf8AlsoWhenACharacterComesInTwoReads) {
    test::TempDir dir;
    // The host reads 64 KiB at a time: the first read ends inside 汉.
    std::string text(65535, 'a');
    text += "\xe6\xb1\x89\r\nend \xe7\xbb\x93\xe6\x9d\x9f\r\n";  // 汉, 结束
    dir.Write("input.txt", text);
    const std::string screen = dir.Path() + "screen.txt";
    auto result = Start("\"" + ChildPath() + "\" console-screen \"" + dir.Path() + "input.txt\" \"" + screen + "\"", "",
                        true);
    std::string shown;
    platform::ReadFile(screen, shown);
    if (shown.empty()) GTEST_SKIP() << "no console screen could be read here";
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(shown.find("a\xe6\xb1\x89"), std::string::npos) << "汉 is not shown whole";
    EXPECT_NE(shown.find("end \xe7\xbb\x93\xe6\x9d\x9f"), std::string::npos);
    EXPECT_EQ(shown.find("\xef\xbf\xbd"), std::string::npos) << "a character was broken";
}

TEST(WindowsConsole, TheHostEndsWithThePanelsPipe) {
    // Its standard input at its end, as when the panel ends or dies.
    auto result = Start("\"" + ChildPath() + "\" --console-host", "", true);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
}

std::vector<DWORD> ThreadsOf(DWORD process) {
    std::vector<DWORD> threads;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == process) threads.push_back(entry.th32ThreadID);
    ::CloseHandle(snapshot);
    return threads;
}

TEST(WindowsConsole, ClosingTheConsoleEndsItsHostAndThePanelGoesOnWithout) {
    const DWORD pid = platform::win32::StartConsoleHost(fs::u8path(ChildPath()).wstring());
    ASSERT_NE(pid, 0u);
    HANDLE host = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_TRUE(host);
    // The panel's own console sink, as the debug console writes to it.
    RealSeams seams = MakeRealSeams();
    IConsoleSink& console = *seams.console;
    EXPECT_TRUE(console.Shown());

    console.Write("\r\nx: \xe6\xb1\x89\xe5\xad\x97\r\n");  // 汉字
    // A host that the text ends would end as it reads it: waited for as an
    // end (returns at once when it comes), with room for a loaded machine.
    EXPECT_EQ(::WaitForSingleObject(host, 3000), static_cast<DWORD>(WAIT_TIMEOUT)) << "the host ended on its own";

    // The host stops taking text (as while the user selects in its window):
    // the pipe fills, the queue fills, and the panel's writes still return.
    for (DWORD id : ThreadsOf(pid)) {
        HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, id);
        if (thread) ::SuspendThread(thread);
        if (thread) ::CloseHandle(thread);
    }
    const std::string block(64 * 1024, 'x');
    for (int i = 0; i < 100; ++i) console.Write(block);

    // Then the user closes it: the host ends, the panel's writes fail and
    // it goes on without a console.
    ASSERT_TRUE(::TerminateProcess(host, 1));
    EXPECT_EQ(::WaitForSingleObject(host, 10000), WAIT_OBJECT_0);
    ::CloseHandle(host);
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         console.Shown() && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        console.Write("after the close\r\n");
    EXPECT_FALSE(console.Shown()) << "the console still counts as shown after its host ended";
    for (int i = 0; i < 100; ++i) console.Write(block);
    EXPECT_FALSE(console.Shown());
}

// Registers a scheme whose handler is the test child, which writes a file.
class ChildScheme {
public:
    ChildScheme(const std::string& marker, const std::string& signal) {
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_CLASSES_ROOT, L"tvpaneltest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        ::RegSetValueExW(key, L"URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
        ::RegCloseKey(key);
        const std::wstring command = L"\"" + fs::u8path(ChildPath()).wstring() + L"\" sleep 0 \"" +
                                     fs::u8path(marker).wstring() + L"\" " + fs::u8path(signal).wstring() +
                                     L" \"%1\"";
        ::RegCreateKeyExW(HKEY_CLASSES_ROOT, L"tvpaneltest\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS,
                          nullptr, &key, nullptr);
        ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                         static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    ~ChildScheme() { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"tvpaneltest"); }
};

// Whether the desktop shell has its window list up, waited for within a
// limit: Wine starts its desktop with the first window of the display and
// registers the list a moment later (a fresh prefix in a busy run takes
// seconds); until then an opening rightly fails with "class not registered".
bool DesktopShellUp(std::chrono::seconds limit) {
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < deadline) {
        if (!::GetShellWindow()) {
            // A window of ours brings the desktop up.
            HWND probe = ::CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            if (probe) ::DestroyWindow(probe);
        }
        IShellWindows* windows = nullptr;
        up = SUCCEEDED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                                          reinterpret_cast<void**>(&windows)));
        if (windows) windows->Release();
        if (!up) ::Sleep(100);
    }
    if (SUCCEEDED(init)) ::CoUninitialize();
    return up;
}

TEST(WindowsShell, OpensThroughTheDesktopAndReportsWhatNothingCanOpen) {
    ASSERT_TRUE(DesktopShellUp(std::chrono::seconds(60))) << "the desktop shell never came up";
    test::TempDir dir;
    const std::string marker = dir.Path() + "opened.txt";
    {
        WrittenSignal signal;
        ChildScheme scheme(marker, signal.Name());
        platform::ShellOpen("tvpaneltest://tarvo:secret@127.0.0.1:8080/");
        std::string written;
        if (signal.Wait()) platform::ReadFile(marker, written);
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

// A brief hold that the replace waits out is proved where the replace's
// calls can tell when the hold was met (AtomicReplaceWindowsTest).
TEST(WindowsFiles, AReplaceGivesUpOnAHoldThatLasts) {
    test::TempDir dir;
    const std::string path = dir.Write("config.user.json", "new");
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

TEST(WindowsFiles, TheSettingsFileIsAdministratorsAndSystemsAlone) {
    test::TempDir dir;
    if (!KeepsAccessLists(dir.Path())) GTEST_SKIP() << "this file system keeps no access lists (Wine without xattrs)";
    const std::string path = dir.Write("config.user.json", "{}");  // inherits the folder's list
    for (int round = 0; round < 2; ++round) {  // a replaced file (it keeps its list), then a new one
        SCOPED_TRACE(round);
        platform::AtomicWriteFile(path, "{\"secret\":1}", platform::FileAccess::OwnerOnly);
        bool isProtected = false;
        std::vector<std::string> holders = AccessList(path, isProtected);
        EXPECT_TRUE(isProtected) << "nothing inherited from the folder";
        // Not the user's own account: his unelevated programs could rewrite
        // what the elevated panel reads.
        EXPECT_EQ(holders, (std::vector<std::string>{"S-1-5-32-544", "S-1-5-18"}));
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

// The planted DLLs that some process loaded: the markers they left.
std::vector<std::string> PlantedAndLoaded(const fs::path& folder) {
    std::vector<std::string> loaded;
    for (const auto& entry : fs::directory_iterator(folder))
        if (Lower(entry.path().extension().string()) == ".loaded") loaded.push_back(Lower(entry.path().stem().string()));
    return loaded;
}

// Starts the program (a window of its own), waits until it waits for its
// user or ends, and ends it.
void RunBriefly(const fs::path& program) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    const std::wstring folder = program.parent_path().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                 &startup, &process))
        << ::GetLastError();
    ::WaitForInputIdle(process.hProcess, 20000);
    if (::WaitForSingleObject(process.hProcess, 1000) == WAIT_TIMEOUT) {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, 10000);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

TEST(WindowsDlls, NoneIsTakenFromBesideTheProgram) {
    test::TempDir dir;
    const fs::path folder = fs::u8path(dir.Path());
    fs::copy_file(ChildPath(), folder / "tv_test_child.exe");
    for (const char* name : {"bcrypt.dll", "iphlpapi.dll"}) fs::copy_file(TestFolder() / "tv_planted.dll", folder / name);
    const std::string child = "\"" + (folder / "tv_test_child.exe").string() + "\"";

    // Without care, the planted one is taken: the check below can fail.
    const std::string plain = Trim(Start(child + " load-plainly bcrypt.dll", "", true).out);
    // (Wine takes its own DLL first unless WINEDLLOVERRIDES names these
    // "n,b", Windows' order, as the test's CMake properties do.)
    if (PlantedAndLoaded(folder) != std::vector<std::string>{"bcrypt.dll"})
        GTEST_SKIP() << "a DLL beside the program is not taken first here (" << plain << ")";
    fs::remove(folder / "bcrypt.dll.loaded");

    // The panel's uses of both: from the system folder.
    EXPECT_EQ(Trim(Start(child + " system-dlls", "", true).out), "used");
    EXPECT_EQ(PlantedAndLoaded(folder), std::vector<std::string>{});

#ifdef TV_PANEL_FROM_TESTS
    // The program itself imports neither (and loads nothing from its folder
    // while it starts).
    fs::copy_file(TestFolder() / TV_PANEL_FROM_TESTS, folder / "tvpanel.exe");
    RunBriefly(folder / "tvpanel.exe");
    EXPECT_EQ(PlantedAndLoaded(folder), std::vector<std::string>{});
#endif
}

// The access list of an object, in its text form.
std::string SddlOf(HANDLE object, SE_OBJECT_TYPE type) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (::GetSecurityInfo(object, type, kWhat, nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return "";
    wchar_t* text = nullptr;
    std::string sddl;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, kWhat, &text, nullptr)) {
        sddl = fs::path(std::wstring(text)).string();
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return sddl;
}

std::string SddlOf(const std::string& path) {
    HANDLE file = ::CreateFileW(fs::u8path(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string sddl = SddlOf(file, SE_FILE_OBJECT);
    ::CloseHandle(file);
    return sddl;
}

void SetList(const std::string& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    EXPECT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(fs::u8path(path).c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, dacl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    ::LocalFree(descriptor);
}

// Wine stores no access lists (one that is set reads back as one made from the
// Unix mode bits), so the read-backs below run on a real Windows PC only.
bool UnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }
constexpr const char* kWineKeepsNoLists =
    "Wine keeps no access lists: a list set reads back as one made from the Unix mode bits "
    "(this read-back runs on a real Windows PC)";

bool Elevated() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool got = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    ::CloseHandle(token);
    return got && elevation.TokenIsElevated;
}

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::string> Paths(const platform::Findings& findings) {
    std::vector<std::string> paths;
    for (const platform::RightsFinding& finding : findings.first) paths.push_back(Lower(finding.path));
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(WindowsFolderRights, EveryObjectOfTheTreeIsProtectedAndReadsBackSo) {
    if (UnderWine()) GTEST_SKIP() << kWineKeepsNoLists;
    if (!Elevated()) GTEST_SKIP() << "taking ownership needs an elevated prompt (run the tests as administrator)";
    test::TempDir dir;
    const std::string root = dir.Path() + "bundle\\";
    const std::string outside = dir.Write("outside.ini", "");
    fs::create_directories(fs::u8path(root + "apache\\bin"));
    fs::create_directories(fs::u8path(root + "php\\ext"));
    fs::create_directories(fs::u8path(root + "tarvo\\config"));
    dir.Write("bundle/apache/bin/httpd.exe", "MZ");
    dir.Write("bundle/php/ext/php_mysqli.dll", "MZ");
    platform::WriteFile(root + "tarvo\\config\\my.php", "<?php\n", platform::FileAccess::ServiceSecret);
    // Everyone may change the root; users may change one program by an entry of its own.
    SetList(root, L"D:P(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    SetList(root + "apache\\bin\\httpd.exe", L"D:(A;;FA;;;BU)");
    // A junction to a folder outside the bundle (no privilege needed).
    const std::string junction = root + "apache\\logs";
    const std::string target = dir.Path() + "elsewhere";
    fs::create_directories(fs::u8path(target));
    Start("cmd.exe /c mklink /J \"" + junction + "\" \"" + target + "\"", "", true);
    ASSERT_TRUE(fs::exists(fs::u8path(junction))) << "no junction could be made";
    const std::string targetBefore = SddlOf(target), outsideBefore = SddlOf(outside);

    std::unique_ptr<platform::IRightsTree> tree = platform::SystemRightsTree();
    EXPECT_EQ(tree->WhyUnchecked(), "");
    platform::TreeRights found = platform::CheckTree(*tree, root);
    ASSERT_EQ(found.state, platform::TreeRights::State::Checked);
    EXPECT_GE(found.writable.count, 2u);
    EXPECT_EQ(Paths(found.links), std::vector<std::string>{Lower(junction)});
    EXPECT_EQ(found.unreadable.count, 0u);
    // The temporary folder is in the user's profile: the folders above are his.
    EXPECT_GT(found.parents.count, 0u);

    platform::ProtectTree(*tree, root);
    // Read back object by object: Administrators own it and no one else may change it.
    std::size_t objects = 0;
    for (auto it = fs::recursive_directory_iterator(fs::u8path(root)); it != fs::recursive_directory_iterator(); ++it) {
        if (fs::is_symlink(it->symlink_status()) || Lower(Utf8(it->path())) == Lower(junction)) {
            it.disable_recursion_pending();
            continue;
        }
        ++objects;
        const std::string sddl = SddlOf(Utf8(it->path()));
        std::optional<platform::SecurityDescriptor> parsed = platform::ParseSddl(sddl);
        ASSERT_TRUE(parsed) << Utf8(it->path()) << ": " << sddl;
        EXPECT_EQ(parsed->owner, platform::kSidAdministrators) << Utf8(it->path()) << ": " << sddl;
        EXPECT_EQ(platform::UntrustedWriters(*parsed, platform::AdministrativeSids()), std::vector<std::string>{})
            << Utf8(it->path()) << ": " << sddl;
    }
    EXPECT_EQ(objects, 8u);
    std::optional<platform::SecurityDescriptor> rootList = platform::ParseSddl(SddlOf(root));
    ASSERT_TRUE(rootList);
    EXPECT_TRUE(rootList->daclProtected) << "the root still takes what the folders above pass down";
    bool isProtected = false;
    EXPECT_EQ(AccessList(root + "tarvo\\config\\my.php", isProtected),
              (std::vector<std::string>{"S-1-5-18", "S-1-5-32-544"}))
        << "the secret was opened to the users";
    EXPECT_TRUE(isProtected);
    // Neither the junction's target nor anything outside was touched.
    EXPECT_EQ(SddlOf(target), targetBefore);
    EXPECT_EQ(SddlOf(outside), outsideBefore);

    found = platform::CheckTree(*tree, root);
    EXPECT_EQ(found.writable.count, 0u) << (found.writable.first.empty() ? "" : found.writable.first[0].path);
    EXPECT_EQ(found.links.count, 1u);
    ::RemoveDirectoryW(fs::u8path(junction).c_str());
}

TEST(WindowsFolderRights, TheSystemsTreeReadsTheRealListsAndTheirParents) {
    test::TempDir dir;
    std::unique_ptr<platform::IRightsTree> tree = platform::SystemRightsTree();
    if (UnderWine()) {
        // The walk is not made where it could mean nothing.
        EXPECT_NE(tree->WhyUnchecked(), "");
        EXPECT_EQ(platform::CheckTree(*tree, dir.Path()).state, platform::TreeRights::State::Unchecked);
        GTEST_SKIP() << kWineKeepsNoLists;
    }
    fs::create_directories(fs::u8path(dir.Path() + "bundle"));
    // The parents up to the volume's root, once each.
    std::vector<std::string> parents;
    for (std::string parent = tree->Parent(dir.Path() + "bundle\\"); !parent.empty(); parent = tree->Parent(parent))
        parents.push_back(Lower(parent));
    ASSERT_FALSE(parents.empty());
    EXPECT_EQ(parents.back(), Lower(dir.Path().substr(0, 3))) << "the volume's root";
    EXPECT_EQ(platform::CheckTree(*tree, dir.Path() + "missing").state, platform::TreeRights::State::Missing);
    const std::string sddl = tree->Descriptor({dir.Path() + "bundle", true, false});
    EXPECT_TRUE(platform::ParseSddl(sddl)) << sddl;
}

TEST(WindowsFiles, TheServicesSecretsAreSystemsAndAdministratorsAloneAfterEveryWrite) {
    test::TempDir dir;
    if (!KeepsAccessLists(dir.Path())) GTEST_SKIP() << "this file system keeps no access lists (Wine without xattrs)";
    const std::string myPhp = dir.Write("my.php", "<?php\n");  // inherits the folder's list
    const std::string hashes = dir.Write(".htaccess", "");
    for (int round = 0; round < 2; ++round) {  // a file that had the folder's list, then one that has the secrets'
        SCOPED_TRACE(round);
        platform::AtomicWriteFile(myPhp, "<?php $password = 'x';\n", platform::FileAccess::ServiceSecret);
        platform::WriteFile(hashes, "tarvo:$apr1$x$y\n", platform::FileAccess::ServiceSecret);
        for (const std::string& path : {myPhp, hashes}) {
            bool isProtected = false;
            EXPECT_EQ(AccessList(path, isProtected), (std::vector<std::string>{"S-1-5-18", "S-1-5-32-544"})) << path;
            EXPECT_TRUE(isProtected) << path;
        }
    }
}

// The claims' private namespace, opened as the panel opens it.
HANDLE OpenClaims() {
    HANDLE boundary = ::CreateBoundaryDescriptorW(L"tvpanel", 0);
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size);
    ::AddSIDToBoundaryDescriptor(&boundary, sid);
    HANDLE space = ::OpenPrivateNamespaceW(boundary, L"tvpanel");
    ::DeleteBoundaryDescriptor(boundary);
    return space;
}

// This process's token with Administrators for denying only and no
// privileges: what a standard user's program has.
HANDLE StandardUserToken() {
    HANDLE token = nullptr, restricted = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &token);
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size);
    SID_AND_ATTRIBUTES administrators{sid, 0};
    ::CreateRestrictedToken(token, DISABLE_MAX_PRIVILEGE, 1, &administrators, 0, nullptr, 0, nullptr, &restricted);
    ::CloseHandle(token);
    return restricted;
}

TEST(WindowsInstance, OneClaimPerBundleThatNoStandardUserCanHoldOrFake) {
    if (UnderWine()) GTEST_SKIP() << "Wine has no private namespaces (the claim takes the machine-wide name there)";
    if (!Elevated()) GTEST_SKIP() << "the claim is an administrator's (run the tests as administrator)";
    test::TempDir dir;
    const std::string bundle = dir.Path() + "bundle/";
    const std::string child = "\"" + ChildPath() + "\" claim \"" + bundle + "\"";
    const std::string alreadyRunning = std::to_string(static_cast<int>(platform::InstanceClaim::AlreadyRunning));
    const std::string first = std::to_string(static_cast<int>(platform::InstanceClaim::First));

    // What a standard user could make before: the machine-wide name, open to all.
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &open,
                                                                       nullptr));
    SECURITY_ATTRIBUTES openToAll{sizeof openToAll, open, FALSE};
    const std::wstring global = L"Global\\tvpanel-" + fs::u8path(platform::BundleInstanceKey(bundle)).wstring();
    HANDLE squatter = ::CreateMutexW(&openToAll, FALSE, global.c_str());
    ASSERT_NE(squatter, nullptr);
    HANDLE event = ::CreateEventW(&openToAll, TRUE, FALSE, (global + L"-event").c_str());
    EXPECT_EQ(Trim(Start(child, "", true).out), first) << "a name outside the namespace decided the claim";
    ::CloseHandle(squatter);
    ::CloseHandle(event);
    ::LocalFree(open);

    ASSERT_EQ(platform::ClaimBundleInstance(bundle), platform::InstanceClaim::First);
    EXPECT_EQ(Trim(Start(child, "", true).out), alreadyRunning);

    // The namespace's own list, read back: SYSTEM and Administrators alone.
    HANDLE space = OpenClaims();
    ASSERT_NE(space, nullptr) << ::GetLastError();
    const std::string sddl = SddlOf(space, SE_KERNEL_OBJECT);
    ::ClosePrivateNamespace(space, 0);
    std::optional<platform::SecurityDescriptor> parsed = platform::ParseSddl(sddl);
    ASSERT_TRUE(parsed) << sddl;
    std::vector<std::string> holders;
    for (const platform::AccessEntry& entry : parsed->entries) holders.push_back(entry.sid);
    EXPECT_EQ(holders, (std::vector<std::string>{platform::kSidSystem, platform::kSidAdministrators})) << sddl;

    // A standard user's program can neither open the namespace nor make its own.
    HANDLE standard = StandardUserToken();
    ASSERT_NE(standard, nullptr);
    ASSERT_TRUE(::ImpersonateLoggedOnUser(standard));
    HANDLE opened = OpenClaims();
    const DWORD openError = ::GetLastError();
    HANDLE boundary = ::CreateBoundaryDescriptorW(L"tvpanel", 0);
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size);
    ::AddSIDToBoundaryDescriptor(&boundary, sid);
    HANDLE made = ::CreatePrivateNamespaceW(nullptr, boundary, L"tvpanel");
    ::DeleteBoundaryDescriptor(boundary);
    ::RevertToSelf();
    ::CloseHandle(standard);
    EXPECT_EQ(opened, nullptr) << "a standard user opened the claims";
    EXPECT_EQ(openError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(made, nullptr) << "a standard user made a namespace bound to the administrators";
    if (opened) ::ClosePrivateNamespace(opened, 0);
    if (made) ::ClosePrivateNamespace(made, 0);
}

}  // namespace
}  // namespace tv
