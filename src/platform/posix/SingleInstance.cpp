// One panel per bundle on POSIX: an exclusive lock on a file in the runner
// folder, held by an open descriptor until the process ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Platform.h"

namespace tv::platform {

InstanceClaim ClaimBundleInstance(const std::string& bundleFolder) {
    const std::string path = bundleFolder + "runner/tvpanel.lock";
    // Close-on-exec: a server started by the panel must not inherit the lock
    // and keep holding it after the panel has ended.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return InstanceClaim::Unchecked;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? InstanceClaim::AlreadyRunning : InstanceClaim::Unchecked;
    }
    // The holder's process id, for whoever looks at the file.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    // The descriptor stays open on purpose: the lock ends with the process.
    return InstanceClaim::First;
}

bool ActivateRunningInstance(const std::string&) { return false; }

std::string BundleInstanceKey(const std::string& bundleFolder) {
    // FNV-1a over the path as it is (POSIX paths are case-sensitive).
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bundleFolder) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace tv::platform
