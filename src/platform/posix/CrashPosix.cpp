// The crash report of POSIX: a fatal signal or std::terminate writes the text
// part. The signal handler uses only async-signal-safe calls (open, write,
// close, time, raise) on buffers prepared when the reporter was installed.
#include "platform/CrashReport.h"
#include "platform/Platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <thread>
#include <typeinfo>

namespace tv::platform {

namespace {

// Each of these gets OnFatalSignal as its handler. SIGABRT has to be among them, so that a plain
// std::abort leaves a report too.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Filled before the handlers are installed and read by WriteReport. Static storage starts zeroed,
// which also supplies the final terminator when InstallCrashReporter cuts an overlong text.
char gFolder[4096];
char gProgramLine[512];
// Local time minus UTC, in seconds, as it was at the installation (localtime
// may not be called from a signal handler).
long gUtcOffset = 0;
// Shared by OnFatalSignal and OnTerminate: whoever sets it first writes the report. It is not
// cleared again, so a process writes at most one.
std::atomic<bool> gReporting{false};
crash::Text gText;
char gAltStack[64 * 1024];

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV (invalid memory access)";
        case SIGBUS: return "SIGBUS (bus error)";
        case SIGFPE: return "SIGFPE (arithmetic error)";
        case SIGILL: return "SIGILL (illegal instruction)";
        case SIGABRT: return "SIGABRT (abort)";
        case SIGTRAP: return "SIGTRAP (trap)";
        case SIGSYS: return "SIGSYS (bad system call)";
        default: return "signal";
    }
}

// A write may take just part of the data, so the loop goes on behind the bytes already written. An
// interrupted call is repeated; any other error, or a write of nothing, gives up.
bool WriteWhole(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The path of a file of the folder, in a fixed buffer.
bool FolderPath(char* path, std::size_t capacity, std::string_view name) {
    const std::size_t folder = std::strlen(gFolder);
    // The extra byte is for the terminator. The name is joined without a separator, so gFolder has
    // to end in '/'.
    if (folder + name.size() + 1 > capacity) return false;
    std::memcpy(path, gFolder, folder);
    std::memcpy(path + folder, name.data(), name.size());
    path[folder + name.size()] = '\0';
    return true;
}

bool WriteReportFile(std::string_view name, const char* data, std::size_t size) {
    char path[4200];
    if (!FolderPath(path, sizeof path, name)) return false;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteWhole(fd, data, size);
    ::close(fd);
    return written;
}

// The report: what happened is given by addFault.
template <typename AddFault>
void WriteReport(AddFault addFault) {
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr)) + gUtcOffset;
    std::int64_t days = now / 86400, seconds = now % 86400;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest: -1 gives day 0
    // and -1 seconds, corrected here to day -1 and 86399 seconds.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int year, month, day;
    crash::CivilFromDays(days, year, month, day);
    // For example, 45296 seconds into the day give 12:34:56.
    const int hour = static_cast<int>(seconds / 3600), minute = static_cast<int>(seconds / 60 % 60),
              second = static_cast<int>(seconds % 60);

    // Static, so that the buffer takes no room on the 64 KiB alternate stack. It keeps its content
    // between calls and is therefore cleared first.
    static crash::Text stem;
    stem.Clear();
    crash::AddStem(stem, year, month, day, hour, minute, second);
    const std::string_view stemText(stem.data(), stem.size());

    gText.Clear();
    gText.Add(gProgramLine);
    gText.AddLineBreak();
    gText.Add("Time: ");
    crash::AddTime(gText, year, month, day, hour, minute, second);
    gText.AddLineBreak();
    gText.Add("Process: ");
    gText.AddDecimal(static_cast<std::uint64_t>(::getpid()));
    gText.Add(", thread: ");
    // The kernel's thread number; it equals the process number on the main thread.
    gText.AddDecimal(static_cast<std::uint64_t>(::syscall(SYS_gettid)));
    gText.AddLineBreak();
    addFault(gText);
    gText.AddLineBreak();
    gText.Add("Last activity-log lines:");
    gText.AddLineBreak();
    gText.AddLastLines();

    char name[64];
    // The cut at 50 keeps the stem and the four bytes of ".txt" within name. No terminator is
    // needed here, because the view carries the length and FolderPath adds the zero.
    std::size_t n = stemText.size() < 50 ? stemText.size() : 50;
    std::memcpy(name, stemText.data(), n);
    std::memcpy(name + n, ".txt", 4);
    // The pending file holds the stem without ".txt". It is written after the report succeeded, so
    // that it does not point to a report that could not be written.
    if (WriteReportFile(std::string_view(name, n + 4), gText.data(), gText.size()))
        WriteReportFile(crash::kPendingFile, stemText.data(), stemText.size());
}

// The signal is blocked while its handler runs, so the one raised at the end is delivered on
// return. By then the default action is back and ends the process with the original signal, as its
// parent expects to see.
void OnFatalSignal(int signal, siginfo_t* info, void*) {
    // A second fault (or the abort after std::terminate's report) ends the
    // program at once: the handler was reset to the default by SA_RESETHAND.
    if (!gReporting.exchange(true)) {
        WriteReport([&](crash::Text& text) {
            text.Add("Signal: ");
            text.AddDecimal(static_cast<std::uint64_t>(signal));
            text.Add(" ");
            text.Add(SignalName(signal));
            // For SIGSEGV and SIGBUS si_addr is the memory address of the fault, for SIGFPE and
            // SIGILL that of the instruction. After an abort the field has no such meaning.
            if (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL) {
                text.Add(" at address ");
                text.AddHex(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
            }
        });
    }
    ::raise(signal);
}

void OnTerminate() {
    // Setting the flag here also keeps the SIGABRT of the std::abort below from writing a second
    // report over this one.
    if (!gReporting.exchange(true)) {
        // Not in a signal handler: the exception's text may be asked for.
        const char* what = nullptr;
        const char* type = nullptr;
        // Null when std::terminate was called with no exception in flight; the report then says
        // just "std::terminate".
        if (std::exception_ptr current = std::current_exception()) {
            try {
                // Rethrowing is the way to get at the object behind an exception_ptr; the handlers
                // below sort it by type.
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                what = error.what();
                // The dynamic type, since std::exception is polymorphic. GCC and Clang give the
                // mangled name.
                type = typeid(error).name();
            } catch (...) {
                what = "(not a std::exception)";
            }
        }
        WriteReport([&](crash::Text& text) {
            text.Add("std::terminate");
            if (what) {
                text.Add(": uncaught exception ");
                if (type) {
                    text.Add(type);
                    text.Add(": ");
                }
                text.Add(what);
            }
        });
    }
    std::abort();
}

}  // namespace

// The folder must end in '/', because file names are appended to it directly. The texts and the
// UTC offset are stored before any handler is set, since a signal may arrive right after. Call it
// on the main thread: an alternate stack belongs to the thread that registers it.
void InstallCrashReporter(const std::string& folder, const std::string& programLine) {
    std::strncpy(gFolder, folder.c_str(), sizeof gFolder - 1);
    std::strncpy(gProgramLine, programLine.c_str(), sizeof gProgramLine - 1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    gUtcOffset = local.tm_gmtoff;

    // A stack overflow of the main thread leaves no stack for the handler: it
    // gets its own.
    stack_t altStack{};
    altStack.ss_sp = gAltStack;
    altStack.ss_size = sizeof gAltStack;
    ::sigaltstack(&altStack, nullptr);
    struct sigaction action{};
    action.sa_sigaction = &OnFatalSignal;
    // SA_SIGINFO passes the siginfo_t with the fault address, SA_ONSTACK selects the alternate
    // stack, and SA_RESETHAND restores the default action on entry, on which the final raise
    // relies.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
    std::set_terminate(&OnTerminate);
}

std::string SystemDescription() {
    std::string text = "Linux";
    struct utsname name{};
    if (::uname(&name) == 0) text = std::string(name.sysname) + " " + name.release + " " + name.machine;
    std::string release;
    if (ReadFile("/etc/os-release", release)) {
        const std::size_t at = release.find("PRETTY_NAME=");
        if (at != std::string::npos) {
            // 12 is the length of "PRETTY_NAME=". If the last line has no line break, find returns
            // npos and the huge count is clamped to the end of the text.
            std::string value = release.substr(at + 12, release.find('\n', at) - at - 12);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            text += ", " + value;
        }
    }
    return text;
}

// The write happens on a second thread, so the report is exercised away from the main one.
// volatile keeps the compiler from dropping the write; the abort ends the program should the write
// not do so.
void CrashOnPurpose() {
    std::thread([] {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }).join();
    std::abort();
}

}  // namespace tv::platform
