// Server configuration from templates, and the port lines of the product's
// database configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// Expands one template into one file; raises an error naming the file when
// the template cannot be read or the output cannot be written.
bool FixConfigFile(Context& ctx, const std::string& templatePath, const std::string& outputPath);
// Writes the three server files and the port of the product's database
// configuration (and the professional edition's). False when a file could
// not be written: each such file is named in the log with the system's
// reason, followed by the cure; the others are still written. A template that
// cannot be read raises an error naming it.
bool ApplyServerConfig(Context& ctx);
// True when at least one port line was rewritten. failure (when given)
// receives the user's text for a file that exists but could not be read or
// written (empty otherwise; a missing file is left alone and is no failure).
bool UpdateConfigPort(Context& ctx, ServiceId service, const std::string& configPath, std::string* failure = nullptr);

// The rule UpdateConfigPort applies to one line: the line with the port of its
// first match of (.*port|Listen)('?\]?\s+=?\s*'?)(\d{1,6})('?;?) replaced by
// port (text after the match kept), or nothing when the line does not match.
// Linear in the line's length.
std::optional<std::string> RewritePortLine(std::string_view line, const std::string& port);

}  // namespace tv
