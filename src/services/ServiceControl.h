// Restart, stop and removal of the two services.
#pragma once

#include <string>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// Brings the service up from this bundle. A service of the name registered by
// another bundle is neither stopped nor replaced without the user's yes; a no
// ends with false and *declined set (when given).
bool RestartService(Context& ctx, ServiceId service, bool again, bool* declined = nullptr);
// Stops this bundle's service. Another bundle's running one is left running
// (and counts as stopped here) unless evenAnotherBundles.
bool StopService(Context& ctx, ServiceId service, bool evenAnotherBundles = false);
// Stops and removes this bundle's service: true when none of this bundle's
// is left under the name. Another bundle's service of the name is left
// registered (and running) unless evenAnotherBundles.
bool UninstallService(Context& ctx, ServiceId service, bool evenAnotherBundles = false);
bool UninstallAllServices(Context& ctx);

}  // namespace tv
