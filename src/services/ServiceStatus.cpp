#include "services/ServiceStatus.h"

#include "core/NotBuiltYet.h"

namespace tv {

std::string GetServiceStatus(Context&, const std::string&) { NotBuiltYet("GetServiceStatus"); }
bool CheckServicePath(Context&, const std::string&) { NotBuiltYet("CheckServicePath"); }

}  // namespace tv
