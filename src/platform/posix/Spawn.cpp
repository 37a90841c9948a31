// POSIX process creation for the command runner.
#include "platform/Platform.h"

namespace tv::platform {

SpawnResult Spawn(const SpawnRequest& request) {
    // Placeholder until the runner lands.
    throw SystemError("Cannot run \"" + request.commandLine + "\": not available yet", 38);
}

}  // namespace tv::platform
