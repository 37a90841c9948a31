// What the panel leaves for the user and for whoever helps them: the activity
// log kept in runner/logs (a daily file), and the crash reports of
// runner/crash with the next start's notice.
#pragma once

#include <cstdint>
#include <string>

#include "core/Context.h"

namespace tv {

// How long and how much is kept of runner/logs.
constexpr int kKeptLogDays = 30;
constexpr std::uint64_t kKeptLogBytes = 20ull * 1024 * 1024;
// How many crash reports are kept.
constexpr int kKeptCrashReports = 5;

std::string KeptLogFolder(const Context& ctx);
std::string CrashFolder(const Context& ctx);
// "tvpanel 1.2.3 (64-bit, Windows)": the program as a report names it.
std::string ProgramLine();

// At startup, once the settings are loaded: removes the kept files that are
// too old or too many, and keeps the activity log (the text so far, then
// every line) in today's file. A folder that cannot be made is said in the
// log; nothing stops the panel.
void OpenKeptLog(Context& ctx);
// At startup: says in the log when the panel stopped unexpectedly last time
// (when, and where its report is); only the newest reports are kept.
void ReportEarlierCrash(Context& ctx);
// The program's own part (never the tests'): from now on a crash leaves a
// report in runner/crash (once the startup found the bundle folder).
void InstallCrashReports(const Context& ctx);

}  // namespace tv
