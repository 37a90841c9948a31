// POSIX implementation of the platform layer (all but process creation).
#include "platform/Platform.h"
#include "platform/LoopbackConnect.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace tv::platform {

namespace {

std::string ErrnoText(int code) { return std::strerror(code); }

// "<text> (system error N)": the reason as a system error shows it.
std::string NumberedErrnoText(int code) { return ErrnoText(code) + " (system error " + std::to_string(code) + ")"; }

// Arguments without side effects, so that a caller's errno reaches them
// unchanged: no string is built before the error number is read.
std::string FileErrorText(const char* action, const std::string& path, int code) {
    return std::string("Cannot ") + action + " file \"" + path + "\": " + NumberedErrnoText(code);
}

[[noreturn]] void ThrowFileError(const char* action, const std::string& path, int code) {
    throw SystemError(FileErrorText(action, path, code), code, {action, path, NumberedErrnoText(code)});
}

// A file without any write permission is read-only to us even when we run as
// root (as the read-only attribute is on Windows): it is not replaced.
void RefuseReadOnly(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return;
    if ((info.st_mode & 0222) == 0) {
        const std::string reason = "the file is read-only (system error " + std::to_string(EACCES) + ")";
        throw SystemError("Cannot write file \"" + path + "\": " + reason, EACCES, {"write", path, reason});
    }
    if (::access(path.c_str(), W_OK) != 0) ThrowFileError("write", path, errno);
}

// Raises the current errno with what failed; errno is read first.
[[noreturn]] void ThrowErrno(const char* what) {
    const int code = errno;
    throw SystemError(std::string(what) + ": " + ErrnoText(code), code);
}

// Writes all bytes to fd; false with errno set on failure.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string ExecutablePath() {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) ThrowErrno("Cannot read the executable's path");
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

namespace {

// A non-blocking connection attempt to one loopback address.
struct LoopbackAttempt {
    int fd = -1;
    bool done = false;  // the outcome is known
    bool connected = false;
};

LoopbackAttempt StartLoopbackConnect(int family, int port) {
    LoopbackAttempt attempt;
    attempt.fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (attempt.fd < 0) {
        // Without IPv6 there is simply no second attempt.
        if (family == AF_INET) ThrowErrno("Cannot create a socket");
        attempt.done = true;
        return attempt;
    }
    sockaddr_in address4{};
    sockaddr_in6 address6{};
    const sockaddr* address;
    socklen_t length;
    if (family == AF_INET) {
        address4.sin_family = AF_INET;
        address4.sin_port = htons(static_cast<std::uint16_t>(port));
        address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address = reinterpret_cast<const sockaddr*>(&address4);
        length = sizeof address4;
    } else {
        address6.sin6_family = AF_INET6;
        address6.sin6_port = htons(static_cast<std::uint16_t>(port));
        address6.sin6_addr = in6addr_loopback;
        address = reinterpret_cast<const sockaddr*>(&address6);
        length = sizeof address6;
    }
    if (::connect(attempt.fd, address, length) == 0)
        attempt.done = attempt.connected = true;
    else if (errno != EINPROGRESS)
        attempt.done = true;
    return attempt;
}

}  // namespace

LoopbackConnects ConnectLoopback(int port, int timeoutMs, const std::function<bool(const LoopbackConnects&)>& enough) {
    LoopbackAttempt v4 = StartLoopbackConnect(AF_INET, port);
    LoopbackAttempt v6 = StartLoopbackConnect(AF_INET6, port);
    auto outcomes = [&] { return LoopbackConnects{v4.done, v4.connected, v6.done, v6.connected}; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!(v4.done && v6.done) && !enough(outcomes())) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waiting[2];
        LoopbackAttempt* owners[2];
        nfds_t count = 0;
        for (LoopbackAttempt* attempt : {&v4, &v6})
            if (!attempt->done) {
                owners[count] = attempt;
                waiting[count++] = pollfd{attempt->fd, POLLOUT, 0};
            }
        int ready = ::poll(waiting, count, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (nfds_t i = 0; i < count; ++i) {
            if (waiting[i].revents == 0) continue;
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(waiting[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
            owners[i]->done = true;
            owners[i]->connected = error == 0;
        }
    }
    for (LoopbackAttempt* attempt : {&v4, &v6})
        if (attempt->fd >= 0) ::close(attempt->fd);
    return outcomes();
}

bool LoopbackPortTaken(int port, int timeoutMs) {
    if (port <= 0 || port > 65535) return false;
    // A server may listen on the IPv6 loopback only.
    const LoopbackConnects connects =
        ConnectLoopback(port, timeoutMs, [](const LoopbackConnects& so) { return so.ipv4 || so.ipv6; });
    return connects.ipv4 || connects.ipv6;
}

bool ReadFile(const std::string& path, std::string& bytes, std::string* error) {
    auto fail = [&](int code) {
        if (error) *error = FileErrorText("read", path, code);
        return false;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    std::string result;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
        if (n == 0) break;
        result.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    bytes.swap(result);
    return true;
}

// ServiceSecret is Kept here (see Platform.h).
void WriteFile(const std::string& path, const std::string& bytes, FileAccess access) {
    if (access == FileAccess::OwnerOnly && ::chmod(path.c_str(), 0600) != 0 && errno != ENOENT)
        ThrowFileError("protect", path, errno);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                    access == FileAccess::OwnerOnly ? 0600 : 0644);
    if (fd < 0) ThrowFileError("write", path, errno);
    if (!WriteAll(fd, bytes)) {
        int code = errno;
        ::close(fd);
        ThrowFileError("write", path, code);
    }
    if (::close(fd) != 0) ThrowFileError("write", path, errno);
}

void MakeFolder(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat info{};
    if (path.empty() || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) return;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeFolder(path.substr(0, slash));
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        const int code = errno;
        throw SystemError("Cannot make folder \"" + path + "\": " + NumberedErrnoText(code), code,
                          {"make", path, NumberedErrnoText(code)});
    }
}

void AppendFile(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) ThrowFileError("write", path, errno);
    if (!WriteAll(fd, bytes)) {
        int code = errno;
        ::close(fd);
        ThrowFileError("write", path, code);
    }
    if (::close(fd) != 0) ThrowFileError("write", path, errno);
}

void AtomicWriteFile(const std::string& path, const std::string& bytes, FileAccess access) {
    // Keep the mode of an existing file unless it must be private.
    const bool ownerOnly = access == FileAccess::OwnerOnly;
    mode_t mode = ownerOnly ? 0600 : 0644;
    struct stat info{};
    if (!ownerOnly && ::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
    RefuseReadOnly(path);

    std::string temp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) ThrowFileError("write", path, errno);
    auto fail = [&](int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        ThrowFileError("write", path, code);
    };
    if (::fchmod(fd, mode) != 0) fail(errno);
    if (!WriteAll(fd, bytes)) fail(errno);
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        ThrowFileError("write", path, code);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        ThrowFileError("replace", path, code);
    }
}

void CheckFileReplaceable(const std::string& path) {
    RefuseReadOnly(path);
    // The temporary file the write makes beside it.
    std::string temp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) ThrowFileError("write", path, errno);
    ::close(fd);
    ::unlink(temp.c_str());
}

bool FileExists(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

bool FilePresent(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) return true;
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR) return false;
    ThrowFileError("look up", path, code);
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int code = errno;
    if (code == EINVAL || code == ENOSYS) {
        // A file system without the flag: a second name, then the first goes.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        code = errno;
    }
    if (code == EEXIST) return false;
    throw SystemError("Cannot rename file \"" + from + "\" to \"" + to + "\": " + NumberedErrnoText(code), code,
                      NumberedErrnoText(code));
}

bool RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    ThrowFileError("remove", path, errno);
}

void SecureRandom(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = ::getrandom(bytes, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("Cannot read the system's random source");
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::uint64_t TickCountMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void SleepMs(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

LocalTime Now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm parts{};
    ::localtime_r(&ts.tv_sec, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
            parts.tm_min,         parts.tm_sec,     static_cast<int>(ts.tv_nsec / 1000000)};
}

void PrepareProcess() {
    // Nothing to set: a POSIX child shows no system dialogs.
}

void RemoveStaleTempFiles(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
}

void OpenConsole() {
    // A POSIX program already has its terminal (or a pipe) as standard output.
}

void WriteConsole(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

bool ConsoleShown() { return true; }

namespace {

// The address without the password of its login ("http://user:secret@host"
// gives "http://user@host"), for error texts.
std::string WithoutPassword(const std::string& target) {
    const std::size_t scheme = target.find("://");
    if (scheme == std::string::npos) return target;
    const std::size_t hostStart = scheme + 3;
    const std::size_t at = target.find('@', hostStart);
    const std::size_t slash = target.find('/', hostStart);
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) return target;
    const std::size_t colon = target.find(':', hostStart);
    if (colon == std::string::npos || colon > at) return target;
    return target.substr(0, colon) + target.substr(at);
}

// What the opener did within the wait, as the intermediate child reports it.
enum OpenerReport : int { kOpenerStillRunning = 0, kOpenerNotStarted = 1, kOpenerExited = 2 };
// xdg-open hands the target over and ends; one that is still running after
// this long runs the browser itself, which counts as opened.
constexpr int kOpenerWaitMs = 1500;

}  // namespace

void ShellOpen(const std::string& target) {
    // The desktop's opener runs detached below an intermediate child, so the
    // panel never waits for a browser; what it did within a short wait comes
    // back through a pipe: not started, or ended with an error.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) ThrowErrno("Cannot create a pipe");
    const pid_t child = ::fork();
    if (child < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw SystemError("Cannot open \"" + WithoutPassword(target) + "\": " + ErrnoText(code), code,
                          {"open", WithoutPassword(target), ErrnoText(code)});
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        int message[2] = {kOpenerStillRunning, 0};
        const pid_t opener = ::fork();
        if (opener == 0) {
            ::setsid();
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execlp("xdg-open", "xdg-open", target.c_str(), static_cast<char*>(nullptr));
            int failed[2] = {kOpenerNotStarted, errno};
            (void)!::write(report[1], failed, sizeof failed);
            ::_exit(127);
        }
        if (opener < 0) {
            message[0] = kOpenerNotStarted;
            message[1] = errno;
        } else {
            for (int waited = 0; waited < kOpenerWaitMs; waited += 10) {
                int status = 0;
                const pid_t done = ::waitpid(opener, &status, WNOHANG);
                if (done == opener) {
                    message[0] = kOpenerExited;
                    message[1] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    break;
                }
                if (done < 0 && errno != EINTR) break;
                timespec pause{0, 10 * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
            }
        }
        (void)!::write(report[1], message, sizeof message);
        ::_exit(0);
    }
    ::close(report[1]);
    // The first report wins: the opener's own one when it could not start.
    int message[2] = {kOpenerStillRunning, 0};
    std::size_t got = 0;
    while (got < sizeof message) {
        const ssize_t n = ::read(report[0], reinterpret_cast<char*>(message) + got, sizeof message - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string subject = WithoutPassword(target);
    auto fail = [&subject](const std::string& reason, int code) {
        return SystemError("Cannot open \"" + subject + "\": " + reason, code, {"open", subject, reason});
    };
    if (got == sizeof message && message[0] == kOpenerNotStarted)
        throw fail("xdg-open cannot be started: " + NumberedErrnoText(message[1]), message[1]);
    if (got == sizeof message && message[0] == kOpenerExited && message[1] != 0)
        throw fail("xdg-open ended with exit code " + std::to_string(message[1]), message[1]);
}

std::string ConsoleOutputToUtf8(std::string_view bytes) { return std::string(bytes); }

}  // namespace tv::platform
