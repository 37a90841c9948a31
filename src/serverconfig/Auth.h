// HTTP Basic authentication of the served folders.
#pragma once

#include <string>

#include "core/Context.h"
#include "core/View.h"

namespace tv {

// Rewrites the password file and the access files, then refreshes the row.
// False when the login is on but htpasswd failed (it ended with an error, or
// left the password file empty): the web folders then refuse every login, so
// the user is told, in the activity log and in a message.
bool ApplyApacheAuth(Context& ctx);
// The bottom row for the current settings.
AuthRow ComputeAuthRow(const Context& ctx);
// Shows ComputeAuthRow in the main window, when one is attached.
void UpdateApacheAuthInfo(Context& ctx);

// Handler logic of the check box.
void apacheAuthToggleChange(Context& ctx, bool checked);

}  // namespace tv
