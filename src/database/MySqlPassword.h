// The database password: weak-password check, change in the server and in the
// product's configuration.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Context.h"

namespace tv {

// The password in the product's database configuration file, or empty.
std::string GetMySqlPassword(Context& ctx);
// After a start: offers a random replacement for a weak password.
bool CheckMySqlPassword(Context& ctx);
// The "数据库密码" menu command: asks for a new password (masked entry).
bool ConfirmMySqlPassword(Context& ctx);
// Sets the password in the server and then in the configuration files.
bool ChangeMySqlPassword(Context& ctx, const std::string& newPassword);
// Rewrites the first password line of one configuration file.
bool UpdateMySqlPassword(Context& ctx, const std::string& configFile, const std::string& password);

// The pure rules behind them (also used by the fuzzer and the benchmark).

// The value of a "$config->db->password = '...';" assignment in the line, or
// nothing when the line has none. Linear in the line's length.
std::optional<std::string> MatchMySqlPasswordLine(std::string_view line);
// The first line's match, or empty.
std::string FindMySqlPassword(const std::vector<std::string>& lines);
// Empty or the bundle's shipped default.
bool IsWeakMySqlPassword(const std::string& password);
// ASCII letters, digits and the underscore only (what the reader can read back).
bool IsAllowedMySqlPassword(const std::string& password);
// The text as an SQL string literal, quotes included.
std::string SqlStringLiteral(const std::string& text);
// Judges the client's output of the check run: the first line that is not the
// client's own warning about a password on the command line decides; it fails
// when it mentions "error" in any letter case. On failure errorLine receives it.
bool MySqlClientFailed(std::span<const std::string_view> lines, std::string& errorLine);

}  // namespace tv
