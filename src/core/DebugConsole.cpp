#include "core/DebugConsole.h"

namespace tv {

void DebugConsole::ConsoleWrite(const std::string& label, const std::string& value, bool lineBreak) {
    if (debugMode_ <= 0) return;
    std::lock_guard lock(mutex_);
    if (!open_) {
        sink_.Open();
        open_ = true;
        sink_.Write("=== Debug Console [Mode: " + std::to_string(debugMode_) + "] ===\r\n");
    } else if (!sink_.Shown()) {
        // Closed by the user: it stays closed for this run, a new window on
        // the next line would only come back in the user's way.
        return;
    }
    std::string line = (value == NoValue) ? label : label + ": " + value;
    if (lineBreak) line = "\r\n" + line;
    sink_.Write(line);
}

}  // namespace tv
