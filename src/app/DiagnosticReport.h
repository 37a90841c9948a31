// The diagnostic report: everything a helper asks for when Start fails or the
// panel misbehaves, in one text, and never a secret.
#pragma once

#include <string>
#include <vector>

#include "core/Context.h"

namespace tv {

// How much of the logs the report takes.
constexpr std::size_t kReportLogLines = 200;
constexpr std::size_t kReportServerLogLines = 50;

// Collects the report (it runs the servers' version queries, asks the
// service manager and probes the ports: on the worker). Field names are
// English, for the helper; what the panel said stays in the active language.
std::string MakeDiagnosticReport(Context& ctx);

// Every secret of the text replaced by a mark: the passwords the panel knows
// (the activity log's secret list, the product's database password), the
// login hashes of the password file, and the value of any "password=" (as a
// server's command line carries it).
std::string MaskReportSecrets(Context& ctx, const std::string& text);

// Makes the report, saves it as runner/logs/report-<yyyymmdd-hhmmss>.txt and
// says in the log where (or why it could not be saved); returns it for the
// clipboard.
std::string SaveDiagnosticReport(Context& ctx);

}  // namespace tv
