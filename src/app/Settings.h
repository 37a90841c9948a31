// Settings and environment: config.ini, config.user.json and the program's place.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

// Fills OsEnvironment, ConfigIni, DebugMode, UserConfigStore and
// UserConfiguration; true when LastRunTime > 0. Raises on a broken
// config.user.json (and then marks it never to be overwritten).
bool LoadConfig(Context& ctx);
// Writes UserConfiguration into config.user.json (atomically). Never writes
// over a file that was not loaded (or failed to load): raises an error, or at
// exit (releaseStore) skips the write and returns false.
bool SaveConfig(Context& ctx, bool releaseStore);
void CloseConfig(Context& ctx);

std::string GetAppVersion(const std::string& format);
std::string GetOsArchitecture();
bool CheckAppLocation(const std::string& path);

}  // namespace tv
