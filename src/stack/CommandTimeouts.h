// What the activity log says about a bundle or system tool that did not end
// within its time limit (the runner ended it): the program and the bound.
#pragma once

#include "core/CommandRunner.h"
#include "core/Context.h"

namespace tv {

// "<program> did not end within N s and was stopped." in the active language.
void LogCommandTimeout(Context& ctx, const CommandTimeout& timeout);
// That line's text.
std::string CommandTimeoutText(const Context& ctx, const CommandTimeout& timeout);

}  // namespace tv
