// Restart, stop and removal of the two services.
#pragma once

#include <string>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

bool RestartService(Context& ctx, ServiceId service, bool again);
bool StopService(Context& ctx, ServiceId service);
bool UninstallService(Context& ctx, ServiceId service);
bool UninstallAllServices(Context& ctx);

}  // namespace tv
