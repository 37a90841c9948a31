// Where every component of the bundle lies, from the location and config.ini.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

// Fills PhpConfig, ApacheConfig, MysqlConfig, ProductSystemConfig (native
// paths) and names both services; it runs no command, so their status is left
// to the caller.
void ResolveStackLayout(Context& ctx);
// The first line of "php", "apache" or "mysql" version output; logged when log.
std::string GetComponentVersion(Context& ctx, const std::string& name, bool log);

// The config.ini keys read at each use rather than at startup, with their
// defaults in one place.
// "product/main": the start page below the web root (empty by default).
std::string ReadProductMainPage(const Context& ctx);

}  // namespace tv
