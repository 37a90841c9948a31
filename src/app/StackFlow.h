// Start and stop of the whole stack. What the window shows around them (the
// stack buttons' states, the hourglass) is the window model's (app/model).
#pragma once

#include "core/Context.h"

namespace tv {

// Starts Apache, then MySQL. A failure that leaves one server of this bundle
// running says so (the window shows the stack partly running).
bool StartAllServices(Context& ctx);
bool StopAllServices(Context& ctx);
// Services > Uninstall Services: removes both services of this bundle; when
// one of its servers runs, the user is asked first (the removal stops it).
// False when the user said no (nothing is done) or a removal failed.
bool UninstallStack(Context& ctx);

}  // namespace tv
