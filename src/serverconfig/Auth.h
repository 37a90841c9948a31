// HTTP Basic authentication of the served folders.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

// Rewrites the password file and the access files (the window shows the
// settings' row itself).
void ApplyApacheAuth(Context& ctx);

// Handler logic of the check box.
void apacheAuthToggleChange(Context& ctx, bool checked);

}  // namespace tv
