// HTTP Basic authentication of the served folders.
#pragma once

#include <string>

#include "core/Context.h"
#include "core/View.h"

namespace tv {

// Rewrites the password file and the access files, then refreshes the row.
void ApplyApacheAuth(Context& ctx);
// The bottom row for the current settings.
AuthRow ComputeAuthRow(const Context& ctx);
// Shows ComputeAuthRow in the main window, when one is attached.
void UpdateApacheAuthInfo(Context& ctx);

// Handler logic of the check box.
void apacheAuthToggleChange(Context& ctx, bool checked);

}  // namespace tv
