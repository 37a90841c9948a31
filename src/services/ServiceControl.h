// Restart, stop and removal of the two services.
#pragma once

#include <string>

#include "core/Context.h"
#include "core/Service.h"
#include "services/ServiceOwner.h"

namespace tv {

// The question Start asks before it re-registers a service that is not this
// bundle's, with the button that Enter presses: No where a Yes would stop
// another bundle's running server, or one whose owner is not known.
struct ReRegistrationQuestion {
    std::string text;
    DefaultAnswer preset = DefaultAnswer::Yes;
};
ReRegistrationQuestion ReRegistrationQuestionOf(const Context& ctx, ServiceId service,
                                                const ServiceRegistration& registration, ServiceState status);

// Brings the service up from this bundle. A service of the name that is not
// this bundle's (another bundle's, stale, or of an unknown owner) is neither
// stopped nor replaced without the user's yes; a no ends with false and
// *declined set (when given).
bool RestartService(Context& ctx, ServiceId service, bool again, bool* declined = nullptr);
// Stops this bundle's service. Another bundle's running one, or one whose
// owner is not known, is left running (and counts as stopped here) unless
// evenAnotherBundles.
bool StopService(Context& ctx, ServiceId service, bool evenAnotherBundles = false);
// Stops and removes this bundle's service, or a stale registration: true
// when none of this bundle's is left under the name. Another bundle's service
// of the name is left registered (and running) unless evenAnotherBundles; so
// is one whose owner is not known (said in the log; a second try would not
// tell more).
bool UninstallService(Context& ctx, ServiceId service, bool evenAnotherBundles = false);
bool UninstallAllServices(Context& ctx);

}  // namespace tv
