// POSIX process creation for the command runner: the Windows-style command
// line is split by the Microsoft C runtime rules, the program is looked up the
// way the panel's callers expect, and both output pipes are drained together.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"

extern char** environ;

namespace tv::platform {

namespace {

[[noreturn]] void ThrowSpawnError(const SpawnRequest& request, int code) {
    std::string where = request.workingDir.empty() ? "" : " in \"" + request.workingDir + "\"";
    throw SystemError("Cannot run \"" + request.commandLine + "\"" + where + ": " + std::strerror(code) +
                          " (system error " + std::to_string(code) + ")",
                      code);
}

// Raises the current errno with what failed; errno is read first.
[[noreturn]] void ThrowErrno(const char* what) {
    const int code = errno;
    throw SystemError(std::string(what) + ": " + std::strerror(code), code);
}

bool IsExecutableFile(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool HasExtension(const std::string& name) {
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// A relative path as the child will see it, from the panel's own directory.
std::string FromWorkingDir(const std::string& path, const std::string& workingDir) {
    if (path.empty() || path[0] == '/' || workingDir.empty()) return path;
    return workingDir.back() == '/' ? workingDir + path : workingDir + "/" + path;
}

// Finds the program: a name with a separator is a path (relative to the
// working directory), any other name is searched on PATH. As on Windows, a
// name without an extension also finds the same name with ".exe".
// Returns the path to execute, or an empty text with the errno to report.
std::string FindProgram(const std::string& name, const std::string& workingDir, int& error) {
    error = ENOENT;
    if (name.empty()) return {};
    std::vector<std::string> names{name};
    if (!HasExtension(name)) names.push_back(name + ".exe");

    if (name.find('/') != std::string::npos) {
        for (const std::string& candidate : names) {
            std::string path = FromWorkingDir(candidate, workingDir);
            struct stat info{};
            if (::stat(path.c_str(), &info) == 0) {
                // Let the spawn report a file it cannot execute (EACCES...).
                return candidate;
            }
        }
        return {};
    }

    const char* pathVariable = std::getenv("PATH");
    std::string searchPath = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& candidate : names) {
        std::size_t start = 0;
        for (;;) {
            std::size_t end = searchPath.find(':', start);
            std::string dir = searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (dir.empty()) dir = ".";
            std::string path = dir + "/" + candidate;
            // Relative PATH entries are relative to the child's directory.
            if (IsExecutableFile(FromWorkingDir(path, workingDir))) return path;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return {};
}

class Pipe {
public:
    Pipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) ThrowErrno("Cannot create a pipe");
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

// RAII holders for the spawn attributes.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// A pipe holds 64 KB unless asked for more. A stream that has filled that
// much is a large one: a larger pipe lets the child write on while fewer,
// larger reads take its output (the system may refuse; then 64 KB it is).
constexpr std::size_t kLargeStream = 64 * 1024;
constexpr int kLargePipe = 1024 * 1024;
// Room made before each read: at least a default pipe's worth.
constexpr std::size_t kReadRoom = 64 * 1024;
// How long the output of an ended child is still read: a process it started
// may hold the pipes for hours (a server started in the background).
constexpr std::uint64_t kOutputGraceMs = 250;
// Where no process descriptor tells of the child's end, it is asked this often.
constexpr int kEndPollMs = 20;

// The child's end, seen without reaping it: until it is reaped its process
// id stays its process group's, so that a group that must be ended is never
// mistaken for a newer process's.
class ChildEnd {
public:
    explicit ChildEnd(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
        fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    }
    ~ChildEnd() {
        if (fd_ >= 0) ::close(fd_);
    }
    ChildEnd(const ChildEnd&) = delete;
    ChildEnd& operator=(const ChildEnd&) = delete;

    // A descriptor that polls readable once the child has ended; -1 where the
    // system has none (then Ended() is asked every kEndPollMs).
    int Fd() const { return fd_; }
    bool Ended() {
        if (ended_) return true;
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == EINTR) {
        }
        ended_ = info.si_pid == pid_;
        return ended_;
    }
    // Waits for the end until the deadline (a TickCountMs value) or the
    // cancel; true when it came.
    bool WaitUntil(std::uint64_t deadline, const std::atomic<bool>* cancel) {
        while (!Ended()) {
            const std::uint64_t now = TickCountMs();
            if (now >= deadline || (cancel && cancel->load())) return false;
            int slice = static_cast<int>(std::min<std::uint64_t>(deadline - now, fd_ >= 0 ? 60'000 : kEndPollMs));
            if (cancel) slice = std::min(slice, kCancelPollMs);
            if (fd_ >= 0) {
                pollfd end{fd_, POLLIN, 0};
                ::poll(&end, 1, slice);
            } else {
                timespec pause{slice / 1000, static_cast<long>(slice % 1000) * 1'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
        return true;
    }

private:
    pid_t pid_;
    int fd_ = -1;
    bool ended_ = false;
};

// Reads both pipes until each has ended, so that a child that fills one of
// them is never stalled while the other is read. The bytes go straight into
// the buffers that are handed back. The reading stops shortly after the
// child ended (a process it started may hold the pipes), or at the deadline
// (0: none) while it runs, or at the cancel; false when one of them came first.
bool Drain(int outFd, int errFd, OutputBytes& out, OutputBytes& err, ChildEnd& child, std::uint64_t deadline,
           const std::atomic<bool>* cancel = nullptr) {
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {child.Fd(), POLLIN, 0}};
    OutputBytes* into[2] = {&out, &err};
    [[maybe_unused]] bool enlarged[2] = {false, false};
    int open = 2;
    std::uint64_t graceEnd = 0;  // set once the child has ended
    while (open > 0) {
        int timeout = -1;
        const std::uint64_t now = TickCountMs();
        auto until = [&](std::uint64_t end) {
            const int left = end > now ? static_cast<int>(std::min<std::uint64_t>(end - now, 60'000)) : 0;
            timeout = timeout < 0 ? left : std::min(timeout, left);
        };
        if (graceEnd) {
            if (now >= graceEnd) return true;
            until(graceEnd);
        }
        // Once the child has ended, only the grace counts.
        if (deadline && !graceEnd) {
            if (now >= deadline) return false;
            until(deadline);
        }
        if (cancel && !graceEnd) {
            if (cancel->load()) return false;
            until(now + kCancelPollMs);
        }
        if (!graceEnd && fds[2].fd < 0) until(now + kEndPollMs);
        int ready = ::poll(fds, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("Cannot read a child's output");
        }
        if (!graceEnd && (fds[2].revents || fds[2].fd < 0) && child.Ended()) {
            // What it wrote is in the pipes already; read on only briefly.
            graceEnd = TickCountMs() + kOutputGraceMs;
            fds[2].fd = -1;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            char* space = into[k]->Reserve(kReadRoom);
            ssize_t n = ::read(fds[k].fd, space, into[k]->Room());
            if (n > 0) {
                into[k]->Commit(static_cast<std::size_t>(n));
#ifdef F_SETPIPE_SZ
                if (!enlarged[k] && into[k]->size() >= kLargeStream) {
                    enlarged[k] = true;
                    ::fcntl(fds[k].fd, F_SETPIPE_SZ, kLargePipe);
                }
#endif
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[k].fd = -1;  // ended (a read error counts as the end)
                --open;
            }
        }
    }
    return true;
}

// Waits a moment for a child whose output has just ended: it is usually
// exiting right then, and its code is worth more than "still running".
bool ReapSoon(pid_t pid, int& status) {
    long delayNs = 50'000;
    for (int attempt = 0; attempt < 9; ++attempt) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return false;
        timespec pause{0, delayNs};
        ::nanosleep(&pause, nullptr);
        delayNs *= 2;
    }
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// A child that goes on running is left alone; a thread that only waits for it
// reaps it when it ends, so it never lingers as a zombie (no SIGCHLD handler
// that could steal the exit codes of other children of the program).
void LeaveToReaper(pid_t pid) {
    std::thread([pid] {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Takes the child's exit code when it has ended (or ends within a moment);
// otherwise leaves it to the reaper.
void Reap(pid_t pid, SpawnResult& result) {
    int status = 0;
    if (ReapSoon(pid, status)) {
        result.exited = true;
        result.exitCode = ExitCodeOf(status);
    } else {
        LeaveToReaper(pid);
        result.exited = false;
        result.exitCode = StillActive;
    }
}

}  // namespace

const int TimedOutError = ETIMEDOUT;

SpawnResult Spawn(const SpawnRequest& request) {
    std::vector<std::string> argv = SplitWindowsCommandLine(request.commandLine);
    int findError = ENOENT;
    std::string program = argv.empty() ? std::string() : FindProgram(argv[0], request.workingDir, findError);
    if (program.empty()) ThrowSpawnError(request, findError);

    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);

    Pipe outPipe;
    Pipe errPipe;
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, outPipe.Write(), 1);
    posix_spawn_file_actions_adddup2(&files.actions, errPipe.Write(), 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Only the three standard streams reach the child, as with Windows'
    // inheritable handles; nothing else of the panel stays open in it.
    posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
#endif
    if (!request.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&files.actions, request.workingDir.c_str());

    // The child starts with default signal handling and nothing blocked,
    // whatever the panel (or its toolkit) set for itself.
    SpawnAttributes attributes;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &all);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    // A process group of its own: at the time limit the child ends with
    // every process it started that stayed in the group.
    posix_spawnattr_setpgroup(&attributes.attributes, 0);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &files.actions, &attributes.attributes, args.data(), environ);
    if (rc != 0) ThrowSpawnError(request, rc);
    outPipe.CloseWrite();
    errPipe.CloseWrite();

    const std::uint64_t deadline = request.timeLimitMs ? TickCountMs() + request.timeLimitMs : 0;
    SpawnResult result;
    ChildEnd child(pid);
    bool inTime = false;
    try {
        inTime = Drain(outPipe.Read(), errPipe.Read(), result.out, result.err, child, deadline, request.cancel);
        // Waited for: also a child that closed its output and runs on.
        if (inTime && request.wait) inTime = child.WaitUntil(deadline ? deadline : UINT64_MAX, request.cancel);
    } catch (...) {
        LeaveToReaper(pid);
        throw;
    }
    if (inTime) {
        Reap(pid, result);
        return result;
    }

    // Cancelled by the user: ended whatever the limit would have done.
    result.cancelled = request.cancel && request.cancel->load();
    result.timedOut = !result.cancelled;
    if (result.cancelled || !request.leaveRunningAtLimit) {
        // The whole group, also when the child itself has ended (it is not
        // reaped yet, so the group's id is still its own).
        ::killpg(pid, SIGKILL);
        // What the group wrote before it ended, while the pipes close.
        Drain(outPipe.Read(), errPipe.Read(), result.out, result.err, child, TickCountMs() + kOutputGraceMs);
    }
    // A process stuck in the kernel (a dead network share) ends only when the
    // system lets it; the reaper waits for that.
    Reap(pid, result);
    return result;
}

}  // namespace tv::platform
