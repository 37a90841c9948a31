// What a server wrote since it was started: the new lines of its error log
// (Apache's logs\error.log, MySQL's newest *.err) and, where the service
// manager keeps one, of the service's own output (the demo's stand-in: where
// Apache says it cannot bind its port, before its error log is open). The
// panel remembers where each file ended when it started the server, or first
// saw it run, so that an old failure is never shown as this one's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// Remembers where the server's logs end now (LogMarksOf): what follows is the
// next run's.
void MarkServerLogs(Context& ctx, ServiceId service);

// Writes the lines the server's logs got since the mark (the last ten of
// each), decoded and without passwords, or that the error log got none or is
// missing. False, writing nothing, when no mark was made.
bool LogServerLogsSinceMark(Context& ctx, ServiceId service);

// The last lines (up to ten) that the log file got after its byte `start`,
// decoded; a log that grew by megabytes is not read whole. False when the
// file cannot be read.
bool ServerLogLinesAfter(const std::string& path, std::uint64_t start, std::vector<std::string>& lines);

// The passwords that a server's log lines lose before they reach the
// activity log: servers may quote what they were given.
std::vector<std::string> ServerLogSecrets(Context& ctx);

// The service of this bundle stopped while no command of the panel ran: a
// line with the time, then what its logs got since it started.
void LogStoppedOutsideThePanel(Context& ctx, ServiceId service);

}  // namespace tv
