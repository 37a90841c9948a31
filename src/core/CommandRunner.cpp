#include "core/CommandRunner.h"

#include "core/NotBuiltYet.h"

namespace tv {

CommandOutput ExecuteCommand(Context&, const std::string&, bool, bool, const std::vector<std::string>&) {
    NotBuiltYet("ExecuteCommand");
}
CommandOutput RunShellCommand(Context&, const std::string&) { NotBuiltYet("RunShellCommand"); }

}  // namespace tv
