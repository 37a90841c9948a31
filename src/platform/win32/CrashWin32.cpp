// The crash report of Windows: an unhandled exception in any thread writes a
// minidump and a text file. dbghelp.dll is no known DLL: it is taken from the
// system folder alone, when the reporter is installed (a crashing process may
// hold the loader's lock).
#include "platform/CrashReport.h"
#include "platform/Platform.h"

#include <windows.h>
#include <dbghelp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "platform/win32/Win32Util.h"

namespace tv::platform {

namespace {

// What std::terminate raises, so that an uncaught C++ exception takes the
// same way as a fault ("TVP" in its last bytes).
constexpr DWORD kTerminateCode = 0xE0545650;

// These arrays have static storage and begin as zeros. The strncpy and wcsncpy calls that fill
// them leave the last element alone, so an overlong text is cut but still ends in a zero.
wchar_t gFolder[MAX_PATH * 2];
char gProgramLine[512];
char gTerminateWhat[512];
// Null until InstallCrashReporter finds the function. While it is null, gDumpUnavailable supplies
// what the report prints in place of a dump name.
decltype(::MiniDumpWriteDump)* gWriteDump = nullptr;
char gDumpUnavailable[300];
// 0 until the first unhandled exception sets it to 1. It never goes back, because the process ends
// with that report.
LONG gReporting = 0;
crash::Text gText;
crash::Text gStem;

// Joins folder and name without adding a separator, so gFolder must already end in one. A name
// that does not fit 80 wide characters with its terminator fails the conversion, and a joined path
// that is too long is refused before the copy. An existing file of the same name is overwritten.
HANDLE CreateReportFile(const char* name) {
    wchar_t path[MAX_PATH * 3];
    wchar_t wideName[80];
    if (::MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, 80) <= 0) return INVALID_HANDLE_VALUE;
    if (std::wcslen(gFolder) + std::wcslen(wideName) + 1 > sizeof path / sizeof path[0]) return INVALID_HANDLE_VALUE;
    std::wcscpy(path, gFolder);
    std::wcscat(path, wideName);
    return ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Succeeds only if the whole text went out; a short write, as on a full disk, counts as failure
// and leaves the partial file behind.
bool WriteReportFile(const char* name, const char* data, std::size_t size) {
    HANDLE file = CreateReportFile(name);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    ::CloseHandle(file);
    return ok;
}

// Runs on the thread that faulted, so the current thread id is the one to report. The dump comes
// first and the text second, because the text states how the dump went.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    // A second fault while reporting ends the program as it is.
    if (::InterlockedExchange(&gReporting, 1) != 0) return EXCEPTION_EXECUTE_HANDLER;

    SYSTEMTIME t;
    ::GetLocalTime(&t);
    gStem.Clear();
    crash::AddStem(gStem, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    // At most 50 bytes are copied into 64 zeroed ones, so the stem stays terminated. With a
    // four-letter extension and its zero it needs 55 of the 80 bytes in name.
    char stem[64] = {};
    std::memcpy(stem, gStem.data(), gStem.size() < 50 ? gStem.size() : 50);
    char name[80];

    std::strcpy(name, stem);
    std::strcat(name, ".dmp");
    // Null means that the dump was written, and the report then prints its file name. Otherwise
    // this text is printed: the reason kept at installation, or "not written" when the file or the
    // dump call failed.
    const char* dumpResult = gDumpUnavailable;
    if (gWriteDump) {
        dumpResult = "not written";
        HANDLE dump = CreateReportFile(name);
        if (dump != INVALID_HANDLE_VALUE) {
            // FALSE says that the exception pointers belong to this process's own address space,
            // not to another one being dumped.
            MINIDUMP_EXCEPTION_INFORMATION info{::GetCurrentThreadId(), exception, FALSE};
            if (gWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), dump,
                           static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo), &info, nullptr,
                           nullptr))
                dumpResult = nullptr;
            ::CloseHandle(dump);
        }
    }

    // Without a record the report is still written, with code and address 0, and the process exits
    // with 1.
    const EXCEPTION_RECORD* record = exception ? exception->ExceptionRecord : nullptr;
    gText.Clear();
    gText.Add(gProgramLine);
    gText.AddLineBreak();
    gText.Add("Time: ");
    crash::AddTime(gText, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    gText.AddLineBreak();
    gText.Add("Process: ");
    gText.AddDecimal(::GetCurrentProcessId());
    gText.Add(", thread: ");
    gText.AddDecimal(::GetCurrentThreadId());
    gText.AddLineBreak();
    gText.Add("Exception: ");
    gText.AddHex(record ? record->ExceptionCode : 0, 8);
    if (record && record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) gText.Add(" (access violation)");
    if (record && record->ExceptionCode == EXCEPTION_STACK_OVERFLOW) gText.Add(" (stack overflow)");
    if (record && record->ExceptionCode == kTerminateCode) {
        gText.Add(" (std::terminate");
        if (gTerminateWhat[0]) {
            gText.Add(": uncaught exception ");
            gText.Add(gTerminateWhat);
        }
        gText.Add(")");
    }
    gText.Add(" at ");
    // Two hex digits for each byte of a pointer: 16 in a 64-bit build, 8 in a 32-bit one.
    gText.AddHex(record ? reinterpret_cast<std::uintptr_t>(record->ExceptionAddress) : 0, sizeof(void*) * 2);
    gText.AddLineBreak();
    // For an access violation the first parameter tells the kind of access, 1 being a write, and
    // the second the address touched. The count is checked before either is read.
    if (record && record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        gText.Add(record->ExceptionInformation[0] == 1 ? "Writing " : "Reading ");
        gText.AddHex(record->ExceptionInformation[1], sizeof(void*) * 2);
        gText.AddLineBreak();
    }
    gText.Add("Minidump: ");
    if (dumpResult) {
        gText.Add(dumpResult);
    } else {
        gText.Add(name);
    }
    gText.AddLineBreak();
    gText.AddLineBreak();
    gText.Add("Last activity-log lines:");
    gText.AddLineBreak();
    gText.AddLastLines();

    std::strcpy(name, stem);
    std::strcat(name, ".txt");
    // The pending file holds the bare stem, without extension, and is written only after the text
    // report is complete, so it never points to a report that failed.
    if (WriteReportFile(name, gText.data(), gText.size())) WriteReportFile(crash::kPendingFile, stem, std::strlen(stem));
    // Ends the program without the system's error dialog.
    ::TerminateProcess(::GetCurrentProcess(), record ? record->ExceptionCode : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Rethrowing is the way to get at the exception's type and message. The message is copied to
// static storage, where OnUnhandledException reads it after RaiseException. When terminate was
// called with no exception in flight, the buffer stays empty and the report says only
// "(std::terminate)".
void OnTerminate() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            std::strncpy(gTerminateWhat, error.what(), sizeof gTerminateWhat - 1);
        } catch (...) {
            std::strncpy(gTerminateWhat, "(not a std::exception)", sizeof gTerminateWhat - 1);
        }
    }
    ::RaiseException(kTerminateCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    // Reached only if RaiseException returns; a terminate handler must not return.
    std::abort();
}

}  // namespace

// Fills the folder, the program line and the dump function before it registers the filter, since a
// crash right after that already uses them. A missing dbghelp function is no error for the caller:
// its message is kept and later reports go without a dump.
void InstallCrashReporter(const std::string& folder, const std::string& programLine) {
    const std::wstring wide = win32::Wide(folder);
    std::wcsncpy(gFolder, wide.c_str(), sizeof gFolder / sizeof gFolder[0] - 1);
    std::strncpy(gProgramLine, programLine.c_str(), sizeof gProgramLine - 1);
    try {
        gWriteDump = win32::SystemFunction<decltype(::MiniDumpWriteDump)>(L"dbghelp.dll", "MiniDumpWriteDump");
    } catch (const SystemError& error) {
        std::strncpy(gDumpUnavailable, error.what(), sizeof gDumpUnavailable - 1);
    }
    ::SetUnhandledExceptionFilter(&OnUnhandledException);
    std::set_terminate(&OnTerminate);
}

std::string SystemDescription() {
    // GetVersionEx answers what the manifest claims; ntdll (always loaded,
    // a known DLL) tells the real version and build.
    RTL_OSVERSIONINFOW info{};
    // RtlGetVersion expects the structure's size to be set before the call.
    info.dwOSVersionInfoSize = sizeof info;
    using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    // The step through a plain function pointer type keeps compilers from warning about a cast
    // between unlike signatures.
    const auto getVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    std::string text = "Windows";
    // Status 0 is success. Version 10.0 with build 19045 on a 64-bit PC gives "Windows 10.0 build
    // 19045 (x64)"; if the call fails, the text keeps just "Windows" and the processor.
    if (getVersion && getVersion(&info) == 0) {
        text += " " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + " build " +
                std::to_string(info.dwBuildNumber);
        if (info.szCSDVersion[0]) text += " " + win32::Narrow(info.szCSDVersion);
    }
    // The native call tells a 32-bit program on x64 Windows about the x64 processor, where
    // GetSystemInfo would describe the emulated x86 one.
    SYSTEM_INFO system{};
    ::GetNativeSystemInfo(&system);
    text += system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? " (x64)"
            : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? " (ARM64)"
                                                                              : " (x86)";
    return text;
}

// Faults on a thread of its own, so the report is tried away from the calling thread. The volatile
// pointee keeps the compiler from dropping the write, and the abort ends the program should the
// fault not have done so.
void CrashOnPurpose() {
    std::thread([] {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }).join();
    std::abort();
}

}  // namespace tv::platform
