#include "database/MySqlPassword.h"

#include <algorithm>

#include "core/CommandRunner.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "services/ServiceStatus.h"
#include "stack/Language.h"
#include "stack/ProductPassword.h"

namespace tv {

namespace {

// The password the bundle ships with.
const std::string kShippedPassword = "580917";

// The client's own note that a password on its command line can be seen by
// others (MySQL 5.6 and later print it first, before any error).
bool IsClientPasswordWarning(std::string_view line) {
    std::string lower = LowerAscii(line);
    if (lower.find("error") != std::string::npos) return false;
    return lower.rfind("warning:", 0) == 0 || lower.find("[warning]") != std::string::npos;
}

// The product's PHP string literal for a password (single quotes).
std::string PhpStringLiteral(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// extraOptions: further client options, already quoted, each followed by a blank.
std::string MySqlClientCommand(const Context& ctx, const std::string& password, const std::string& statement,
                               const std::string& extraOptions = "") {
    return ctx.MysqlConfig.ClientExe + " " + QuoteWindowsArgument("--user=root") + " " +
           QuoteWindowsArgument("--password=" + password) + " " +
           QuoteWindowsArgument("--port=" + std::to_string(ctx.MysqlConfig.Port)) + " " + extraOptions +
           QuoteWindowsArgument("-e") + " " + QuoteWindowsArgument(statement);
}

std::string SetPasswordStatement(const std::string& user, const std::string& password) {
    return "UPDATE mysql.user SET password=PASSWORD(" + SqlStringLiteral(password) + ") WHERE user=" +
           SqlStringLiteral(user) + ";";
}

// The two accounts whose password the panel keeps in step.
const char* const kAccounts[] = {"root", "tarvo"};

// The version and the host entries of both accounts, tab-separated, without
// column names, so that the lines can be read back.
const std::string kAccountQuery =
    "SELECT VERSION(); SELECT User, Host FROM mysql.user WHERE User IN ('root','tarvo');";

// Runs one client call with the old password and judges it as a statement
// (the first three runs of a change); the error line is freed of passwords.
bool RunStatement(Context& ctx, const std::string& commandLine, const std::vector<std::string>& secrets,
                  std::string& errorLine, std::vector<std::string>* lines = nullptr) {
    CommandOutput output = ExecuteCommand(ctx, commandLine, true, true, secrets);
    std::vector<std::string> text(output.lines.begin(), output.lines.end());
    std::string error;
    const bool refused = MySqlStatementRefused(text, output.exitCode, error);
    if (refused) errorLine = RemoveSecrets(platform::ConsoleOutputToUtf8(error), secrets);
    if (lines) *lines = std::move(text);
    return !refused;
}

// Sets the new password on servers where the account table cannot be updated
// (MariaDB 10.4+, MySQL 5.7.6+): every host entry of the given accounts, with
// the statement the server's version understands. False with errorLine set
// when the server refused the query or the statement.
bool ChangeWithAccountStatements(Context& ctx, const std::string& oldPassword, const std::string& newPassword,
                                 const std::vector<std::string>& users, const std::vector<std::string>& secrets,
                                 std::string& errorLine) {
    std::vector<std::string> lines;
    if (!RunStatement(ctx,
                      MySqlClientCommand(ctx, oldPassword, kAccountQuery,
                                         QuoteWindowsArgument("--batch") + " " +
                                             QuoteWindowsArgument("--skip-column-names") + " "),
                      secrets, errorLine, &lines))
        return false;
    ServerAccounts server = ParseServerAccounts(lines);
    std::vector<UserHost> entries;
    for (const UserHost& entry : server.entries)
        if (std::find(users.begin(), users.end(), entry.user) != users.end()) entries.push_back(entry);
    ctx.console.ConsoleLog("  Server version", server.version.empty() ? "unknown" : server.version);
    // No entry: nothing to change; the check run then tells the outcome.
    if (entries.empty()) return true;
    return RunStatement(ctx, MySqlClientCommand(ctx, oldPassword, AccountPasswordStatement(server.version, entries,
                                                                                           newPassword)),
                        secrets, errorLine);
}

}  // namespace

bool IsWeakMySqlPassword(const std::string& password) { return password.empty() || password == kShippedPassword; }

std::string SqlStringLiteral(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "''";
        else if (c == '\\') quoted += "\\\\";
        else if (c == '\0') quoted += "\\0";
        else quoted += c;
    }
    return quoted + "'";
}

bool MySqlClientFailed(std::span<const std::string_view> lines, std::string& errorLine) {
    for (std::string_view line : lines) {
        if (IsClientPasswordWarning(line)) continue;
        if (LowerAscii(line).find("error") == std::string::npos) return false;
        errorLine = line;
        return true;
    }
    return false;
}

bool MySqlStatementRefused(const std::vector<std::string>& lines, int exitCode, std::string& errorLine) {
    // Clients echo a failed statement between dashes before the error (the
    // MariaDB client does in batch mode), so the error need not come first.
    for (const std::string& line : lines) {
        std::string lower = LowerAscii(Trim(line));
        if (lower.rfind("error", 0) == 0 || lower.find("[error]") != std::string::npos) {
            errorLine = Trim(line);
            return true;
        }
    }
    if (exitCode == 0 || exitCode == platform::StillActive) return false;
    errorLine.clear();
    for (const std::string& line : lines) {
        std::string text = Trim(line);
        if (text.empty() || IsClientPasswordWarning(text) || text.find_first_not_of('-') == std::string::npos)
            continue;
        errorLine = text;
        break;
    }
    return true;
}

ServerVersion ParseServerVersion(const std::string& text) {
    ServerVersion version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    std::size_t i = 0;
    for (int* part : parts) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') break;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000) value = value * 10 + (text[i++] - '0');
        *part = value;
        version.known = true;
        if (i >= text.size() || text[i] != '.') break;
        ++i;
    }
    version.mariadb = LowerAscii(text).find("mariadb") != std::string::npos;
    return version;
}

bool UnderstandsAlterUser(const ServerVersion& v) {
    // A server whose version could not be read is most likely a current one.
    if (!v.known) return true;
    auto atLeast = [&v](int major, int minor, int patch) {
        if (v.major != major) return v.major > major;
        if (v.minor != minor) return v.minor > minor;
        return v.patch >= patch;
    };
    return v.mariadb ? atLeast(10, 2, 0) : atLeast(5, 7, 6);
}

ServerAccounts ParseServerAccounts(const std::vector<std::string>& lines) {
    ServerAccounts accounts;
    for (const std::string& line : lines) {
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            if (accounts.version.empty() && !line.empty() && line[0] >= '0' && line[0] <= '9') accounts.version = Trim(line);
            continue;
        }
        // The host is the last column; a line end of the client is not part of it.
        std::string host = line.substr(tab + 1);
        while (!host.empty() && (host.back() == '\r' || host.back() == '\n')) host.pop_back();
        accounts.entries.push_back({line.substr(0, tab), host});
    }
    return accounts;
}

std::string AccountPasswordStatement(const std::string& version, const std::vector<UserHost>& entries,
                                     const std::string& password) {
    std::string statement;
    if (UnderstandsAlterUser(ParseServerVersion(version))) {
        // One statement for all entries (atomic on MySQL 8).
        statement = "ALTER USER ";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i) statement += ", ";
            statement += SqlStringLiteral(entries[i].user) + "@" + SqlStringLiteral(entries[i].host) +
                         " IDENTIFIED BY " + SqlStringLiteral(password);
        }
        return statement + ";";
    }
    for (const UserHost& entry : entries) {
        if (!statement.empty()) statement += " ";
        statement += "SET PASSWORD FOR " + SqlStringLiteral(entry.user) + "@" + SqlStringLiteral(entry.host) +
                     " = PASSWORD(" + SqlStringLiteral(password) + ");";
    }
    return statement;
}

bool CheckMySqlPassword(Context& ctx) {
    std::string current = GetMySqlPassword(ctx);
    std::string proposal = RandomString(10);
    if (!IsWeakMySqlPassword(current)) return false;
    // The prompt presents the proposal, so the entry shows it in plain view.
    std::string entry = proposal;
    if (!ctx.prompts.InputQuery(
            Translate(ctx, "message/changeMySqlPassword", "更改数据库密码"),
            Translate(ctx, "message/changeMySqlPasswordTip",
                      "当前数据库密码太弱，继续使用旧的密码存在安全风险，建议立即修改密码为:"),
            entry, false))
        return false;
    return ChangeMySqlPassword(ctx, entry);
}

bool ConfirmMySqlPassword(Context& ctx) {
    std::string entry = GetMySqlPassword(ctx);
    if (!ctx.prompts.InputQuery(Translate(ctx, "message/changeMySqlPassword", "更改数据库密码"),
                                Translate(ctx, "message/confirmMySqlPasswordTip", "请输入新密码:"), entry, true))
        return false;
    return ChangeMySqlPassword(ctx, entry);
}

bool ChangeMySqlPassword(Context& ctx, const std::string& newPassword) {
    if (GetServiceStatus(ctx, ServiceId::Mysql) != ServiceState::Running) {
        ctx.console.ConsoleLog("> ChangeMySqlPassword fail, mysql is stop. ", NoValue);
        ctx.prompts.ShowMessage(Translate(ctx, "message/changeMySqlPasswordFailBeforeRunMysql",
                                          "更改数据库密码失败，MySql 服务器没有运行，请先启动服务再试。"));
        return false;
    }

    std::string oldPassword = GetMySqlPassword(ctx);
    ctx.console.ConsoleLog("> ChangeMySqlPassword", NoValue);
    if (newPassword == oldPassword) {
        ctx.console.ConsoleLog(
            "  Change mySql password faild, because new password is the same as old password.", NoValue);
        return false;
    }
    // An empty password is the weak one the start would propose to replace
    // again: it would only leave the database open.
    if (newPassword.empty()) {
        ctx.prompts.ShowMessage(Translate(ctx, "message/changeMySqlPasswordFail", "更改数据库密码失败。") +
                                Translate(ctx, "message/mySqlPasswordEmpty", "密码不能为空。"));
        return false;
    }
    // Only what GetMySqlPassword can read back; this also keeps every character
    // that could end a literal out of the SQL, the command line and the PHP file.
    if (!IsAllowedMySqlPassword(newPassword)) {
        ctx.prompts.ShowMessage(Translate(ctx, "message/changeMySqlPasswordFail", "更改数据库密码失败。") +
                                Translate(ctx, "message/mySqlPasswordCharacters",
                                          "密码只能包含字母、数字和下划线。"));
        return false;
    }

    const std::vector<std::string> secrets{oldPassword, newPassword};
    auto fail = [&ctx](const std::string& errorLine) {
        ctx.console.ConsoleLog("  Change MySql Password fail", NoValue);
        // The server's own words ("ERROR 1045 (28000): Access denied ..."),
        // in the log as well as in the box.
        const std::string text = Translate(ctx, "message/changeMySqlPasswordFail", "更改数据库密码失败。") + errorLine;
        ctx.log.LogMessage(text);
        ctx.prompts.ShowMessage(text);
        return false;
    };

    // The account-table update first: the older servers of the bundle take it.
    // Newer ones refuse it (a view, no password column, no PASSWORD()); their
    // accounts then get the statement that their version understands.
    std::vector<std::string> refusedUsers;
    std::string errorLine;
    for (const char* user : kAccounts) {
        if (RunStatement(ctx, MySqlClientCommand(ctx, oldPassword, SetPasswordStatement(user, newPassword)), secrets,
                         errorLine))
            continue;
        ctx.console.ConsoleLog(std::string("  The account table update was refused for ") + user, NoValue);
        refusedUsers.push_back(user);
    }
    bool rootChanged = false;
    if (!refusedUsers.empty()) {
        errorLine.clear();
        if (!ChangeWithAccountStatements(ctx, oldPassword, newPassword, refusedUsers, secrets, errorLine))
            return fail(errorLine);
        rootChanged = refusedUsers.front() == "root";
    }
    // The update takes effect with a reload; an account statement needs none,
    // and root's old password no longer opens the server after it.
    if (!rootChanged)
        ExecuteCommand(ctx, MySqlClientCommand(ctx, oldPassword, "flush privileges;"), true, true, secrets);
    CommandOutput check = ExecuteCommand(ctx, MySqlClientCommand(ctx, newPassword, "flush privileges;"), true, true,
                                         secrets);
    if (MySqlClientFailed(check.lines, errorLine))
        return fail(RemoveSecrets(platform::ConsoleOutputToUtf8(errorLine), secrets));

    std::vector<std::string> files{ctx.ProductSystemConfig.MyConfigFile};
    if (!ctx.ProductSystemConfig.ProVersion.empty() && !ctx.ProductSystemConfig.ProMyConfigFile.empty())
        files.push_back(ctx.ProductSystemConfig.ProMyConfigFile);
    bool updated = true;
    for (const std::string& file : files) {
        if (UpdateMySqlPassword(ctx, file, newPassword)) continue;
        // The server already holds the new password: without a word the product
        // would lose its database and the user would not know why.
        updated = false;
        ctx.prompts.ShowMessage(Translate(ctx, "message/updateMySqlConfigFail",
                                          "数据库密码已在服务器中更改，但未能写入配置文件：") +
                                file);
    }
    return updated;
}

bool UpdateMySqlPassword(Context& ctx, const std::string& configFile, const std::string& password) {
    ctx.console.ConsoleLog("> UpdateMySqlPassword", configFile);
    std::string bytes;
    std::string error;
    if (!platform::ReadFile(configFile, bytes, &error)) {
        ctx.console.ConsoleLog("   Can not open file. " + error, NoValue);
        return false;
    }
    std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty()) return false;

    bool replaced = false;
    for (std::string& line : lines) {
        if (line.find(kMySqlPasswordVariable) == std::string::npos) continue;
        line = std::string(kMySqlPasswordVariable) + "    = " + PhpStringLiteral(password) + ";";
        replaced = true;
        break;
    }

    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    try {
        // Atomic: a crash never leaves the product without its configuration.
        platform::AtomicWriteFile(configFile, content, platform::FileAccess::ServiceSecret);
    } catch (const platform::SystemError& failure) {
        // What failed, with the system's reason.
        ctx.console.ConsoleLog(std::string("   Can not write file. ") + failure.what(), NoValue);
        return false;
    }
    return replaced;
}

}  // namespace tv
