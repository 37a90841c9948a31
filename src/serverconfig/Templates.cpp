#include "serverconfig/Templates.h"

#include "core/NotBuiltYet.h"

namespace tv {

bool FixConfigFile(Context&, const std::string&, const std::string&) { NotBuiltYet("FixConfigFile"); }
bool ApplyServerConfig(Context&) { NotBuiltYet("ApplyServerConfig"); }
bool UpdateConfigPort(Context&, const std::string&, const std::string&) { NotBuiltYet("UpdateConfigPort"); }

}  // namespace tv
