// Port check on loopback and the automatic port change.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

// True when the port is free (no connection to 127.0.0.1 could be made).
bool CheckPort(Context& ctx, int port);
int ResolveServicePort(Context& ctx, const std::string& serviceName, bool again);
void SetConfigPort(Context& ctx, const std::string& serviceName);

}  // namespace tv
