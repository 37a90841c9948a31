#include "services/Ports.h"

#include "core/NotBuiltYet.h"

namespace tv {

bool CheckPort(Context&, int) { NotBuiltYet("CheckPort"); }
int ResolveServicePort(Context&, const std::string&, bool) { NotBuiltYet("ResolveServicePort"); }
void SetConfigPort(Context&, const std::string&) { NotBuiltYet("SetConfigPort"); }

}  // namespace tv
