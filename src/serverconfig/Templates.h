// Server configuration from templates, and the port lines of the product's
// database configuration.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

// Expands one template into one file; raises an error naming the file when
// the template cannot be read or the output cannot be written.
bool FixConfigFile(Context& ctx, const std::string& templatePath, const std::string& outputPath);
bool ApplyServerConfig(Context& ctx);
// True when at least one port line was rewritten.
bool UpdateConfigPort(Context& ctx, const std::string& serviceName, const std::string& configPath);

}  // namespace tv
