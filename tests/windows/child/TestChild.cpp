// A small child program for the runner tests on Windows: its first argument
// says what to do. Copied under another name (sc.exe, cmd.exe), it tells only
// where it ran from and with which arguments, so a test sees which copy the
// system started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Platform.h"
#include "platform/win32/ConsoleHost.h"
#include "platform/win32/Win32Util.h"

namespace {

std::string OwnPath() {
    char path[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

// Starts this program again with "sleep seconds", handing it our standard
// handles (as "start" and services started by "net start" do), and ends.
int StartGrandchild(const char* seconds) {
    std::string commandLine = "\"" + OwnPath() + "\" sleep " + seconds;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process))
        return 3;
    std::printf("grandchild %lu\n", process.dwProcessId);
    std::fflush(stdout);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return 0;
}

// "service NAME": runs as the named service until it is told to stop (the
// service watch's tests start and stop it through the service manager).
SERVICE_STATUS_HANDLE g_serviceHandle = nullptr;
SERVICE_STATUS g_serviceStatus{};
HANDLE g_serviceStop = nullptr;
std::string g_serviceName;

DWORD WINAPI ServiceControl(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        g_serviceStatus.dwCurrentState = SERVICE_STOP_PENDING;
        ::SetServiceStatus(g_serviceHandle, &g_serviceStatus);
        ::SetEvent(g_serviceStop);
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, char**) {
    g_serviceStop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_serviceHandle = ::RegisterServiceCtrlHandlerExA(g_serviceName.c_str(), ServiceControl, nullptr);
    if (!g_serviceHandle) return;
    g_serviceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_serviceStatus.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    g_serviceStatus.dwCurrentState = SERVICE_RUNNING;
    ::SetServiceStatus(g_serviceHandle, &g_serviceStatus);
    ::WaitForSingleObject(g_serviceStop, INFINITE);
    g_serviceStatus.dwCurrentState = SERVICE_STOPPED;
    ::SetServiceStatus(g_serviceHandle, &g_serviceStatus);
}

int RunService(const char* name) {
    g_serviceName = name;
    SERVICE_TABLE_ENTRYA table[] = {{g_serviceName.data(), ServiceMain}, {nullptr, nullptr}};
    return ::StartServiceCtrlDispatcherA(table) ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
    std::string self = OwnPath();
    std::string name = self.substr(self.find_last_of("\\/") + 1);
    if (_stricmp(name.c_str(), "tv_test_child.exe") != 0) {
        std::printf("ran %s", self.c_str());
        for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
        char folder[MAX_PATH];
        DWORD n = ::GetCurrentDirectoryA(MAX_PATH, folder);
        std::printf("\nin %s\n", std::string(folder, n).c_str());
        return 0;
    }
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stderr-first") {
        // Much more than a pipe's buffer on standard error before any output.
        std::string block(1024, 'e');
        for (int i = 0; i < 200; ++i) std::fprintf(stderr, "%s\n", block.c_str());
        std::fflush(stderr);
        std::printf("out\n");
        return 0;
    }
    if (mode == "read-stdin") {
        int c;
        long count = 0;
        while ((c = std::getchar()) != EOF) ++count;
        std::printf("read %ld\n", count);
        return 0;
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
        return 0;
    }
    if (mode == "exit") return argc > 2 ? static_cast<int>(std::strtoul(argv[2], nullptr, 0)) : 0;
    if (mode == "sleep") {
        std::printf("sleeping %lu\n", ::GetCurrentProcessId());
        std::fflush(stdout);
        // Where the output may not reach the test, the pid goes to a file too.
        if (argc > 3)
            if (FILE* file = std::fopen(argv[3], "w")) {
                std::fprintf(file, "sleeping %lu\n", ::GetCurrentProcessId());
                std::fclose(file);
            }
        // A test that waits for the file is told when it is complete.
        if (argc > 4)
            if (HANDLE written = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[4])) {
                ::SetEvent(written);
                ::CloseHandle(written);
            }
        ::Sleep(argc > 2 ? static_cast<DWORD>(std::atoi(argv[2])) * 1000 : 1000);
        return 0;
    }
    if (mode == "service" && argc > 2) return RunService(argv[2]);
    if (mode == "grandchild") return StartGrandchild(argc > 2 ? argv[2] : "60");
    if (mode == "oem") {
        // Bytes of the OEM code page that are not UTF-8 (GBK "备份" on Chinese Windows).
        std::printf("\xb1\xb8\xb7\xdd\n");
        return 0;
    }
    if (mode == "error-mode") {
        std::printf("%u\n", ::GetErrorMode());
        return 0;
    }
    // The debug console's host, as the panel starts it.
    if (argc == 2 && std::strcmp(argv[1], "--console-host") == 0) return tv::platform::win32::RunConsoleHost();
    if (mode == "console" && argc > 2) {
        // Sets up the debug console's host as the panel starts it (standard
        // input is at its end, so it returns at once), then presses Ctrl+C
        // and Ctrl+Break in its console; what it finds goes to the file
        // argv[2] (standard output may be the console).
        FILE* report = std::fopen(argv[2], "w");
        if (!report) return 4;
        tv::platform::win32::RunConsoleHost();
        HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD inputMode = 0;
        bool console = input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &inputMode);
        std::fprintf(report, "console %d\nquickedit %d\n", console ? 1 : 0,
                     (inputMode & ENABLE_QUICK_EDIT_MODE) ? 1 : 0);
        std::fflush(report);
        ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
        ::Sleep(500);
        std::fprintf(report, "survived\n");
        std::fclose(report);
        return 0;
    }
    if (mode == "console-screen" && argc > 3) {
        // Shows the file argv[2] as the debug console's host shows the
        // panel's pipe, then writes the text of its console's screen to the
        // file argv[3] (UTF-8, rows without their trailing blanks).
        HANDLE input = ::CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (input == INVALID_HANDLE_VALUE) return 4;
        ::SetStdHandle(STD_INPUT_HANDLE, input);
        tv::platform::win32::RunConsoleHost();
        HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (out == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(out, &info)) return 5;
        std::wstring screen;
        for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
            std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
            DWORD read = 0;
            ::ReadConsoleOutputCharacterW(out, line.data(), static_cast<DWORD>(line.size()), COORD{0, row}, &read);
            line.resize(read);
            // A wide character fills two cells; its second cell is left out.
            screen += line.substr(0, line.find_last_not_of(L' ') + 1) + L"\n";
        }
        FILE* file = std::fopen(argv[3], "wb");
        if (!file) return 4;
        const std::string utf8 = tv::platform::win32::Narrow(screen);
        std::fwrite(utf8.data(), 1, utf8.size(), file);
        std::fclose(file);
        return 0;
    }
    if (mode == "load-plainly" && argc > 2) {
        // As any program loads a DLL that is no known DLL, without the
        // panel's care: the program's folder is searched first.
        HMODULE module = ::LoadLibraryA(argv[2]);
        char path[MAX_PATH] = "";
        if (module) ::GetModuleFileNameA(module, path, MAX_PATH);
        std::printf("%s\n", module ? path : "not loaded");
        return 0;
    }
    if (mode == "system-dlls") {
        // The panel's uses of bcrypt and iphlpapi.
        unsigned char bytes[16];
        tv::platform::SecureRandom(bytes, sizeof bytes);
        tv::platform::FindPortListener(1);
        std::printf("used\n");
        return 0;
    }
    if (mode == "claim" && argc > 2) {
        std::printf("%d\n", static_cast<int>(tv::platform::ClaimBundleInstance(argv[2])));
        return 0;
    }
    if (mode == "exe-path") {
        std::printf("%s\n", tv::platform::ExecutablePath().c_str());
        return 0;
    }
    return 2;
}
