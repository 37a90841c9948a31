// Port check on loopback and the automatic port change.
#pragma once

#include <string>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// True when the port is free (no connection to 127.0.0.1 could be made).
bool CheckPort(Context& ctx, int port);
int ResolveServicePort(Context& ctx, ServiceId service, bool again);
void SetConfigPort(Context& ctx, ServiceId service);
// After a start that failed with the automatic port change off: when another
// program holds the service's port, says so on a line of its own, with the
// setting that would have moved it. True when the port was found taken.
bool ReportTakenPort(Context& ctx, ServiceId service, int port);

}  // namespace tv
