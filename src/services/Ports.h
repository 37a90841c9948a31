// Port check on loopback and the automatic port change.
#pragma once

#include <string>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// True when a server could have the port (see InspectPort).
bool CheckPort(Context& ctx, int port);
// The probe behind CheckPort with its reason: taken when a bind of the port
// fails or a loopback connection can be made. A probe that cannot make a
// socket counts the port as free. Traced on the console.
platform::PortCheck InspectPort(Context& ctx, int port);
// The port to start the service on. A taken port is named with its reason on
// the start line, and moved when the automatic port change is on.
int ResolveServicePort(Context& ctx, ServiceId service, bool again);
void SetConfigPort(Context& ctx, ServiceId service);

}  // namespace tv
