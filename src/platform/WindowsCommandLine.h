// The Microsoft C runtime's command-line rules, as pure functions: the POSIX
// runner splits with them, and arguments that carry user text are quoted with
// them so that they reach the tool unchanged and cannot add arguments.
#pragma once

#include <string>
#include <vector>

namespace tv {

// Quotes one argument so that SplitWindowsCommandLine gives it back exactly.
std::string QuoteWindowsArgument(const std::string& argument);

// Splits a command line into argv (backslashes before quotes, doubled quotes,
// quoted spaces; the first word by the program-name rules).
std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine);

}  // namespace tv
