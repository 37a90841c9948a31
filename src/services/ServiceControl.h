// Restart, stop and removal of the two services.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

bool RestartService(Context& ctx, const std::string& serviceName, bool again);
bool StopService(Context& ctx, const std::string& serviceName);
bool UninstallService(Context& ctx, const std::string& serviceName);
bool UninstallAllServices(Context& ctx);

}  // namespace tv
