// Registering the services, and the Visual C++ runtime check.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

bool InstallService(Context& ctx, const std::string& serviceName);
bool IsVcRuntimeInstalled(Context& ctx);
void InstallVcRuntime(Context& ctx);

}  // namespace tv
