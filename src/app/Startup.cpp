#include "app/Startup.h"

#include "core/NotBuiltYet.h"

namespace tv {

StartupOutcome RunStartupSequence(Context&) { NotBuiltYet("RunStartupSequence"); }
void InitSystemConfig(Context&) { NotBuiltYet("InitSystemConfig"); }

}  // namespace tv
