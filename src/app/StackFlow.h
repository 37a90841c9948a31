// Start and stop of the whole stack. What the window shows around them (the
// stack buttons' states, the hourglass) is the window model's (app/model).
#pragma once

#include "core/Context.h"

namespace tv {

bool StartAllServices(Context& ctx);
bool StopAllServices(Context& ctx);

}  // namespace tv
