// Settings and environment: config.ini, config.user.json and the program's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Context.h"

namespace tv {

// Fills OsEnvironment, ConfigIni, DebugMode, UserConfigStore and
// UserConfiguration; true when LastRunTime > 0. Raises on a broken
// config.user.json (and then marks it never to be overwritten). A damaged
// config.user.json is moved aside; the ports then come from the generated
// httpd.conf (Listen) and my.ini ([mysqld] port) where they are found.
bool LoadConfig(Context& ctx);
// Writes UserConfiguration into config.user.json (atomically). Never writes
// over a file that was not loaded (or failed to load): raises an error, or at
// exit (releaseStore) skips the write and returns false.
bool SaveConfig(Context& ctx, bool releaseStore);
void CloseConfig(Context& ctx);

std::string GetAppVersion(const std::string& format);
std::string GetOsArchitecture();
bool CheckAppLocation(const std::string& path);
// A path in POSIX form (it starts with "/"), so a Linux location.
bool IsPosixLocation(const std::string& path);

// The first character of a path that a bundle location may not hold (it may
// hold only ASCII letters, digits, underscores and slashes, and on a Windows
// path backslashes and colons). All before it is ASCII, so its offset counts
// characters too. scripts/check-bundle-folder.sh applies the same rule.
struct LocationFault {
    bool found = false;
    std::size_t offset = 0;       // where it starts, in bytes
    std::size_t length = 0;       // its bytes (a whole UTF-8 character)
    std::uint32_t codePoint = 0;  // 0 for bytes that are no UTF-8
};
LocationFault FindLocationFault(const std::string& path);
// Where to move a bundle whose folder is refused: "C:\tvbundle\" on the
// drive of the location, "/opt/tvbundle/" for a POSIX path.
std::string SuggestedBundleFolder(const std::string& location);

}  // namespace tv
