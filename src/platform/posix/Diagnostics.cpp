// POSIX (Linux) diagnostics of the platform layer: who listens on a port, a
// loopback HTTP probe, the text of a log file.
#include "platform/Platform.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/LoopbackHttp.h"

namespace tv::platform {

namespace {

// Calls visit(local address, inode) for each socket in the LISTEN state on
// the port in one of the kernel's TCP tables ("/proc/net/tcp" or "tcp6").
template <typename Visit>
void ForEachListener(const char* table, int port, Visit visit) {
    std::string text;
    // A table that cannot be read, such as tcp6 without IPv6, counts as having no listeners.
    if (!ReadFile(table, text)) return;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        // The fields before the inode are read merely to reach it. A line that is too short or has
        // no numeric inode is skipped.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        if (state != "0A") continue;  // TCP_LISTEN
        std::size_t colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        // The port is in hexadecimal: "0100007F:1F90" is port 8080, and visit gets "0100007F".
        // IPv6 addresses are 32 digits without colons, so the last colon splits both forms.
        if (std::strtol(local.c_str() + colon + 1, nullptr, 16) != port) continue;
        visit(local.substr(0, colon), inode);
    }
}

// The inodes of the sockets in the LISTEN state on the port, from the
// kernel's tables of IPv4 and IPv6 TCP sockets.
std::set<unsigned long> ListeningInodes(int port) {
    std::set<unsigned long> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        ForEachListener(table, port, [&](const std::string&, unsigned long inode) {
            // Inode 0 names no socket that could be found among a process's open files.
            if (inode != 0) inodes.insert(inode);
        });
    return inodes;
}

// Picks the process folders out of /proc and the descriptors out of an fd folder; "." and ".."
// fall out too.
bool IsNumber(const char* name) {
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

// Whether one of the process's open files is one of the sockets.
bool HoldsSocket(const std::string& pid, const std::set<unsigned long>& inodes) {
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* dir = ::opendir(fdDir.c_str());
    // Another user's process usually refuses this without privileges, and one that has just ended
    // has no folder; both count as not holding the socket.
    if (!dir) return false;
    bool holds = false;
    while (dirent* entry = ::readdir(dir)) {
        if (!IsNumber(entry->d_name)) continue;
        char target[64];
        // readlink writes no terminator, hence the spare byte. A socket's link reads like
        // "socket:[12345]"; a longer path is cut, which does no harm as it does not match.
        ssize_t n = ::readlink((fdDir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && inodes.count(inode)) {
            holds = true;
            break;
        }
    }
    ::closedir(dir);
    return holds;
}

// The executable's file name, or the kernel's short name of the process.
std::string ProgramName(const std::string& pid) {
    char target[4096];
    ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
    // The link is unreadable for kernel threads and for processes the caller may not inspect; the
    // short name in comm then serves instead.
    if (n > 0) {
        std::string path(target, static_cast<std::size_t>(n));
        // The kernel adds this when the executable was removed or replaced while running:
        // "/opt/app/server (deleted)" gives "server".
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return path.substr(path.rfind('/') + 1);
    }
    std::string comm;
    if (!ReadFile("/proc/" + pid + "/comm", comm)) return "";
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
    return comm;
}

int Remaining(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped to 0, because poll takes a negative timeout as waiting without end.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for the socket to become ready for the events until the deadline.
bool WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is computed anew on each round, so interruptions do not extend the wait.
        // Errors and hang-ups also count as ready; the caller's next socket call reveals them.
        int ready = ::poll(&p, 1, Remaining(deadline));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

}  // namespace

// Works in two steps: the kernel's tables give the inodes of the listening sockets, then the open
// files of the processes are searched for them.
PortListener FindPortListener(int port) {
    PortListener listener;
    if (port <= 0 || port > 65535) return listener;
    const std::set<unsigned long> inodes = ListeningInodes(port);
    if (inodes.empty()) return listener;
    // Set before the search for the owner, so that a port held by a process that cannot be
    // inspected is still reported, without pid and program.
    listener.found = true;
    DIR* proc = ::opendir("/proc");
    if (!proc) return listener;
    unsigned long lowest = 0;
    while (dirent* entry = ::readdir(proc)) {
        if (!IsNumber(entry->d_name)) continue;
        unsigned long pid = std::strtoul(entry->d_name, nullptr, 10);
        // Several processes can share a socket, for example after a fork; the lowest number wins,
        // whatever order /proc lists them in. Higher ones are skipped before the costly look at
        // their files.
        if (lowest != 0 && pid >= lowest) continue;
        if (HoldsSocket(entry->d_name, inodes)) lowest = pid;
    }
    ::closedir(proc);
    if (lowest != 0) {
        listener.pid = lowest;
        listener.program = ProgramName(std::to_string(lowest));
    }
    return listener;
}

bool ListensOnIpv6Loopback(int port) {
    if (port <= 0 || port > 65535) return false;
    // The table prints the address as four 32-bit words in the host's order:
    // [::] is all zeros, [::1] has its one in the last word.
    in6_addr loopback = in6addr_loopback;
    char loopbackHex[33];
    for (int word = 0; word < 4; ++word) {
        std::uint32_t value;
        std::memcpy(&value, loopback.s6_addr + 4 * word, sizeof value);
        // Each call writes eight digits and a terminator, which the next word overwrites. On a
        // little-endian machine the last word, bytes 00 00 00 01, prints as "01000000".
        std::snprintf(loopbackHex + 8 * word, 9, "%08X", value);
    }
    bool found = false;
    ForEachListener("/proc/net/tcp6", port, [&](const std::string& address, unsigned long) {
        found = found || address == std::string(32, '0') || address == loopbackHex;
    });
    return found;
}

// The outcome follows the progress: the probe's initial value if no connection comes about,
// NoAnswer if the request cannot be sent in full, otherwise the judgement on what was received.
HttpProbe HttpGetLoopback(int port, const std::string& path, int timeoutMs) {
    HttpProbe probe;
    if (port <= 0 || port > 65535) return probe;
    // One deadline for connecting, sending and receiving together, so the phases do not add up to
    // more than the timeout. The socket is non-blocking, which leaves the waiting to WaitFor.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw SystemError(std::string("Cannot create a socket: ") + std::strerror(errno), errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline)) {
        // A writable socket says just that the attempt is over; SO_ERROR tells whether it
        // succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        connected = error == 0;
    }
    if (!connected) {
        ::close(fd);
        return probe;
    }

    probe.outcome = HttpProbe::Outcome::NoAnswer;
    const std::string request = LoopbackGetRequest(port, path);
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error; otherwise SIGPIPE
        // would end the program.
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline)) continue;
        ::close(fd);
        return probe;
    }

    std::string head;
    // Ends at a complete head, the peer's close, an error or the deadline. Whatever has arrived by
    // then, even nothing, goes to JudgeHttpAnswer.
    while (!HttpHeadComplete(head)) {
        char buffer[512];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            head.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN, deadline)) continue;
        break;
    }
    ::close(fd);

    return JudgeHttpAnswer(head);
}

// The bytes are passed on unchanged, without a check that they are valid UTF-8.
std::string LogTextToUtf8(const std::string& bytes) { return bytes; }

// Entries come in the order the system lists them, unsorted. A folder that cannot be opened gives
// an empty list, the same as an empty folder.
std::vector<FolderEntry> ListFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return entries;
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    while (dirent* entry = ::readdir(dir)) {
        struct stat info{};
        // stat follows symbolic links, so a link to a regular file is listed with the target's
        // time and size. Folders and files that vanished since readdir are skipped.
        if (::stat((base + entry->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        entries.push_back({entry->d_name, static_cast<std::int64_t>(info.st_mtime), static_cast<std::uint64_t>(info.st_size)});
    }
    ::closedir(dir);
    return entries;
}

// On failure bytes stays as it was; fileSize may already be set, since it is stored before the
// reading starts.
bool ReadFileTail(const std::string& path, std::size_t maxBytes, std::string& bytes, std::uint64_t start,
                  std::uint64_t* fileSize) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    off_t size = info.st_size;
    if (fileSize) *fileSize = static_cast<std::uint64_t>(size);
    // A file now shorter than start was cut or replaced since, so it is read from its beginning.
    const off_t first = static_cast<std::uint64_t>(size) >= start ? static_cast<off_t>(start) : 0;
    // With size 1000 and start 200, a maxBytes of 300 reads from 700, while 900 reads from 200:
    // the limit drops the oldest bytes.
    off_t from = size - first > static_cast<off_t>(maxBytes) ? size - static_cast<off_t>(maxBytes) : first;
    std::string result(static_cast<std::size_t>(size - from), '\0');
    std::size_t done = 0;
    while (done < result.size()) {
        ssize_t n = ::pread(fd, result.data() + done, result.size() - done, from + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        // The file shrank after fstat; the resize below drops the unread rest.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    result.resize(done);
    bytes.swap(result);
    return true;
}

}  // namespace tv::platform
