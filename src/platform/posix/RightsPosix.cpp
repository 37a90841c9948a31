// The bundle folder's rights on POSIX: the mode bits, read as a descriptor
// with the SIDs that stand for Unix accounts (S-1-22-1-<uid> for users,
// S-1-22-2-<gid> for groups), so the rule of AccessRights.h decides here too.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AccessRights.h"
#include "platform/Platform.h"

namespace tv::platform {

namespace {

std::string UserSid(uid_t uid) { return "S-1-22-1-" + std::to_string(uid); }
std::string GroupSid(gid_t gid) { return "S-1-22-2-" + std::to_string(gid); }

// The name of an account of the descriptor, for the user.
std::string AccountName(const std::string& sid) {
    if (sid == kSidEveryone) return "Everyone";
    const bool user = sid.starts_with("S-1-22-1-");
    const unsigned long id = std::stoul(sid.substr(9));
    if (user) {
        if (const passwd* entry = ::getpwuid(static_cast<uid_t>(id))) return entry->pw_name;
        return "uid " + std::to_string(id);
    }
    if (const group* entry = ::getgrgid(static_cast<gid_t>(id))) return std::string("group ") + entry->gr_name;
    return "gid " + std::to_string(id);
}

std::vector<std::string> TrustedSids() {
    return {UserSid(0), UserSid(::geteuid()), GroupSid(0), GroupSid(::getegid())};
}

}  // namespace

std::string SystemFolder() { return {}; }

FolderRights CheckFolderRights(const std::string& folder) {
    FolderRights rights;
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return rights;
    SecurityDescriptor descriptor;
    descriptor.hasDacl = true;
    descriptor.owner = UserSid(info.st_uid);
    // Adding a file to a folder takes its write bit; a sticky folder still
    // lets anyone add one.
    constexpr std::uint32_t kAddFile = 0x2;
    if (info.st_mode & S_IWGRP) descriptor.entries.push_back({true, GroupSid(info.st_gid), kAddFile, false, true});
    if (info.st_mode & S_IWOTH) descriptor.entries.push_back({true, kSidEveryone, kAddFile, false, true});
    std::vector<std::string> writers = UntrustedWriters(descriptor, TrustedSids());
    rights.state = writers.empty() ? FolderRights::State::Safe : FolderRights::State::Writable;
    for (const std::string& sid : writers) rights.writers.push_back(AccountName(sid));
    return rights;
}

void ProtectFolder(const std::string& folder) {
    auto fail = [&](int code) {
        throw SystemError("Cannot protect folder \"" + folder + "\": " + std::strerror(code) + " (system error " +
                              std::to_string(code) + ")",
                          code);
    };
    struct stat info{};
    if (::stat(folder.c_str(), &info) != 0) fail(errno);
    if (::geteuid() == 0 && info.st_uid != 0 && ::chown(folder.c_str(), 0, static_cast<gid_t>(-1)) != 0) fail(errno);
    if (::chmod(folder.c_str(), info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) != 0) fail(errno);
}

}  // namespace tv::platform
