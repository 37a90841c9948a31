// The bundle's rights on POSIX: the mode bits, read as a descriptor with the
// SIDs that stand for Unix accounts (S-1-22-1-<uid> for users, S-1-22-2-<gid>
// for groups), so the rules and the walk of AccessRights.h decide here too.
// Symbolic links are looked at with lstat and never followed.
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/AccessRights.h"
#include "platform/Platform.h"

namespace tv::platform {

namespace {

std::string UserSid(uid_t uid) { return "S-1-22-1-" + std::to_string(uid); }
std::string GroupSid(gid_t gid) { return "S-1-22-2-" + std::to_string(gid); }

[[noreturn]] void Fail(const std::string& what, const std::string& path, int code) {
    const std::string reason = std::string(std::strerror(code)) + " (system error " + std::to_string(code) + ")";
    throw SystemError(what + " \"" + path + "\": " + reason, code, reason);
}

std::string WithoutSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

class PosixRightsTree : public IRightsTree {
public:
    bool Exists(const std::string& folder) override {
        struct stat info{};
        return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    // Every POSIX file system the bundle may sit on keeps the mode bits.
    bool KeepsRights(const std::string&) override { return true; }

    std::vector<TreeObject> List(const std::string& folder) override {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
        if (!dir) Fail("Cannot list the folder", folder, errno);
        const std::string prefix = WithoutSeparator(folder) == "/" ? "/" : WithoutSeparator(folder) + "/";
        std::vector<TreeObject> objects;
        errno = 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            TreeObject object{prefix + name, false, false};
            struct stat info{};
            if (::lstat(object.path.c_str(), &info) != 0) Fail("Cannot read", object.path, errno);
            object.link = S_ISLNK(info.st_mode);
            object.folder = S_ISDIR(info.st_mode);
            objects.push_back(std::move(object));
        }
        if (errno != 0) Fail("Cannot list the folder", folder, errno);
        return objects;
    }

    std::string Descriptor(const TreeObject& object) override {
        struct stat info{};
        if (::lstat(object.path.c_str(), &info) != 0) Fail("Cannot read the rights of", object.path, errno);
        return PosixModeSddl(info.st_uid, info.st_gid, info.st_mode & 07777, S_ISDIR(info.st_mode));
    }

    std::string Parent(const std::string& folder) override {
        const std::string path = WithoutSeparator(folder);
        if (path == "/" || path.empty()) return {};
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return {};
        return slash == 0 ? "/" : path.substr(0, slash);
    }

    void Apply(const TreeObject& object, Mend mend) override {
        // One form for every mend: the write bits of group and others go, and
        // an object owned by someone else is given to root when the panel
        // runs as root (only root may give a file away).
        struct stat info{};
        if (::lstat(object.path.c_str(), &info) != 0) Fail("Cannot protect", object.path, errno);
        if (S_ISLNK(info.st_mode)) return;
        if (mend != Mend::Keep && ::geteuid() == 0 && info.st_uid != 0 &&
            ::lchown(object.path.c_str(), 0, static_cast<gid_t>(-1)) != 0)
            Fail("Cannot protect", object.path, errno);
        if (mend != Mend::Owner && ::chmod(object.path.c_str(), info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) != 0)
            Fail("Cannot protect", object.path, errno);
    }

    std::vector<std::string> Trusted() override {
        return {UserSid(0), UserSid(::geteuid()), GroupSid(0), GroupSid(::getegid())};
    }

    std::string AccountName(const std::string& sid) override {
        if (sid == kSidEveryone) return "Everyone";
        if (sid.size() <= 9) return sid;
        const bool user = sid.starts_with("S-1-22-1-");
        const unsigned long id = std::stoul(sid.substr(9));
        if (user) {
            if (const passwd* entry = ::getpwuid(static_cast<uid_t>(id))) return entry->pw_name;
            return "uid " + std::to_string(id);
        }
        if (const group* entry = ::getgrgid(static_cast<gid_t>(id))) return std::string("group ") + entry->gr_name;
        return "gid " + std::to_string(id);
    }
};

}  // namespace

std::string SystemFolder() { return {}; }

std::unique_ptr<IRightsTree> SystemRightsTree() { return std::make_unique<PosixRightsTree>(); }

}  // namespace tv::platform
