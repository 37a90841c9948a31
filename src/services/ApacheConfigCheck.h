// Apache's own check of the configuration ("httpd.exe -t") before a start:
// a syntax error is named with its file and line instead of a service that
// does not start.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Context.h"

namespace tv {

struct ApacheConfigTest {
    bool ran = false;  // httpd.exe could be run (when not, nothing was judged)
    bool ok = false;   // it said "Syntax OK"
    // Where httpd found a syntax error, as it names them; line 0: none named.
    std::string file;
    int line = 0;
    std::vector<std::string> output;  // its lines, for the log
};

// Judges the output of "httpd.exe -t": ok only with the line "Syntax OK";
// "AH00526: Syntax error on line N of PATH:" names the place. Pure.
ApacheConfigTest JudgeApacheConfigTest(std::span<const std::string_view> lines);

// The check with the arguments the service runs under: the generated
// httpd.conf and the server root beside the bundle's bin folder.
std::string ApacheConfigTestCommandLine(const Context& ctx);

// Runs the check (console trace; no log line).
ApacheConfigTest TestApacheConfig(Context& ctx);

// After a check that did not pass: the place of the error, httpd's words
// (up to 10 lines), and when the error is in the generated httpd.conf, the
// template to correct.
void LogApacheConfigFailure(Context& ctx, const ApacheConfigTest& test);

}  // namespace tv
