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
bool ApplyServerConfig(Context& ctx);
// True when at least one port line was rewritten.
bool UpdateConfigPort(Context& ctx, ServiceId service, const std::string& configPath);

// The rule UpdateConfigPort applies to one line: the line with the port of its
// first match of (.*port|Listen)('?\]?\s+=?\s*'?)(\d{1,6})('?;?) replaced by
// port (text after the match kept), or nothing when the line does not match.
// Linear in the line's length.
std::optional<std::string> RewritePortLine(std::string_view line, const std::string& port);

}  // namespace tv
