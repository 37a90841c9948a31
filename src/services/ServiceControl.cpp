#include "services/ServiceControl.h"

#include "core/NotBuiltYet.h"

namespace tv {

bool RestartService(Context&, const std::string&, bool) { NotBuiltYet("RestartService"); }
bool StopService(Context&, const std::string&) { NotBuiltYet("StopService"); }
bool UninstallService(Context&, const std::string&) { NotBuiltYet("UninstallService"); }
bool UninstallAllServices(Context&) { NotBuiltYet("UninstallAllServices"); }
void UninstallServicesCommand(Context&) { NotBuiltYet("UninstallServicesCommand"); }

}  // namespace tv
