#include "app/Settings.h"

#include "core/NotBuiltYet.h"

namespace tv {

bool LoadConfig(Context&) { NotBuiltYet("LoadConfig"); }
bool SaveConfig(Context&, bool) { NotBuiltYet("SaveConfig"); }
void CloseConfig(Context&) { NotBuiltYet("CloseConfig"); }
std::string GetAppVersion(const std::string&) { NotBuiltYet("GetAppVersion"); }
std::string GetOsArchitecture() { return "x86"; }
bool CheckAppLocation(const std::string&) { NotBuiltYet("CheckAppLocation"); }

}  // namespace tv
