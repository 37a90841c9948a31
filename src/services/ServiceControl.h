// Restart, stop and removal of the two services.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

bool RestartService(Context& ctx, const std::string& serviceName, bool again);
bool StopService(Context& ctx, const std::string& serviceName);
bool UninstallService(Context& ctx, const std::string& serviceName);
bool UninstallAllServices(Context& ctx);
// The "卸载服务" menu command: removes both services, shows the stack stopped.
void UninstallServicesCommand(Context& ctx);

}  // namespace tv
