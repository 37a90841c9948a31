// The program's life without the window: the startup sequence up to the menu
// rules, InitSystemConfig, and the shutdown's save.
#pragma once

#include "core/Context.h"

namespace tv {

enum class StartupOutcome { Continue, Terminate };

// Steps from LoadConfig to InitSystemConfig; Terminate when the location or
// the Visual C++ runtime ends the program. Errors propagate.
StartupOutcome RunStartupSequence(Context& ctx);
void InitSystemConfig(Context& ctx);

}  // namespace tv
