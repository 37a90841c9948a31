// The database password as the product's configuration file holds it: the
// line that assigns it and the reader. Below the services and the database
// commands, which both need the password (one to keep it out of the log, the
// other to change it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Context.h"

namespace tv {

// The variable of the assignment in the product's my.php.
inline constexpr std::string_view kMySqlPasswordVariable = "$config->db->password";

// The password in the product's database configuration file, or empty.
std::string GetMySqlPassword(Context& ctx);

// The value of a "$config->db->password = '...';" assignment in the line, or
// nothing when the line has none. Linear in the line's length.
std::optional<std::string> MatchMySqlPasswordLine(std::string_view line);
// The first line's match, or empty.
std::string FindMySqlPassword(const std::vector<std::string>& lines);
// ASCII letters, digits and the underscore only (what the reader can read back).
bool IsAllowedMySqlPassword(const std::string& password);

}  // namespace tv
