// Every outside program is started through ExecuteCommand: output captured,
// the call traced on the debug console (passwords removed).
#pragma once

#include <string>
#include <vector>

#include "core/Context.h"

namespace tv {

struct CommandOutput {
    std::vector<std::string> lines;  // standard output's lines, then standard error's
    int exitCode = 0;                // platform::StillActive when not waited for and still running
};

// Runs commandLine in Location. secrets: texts removed from the console trace.
// Raises platform::SystemError when the program cannot be started.
CommandOutput ExecuteCommand(Context& ctx, const std::string& commandLine, bool wait, bool hidden,
                             const std::vector<std::string>& secrets = {});

// ExecuteCommand of "cmd.exe /c \"" + text + "\"", not waiting, hidden.
CommandOutput RunShellCommand(Context& ctx, const std::string& text);

}  // namespace tv
