// Errors as the user reads them: an error that tells what failed (a file that
// cannot be read or written, an address or folder that cannot be opened, a
// settings file that cannot be used) is said in the active language, with
// the system's own reason in it; any other keeps its own text.
#pragma once

#include <exception>
#include <string>

#include "core/Context.h"

namespace tv {

std::string UserErrorText(const Context& ctx, const std::exception& error);

// Opens an address in the default browser, or a folder in the file manager,
// through the desktop's shell. When that fails the activity log says so, and
// the error goes on to the error box.
void OpenInShell(Context& ctx, const std::string& target, bool folder);

}  // namespace tv
