// Registering the services, and the Visual C++ runtime check.
#pragma once

#include <string>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// The system error of a program that cannot start because its side-by-side
// configuration (the Visual C++ runtime) is missing or broken.
constexpr int kSideBySideStartError = 14001;
// The exit code of a program that the loader could not start because a DLL it
// needs (the Visual C++ runtime) is missing (STATUS_DLL_NOT_FOUND).
constexpr int kDllNotFoundExit = static_cast<int>(0xC0000135u);

// Registers "apachetv" or "mysqltv" with the server's own installer; true only
// when this call registered the service. The outcome is logged on one line.
bool InstallService(Context& ctx, ServiceId service);
// True when the runner folder's detector script prints "INSTALLED".
bool IsVcRuntimeInstalled(Context& ctx);
// Runs the runner folder's runtime installer with its window shown.
void InstallVcRuntime(Context& ctx);

}  // namespace tv
