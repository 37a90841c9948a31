/*
 * Both functions pass their own name to NotBuiltYet and leave their argument unread.
 */
#include "core/WindowsCommandLine.h"

#include "core/NotBuiltYet.h"

namespace tv {

std::string QuoteWindowsArgument(const std::string&) { NotBuiltYet("QuoteWindowsArgument"); }
std::vector<std::string> SplitWindowsCommandLine(const std::string&) { NotBuiltYet("SplitWindowsCommandLine"); }

}  // namespace tv
