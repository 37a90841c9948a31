// The database password: weak-password check, change in the server and in the
// product's configuration.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Context.h"
#include "database/MySqlPasswordJournal.h"
#include "stack/ProductPassword.h"

namespace tv {

// After a start: offers a random replacement for a weak password.
bool CheckMySqlPassword(Context& ctx);
// The "数据库密码" menu command: asks for a new password (masked entry).
bool ConfirmMySqlPassword(Context& ctx);
// Sets the password in the server and then in the configuration files.
bool ChangeMySqlPassword(Context& ctx, const std::string& newPassword);
// Rewrites the first password line of one configuration file.
bool UpdateMySqlPassword(Context& ctx, const std::string& configFile, const std::string& password);

// A change is journaled (MySqlPasswordJournal.h): while the record of an
// earlier change waits, Check makes no proposal and Confirm and Change start
// no change (they say why).

// How long the panel's own proposals are (RandomString(10)); a typed password
// shorter than this is confirmed as weak before it is taken.
inline constexpr std::size_t kMySqlProposalLength = 11;

// What the password dialog makes of a typed password before anything runs:
// taken, refused with the reason (the dialog stays open with the text), or
// to be confirmed with the question (a weak one).
InputVerdict JudgeNewMySqlPassword(Context& ctx, const std::string& typed, const std::string& current);

// The pure rules behind them (also used by the fuzzer and the benchmark).

// Empty or the bundle's shipped default.
bool IsWeakMySqlPassword(const std::string& password);
// The text as an SQL string literal, quotes included.
std::string SqlStringLiteral(const std::string& text);
// Judges the client's output of the check run: the first line that is not the
// client's own warning about a password on the command line decides; it fails
// when it mentions "error" in any letter case. On failure errorLine receives it.
bool MySqlClientFailed(std::span<const std::string_view> lines, std::string& errorLine);
// Judges the client's output of a statement run: refused when a line starts
// with "ERROR" (or carries "[ERROR]") wherever it stands, or when the client
// ended with a non-zero exit code. errorLine receives the line that tells why.
bool MySqlStatementRefused(const std::vector<std::string>& lines, int exitCode, std::string& errorLine);

// A server's version as SELECT VERSION() gives it ("10.11.6-MariaDB-0+deb12u1",
// "8.0.36", "5.5.62-log").
struct ServerVersion {
    bool known = false;
    bool mariadb = false;
    int major = 0, minor = 0, patch = 0;
};
ServerVersion ParseServerVersion(const std::string& text);
// ALTER USER ... IDENTIFIED BY: MySQL 5.7.6 and later, MariaDB 10.2 and later.
bool UnderstandsAlterUser(const ServerVersion& version);

struct UserHost {
    std::string user, host;
};
// The client's batch output of the version and account query.
struct ServerAccounts {
    std::string version;
    std::vector<UserHost> entries;
};
ServerAccounts ParseServerAccounts(const std::vector<std::string>& lines);
// The statement that sets the password of every entry on a server of that
// version: one ALTER USER, or a SET PASSWORD per entry on older servers.
std::string AccountPasswordStatement(const std::string& version, const std::vector<UserHost>& entries,
                                     const std::string& password);

}  // namespace tv
