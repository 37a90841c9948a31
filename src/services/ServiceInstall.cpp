#include "services/ServiceInstall.h"

#include "core/NotBuiltYet.h"

namespace tv {

bool InstallService(Context&, const std::string&) { NotBuiltYet("InstallService"); }
bool IsVcRuntimeInstalled(Context&) { NotBuiltYet("IsVcRuntimeInstalled"); }
void InstallVcRuntime(Context&) { NotBuiltYet("InstallVcRuntime"); }

}  // namespace tv
