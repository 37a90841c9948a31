#include "serverconfig/Auth.h"

#include "core/NotBuiltYet.h"

namespace tv {

void ApplyApacheAuth(Context&) { NotBuiltYet("ApplyApacheAuth"); }
AuthRow ComputeAuthRow(const Context&) { NotBuiltYet("ComputeAuthRow"); }
void UpdateApacheAuthInfo(Context&) { NotBuiltYet("UpdateApacheAuthInfo"); }
std::string RandomString(int) { NotBuiltYet("RandomString"); }
void apacheAuthToggleChange(Context&, bool) { NotBuiltYet("apacheAuthToggleChange"); }

}  // namespace tv
