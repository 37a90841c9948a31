// What the activity log tells beyond "failed": who holds a port, the last
// lines of a server's error log, and whether the product answers after a start.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// "端口 80 被 System（PID 4）占用。", or with the PID alone when the program
// cannot be read, or without either when the listener cannot be found.
std::string PortOwnerText(Context& ctx, int port);
// The same for a listener looked up already.
std::string PortOwnerText(const Context& ctx, int port, const platform::PortListener& listener);
// Writes PortOwnerText as a line of its own.
void LogPortOwner(Context& ctx, int port);

// The error log of a server: Apache's logs\error.log, MySQL's newest *.err
// in its data folder (empty when there is none); pattern: what was looked for.
struct ServerErrorLog {
    std::string server;   // "Apache" or "MySQL"
    std::string path;     // the file, or empty when none was found
    std::string pattern;  // the file or the pattern looked for, for the message
};
ServerErrorLog FindServerErrorLog(const Context& ctx, ServiceId service);

// The last count non-blank lines of a log text, without line ends or control
// characters, each cut to a readable length.
std::vector<std::string> LastLogLines(const std::string& text, std::size_t count);

// Writes what the server's logs got since the panel started it
// (LogServerLogsSinceMark), or without such a start the last lines (up to 10)
// of its error log, decoded and without passwords, or that the log is missing
// or empty.
void LogServerErrorLog(Context& ctx, ServiceId service);

// After a service failed to start: who holds its port when automatic port
// change is off, then the tail of its error log.
void ExplainStartFailure(Context& ctx, ServiceId service);

// After a successful start: asks the product's address once and logs
// whether it answers (HTTP 200 or 401) or what came back.
void LogProductAnswer(Context& ctx);

}  // namespace tv
