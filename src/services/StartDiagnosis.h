// What the activity log tells beyond "failed": who holds the port of a server
// that did not start, the last lines of its error log, and whether the product
// answers after a start.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/Context.h"
#include "core/Service.h"
#include "core/Text.h"
#include "services/PortDiagnosis.h"

namespace tv {

// The error log of a server: Apache's logs\error.log, MySQL's newest *.err
// in its data folder (empty when there is none); pattern: what was looked for.
struct ServerErrorLog {
    std::string server;   // "Apache" or "MySQL"
    std::string path;     // the file, or empty when none was found
    std::string pattern;  // the file or the pattern looked for, for the message
};
ServerErrorLog FindServerErrorLog(const Context& ctx, ServiceId service);

// Writes the last lines (up to 10) of the server's error log, decoded and
// without passwords, or that the log is missing or empty.
void LogServerErrorLog(Context& ctx, ServiceId service);

// Why a start failed, as far as the panel could tell.
struct StartFailure {
    bool portTaken = false;  // another program keeps the server off its port
    PortHolder holder;       // then: who
};
// After a service failed to start: who holds its port when it is taken (by
// someone other than the service itself), then the tail of its error log.
StartFailure ExplainStartFailure(Context& ctx, ServiceId service);

// After a successful start: asks the product's address once and logs
// whether it answers (HTTP 200 or 401) or what came back.
void LogProductAnswer(Context& ctx);

}  // namespace tv
