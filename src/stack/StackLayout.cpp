#include "stack/StackLayout.h"

#include "core/NotBuiltYet.h"

namespace tv {

void ResolveStackLayout(Context&) { NotBuiltYet("ResolveStackLayout"); }
std::string GetComponentVersion(Context&, const std::string&, bool) { NotBuiltYet("GetComponentVersion"); }

}  // namespace tv
