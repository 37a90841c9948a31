#include "database/MySqlPassword.h"

#include <algorithm>

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "core/Text.h"
#include "database/MySqlPasswordJournal.h"
#include "database/MySqlPasswordSteps.h"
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

// The client's connection attempt, and each of its runs as a whole: a
// statement on the panel's two accounts takes a moment once connected.
constexpr int kConnectTimeoutSeconds = 10;
constexpr std::chrono::seconds kClientLimit{30};

// A run as root; extraOptions: further client options, already quoted, each
// followed by a blank.
std::string MySqlClientCommand(const Context& ctx, const std::string& password, const std::string& statement,
                               const std::string& extraOptions = "", const std::string& user = "root") {
    // A server that does not answer the connection is given up at once, not
    // at the client's own default (which waits far longer).
    return ctx.MysqlConfig.ClientExe + " " + QuoteWindowsArgument("--user=" + user) + " " +
           QuoteWindowsArgument("--password=" + password) + " " +
           QuoteWindowsArgument("--port=" + std::to_string(ctx.MysqlConfig.Port)) + " " +
           QuoteWindowsArgument("--connect-timeout=" + std::to_string(kConnectTimeoutSeconds)) + " " + extraOptions +
           QuoteWindowsArgument("-e") + " " + QuoteWindowsArgument(statement);
}

std::string SetPasswordStatement(const std::string& user, const std::string& password) {
    return "UPDATE mysql.user SET password=PASSWORD(" + SqlStringLiteral(password) + ") WHERE user=" +
           SqlStringLiteral(user) + ";";
}

// The version and the host entries of both accounts, tab-separated, without
// column names, so that the lines can be read back.
const std::string kAccountQuery =
    "SELECT VERSION(); SELECT User, Host FROM mysql.user WHERE User IN ('root','tarvo');";

// Runs one client call with the old password and judges it as a statement
// (the first three runs of a change); the error line is freed of passwords.
bool RunStatement(Context& ctx, const std::string& commandLine, const std::vector<std::string>& secrets,
                  std::string& errorLine, std::vector<std::string>* lines = nullptr) {
    CommandOutput output = ExecuteCommand(ctx, commandLine, true, true, kClientLimit, secrets);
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

// ---------------------------------------------------------------- the change's steps

std::string PasswordText(const Context& ctx, const char* key, const char* defaultText) {
    return Translate(ctx, key, defaultText);
}

namespace {

std::string T(const Context& ctx, const char* key, const char* defaultText) { return Translate(ctx, key, defaultText); }

}  // namespace

Opens AccountOpensWith(Context& ctx, const std::string& user, const std::string& password,
                       const std::vector<std::string>& secrets, std::string& errorLine) {
    if (RunStatement(ctx, MySqlClientCommand(ctx, password, "SELECT 1;", "", user), secrets, errorLine))
        return Opens::Yes;
    // SQL state 28000: access denied (1045, and 1698 for a socket login).
    return errorLine.find("(28000)") != std::string::npos || errorLine.find(" 1045 ") != std::string::npos
               ? Opens::No
               : Opens::Unknown;
}

// The account-table update first (the older servers of the bundle take it);
// newer ones refuse it (a view, no password column, no PASSWORD()), and their
// accounts then get the statement their version understands. The run as root
// with target decides for root, and then each other account is asked itself:
// on the account-table route each account is a run of its own, so one may
// have taken the password and another not.
bool SetServerPassword(Context& ctx, const std::string& login, const std::string& target, const std::string& other,
                       const std::vector<std::string>& secrets, std::string& errorLine) {
    std::vector<std::string> refusedUsers;
    for (const char* user : kPasswordAccounts) {
        if (RunStatement(ctx, MySqlClientCommand(ctx, login, SetPasswordStatement(user, target)), secrets, errorLine))
            continue;
        ctx.console.ConsoleLog(std::string("  The account table update was refused for ") + user, NoValue);
        refusedUsers.push_back(user);
    }
    bool rootChanged = false;
    if (!refusedUsers.empty()) {
        errorLine.clear();
        if (!ChangeWithAccountStatements(ctx, login, target, refusedUsers, secrets, errorLine)) return false;
        rootChanged = refusedUsers.front() == "root";
    }
    // The update takes effect with a reload; an account statement needs none,
    // and root's login password no longer opens the server after it.
    if (!rootChanged)
        ExecuteCommand(ctx, MySqlClientCommand(ctx, login, "flush privileges;"), true, true, kClientLimit, secrets);
    CommandOutput check = ExecuteCommand(ctx, MySqlClientCommand(ctx, target, "flush privileges;"), true, true,
                                         kClientLimit, secrets);
    if (MySqlClientFailed(check.lines, errorLine)) {
        errorLine = RemoveSecrets(platform::ConsoleOutputToUtf8(errorLine), secrets);
        return false;
    }
    for (const char* user : kPasswordAccounts) {
        if (std::string_view(user) == "root") continue;
        const Opens withTarget = AccountOpensWith(ctx, user, target, secrets, errorLine);
        if (withTarget == Opens::Yes) continue;
        if (withTarget == Opens::Unknown) return false;
        const Opens withOther = AccountOpensWith(ctx, user, other, secrets, errorLine);
        if (withOther == Opens::Unknown) return false;
        if (withOther == Opens::Yes) {
            ctx.console.ConsoleLog(std::string("  The account kept its password: ") + user, NoValue);
            errorLine = FormatText(T(ctx, "message/mySqlAccountKeptPassword", "账户 %s 的密码没有改变"), {std::string(user)});
            return false;
        }
        // Neither password opens it (no such account, or its own password):
        // it is no account of this change.
        ctx.console.ConsoleLog(std::string("  Not an account of the change: ") + user, NoValue);
    }
    return true;
}

std::vector<std::string> PasswordFiles(const Context& ctx) {
    std::vector<std::string> files{ctx.ProductSystemConfig.MyConfigFile};
    if (!ctx.ProductSystemConfig.ProVersion.empty() && !ctx.ProductSystemConfig.ProMyConfigFile.empty())
        files.push_back(ctx.ProductSystemConfig.ProMyConfigFile);
    return files;
}

std::string PasswordIn(const std::string& file) {
    std::string bytes;
    if (!platform::ReadFile(file, bytes)) return "";
    return FindMySqlPassword(SplitLines(bytes));
}

LineWrite WritePasswordLine(Context& ctx, const std::string& configFile, const std::string& password,
                            std::string* reason) {
    ctx.console.ConsoleLog("> UpdateMySqlPassword", configFile);
    std::string bytes;
    std::string error;
    if (!platform::ReadFile(configFile, bytes, &error)) {
        ctx.console.ConsoleLog("   Can not open file. " + error, NoValue);
        if (reason) *reason = error;
        return LineWrite::Failed;
    }
    std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty()) return LineWrite::NoLine;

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
        ctx.files.Replace(configFile, content, platform::FileAccess::ServiceSecret);
    } catch (const platform::SystemError& failure) {
        // What failed, with the system's reason.
        ctx.console.ConsoleLog(std::string("   Can not write file. ") + failure.what(), NoValue);
        if (reason) *reason = failure.reason();
        return LineWrite::Failed;
    }
    return replaced ? LineWrite::Replaced : LineWrite::NoLine;
}

bool WritePasswordIntoFiles(Context& ctx, const std::string& password, std::string& failedFile, std::string& reason) {
    for (const std::string& file : PasswordFiles(ctx)) {
        if (PasswordIn(file) == password && !password.empty()) continue;
        if (WritePasswordLine(ctx, file, password, &reason) == LineWrite::Replaced) continue;
        if (reason.empty())
            reason = FormatText(T(ctx, "message/mySqlConfigNoPasswordLine", "文件中没有 %s 这一行"),
                                {std::string(kMySqlPasswordVariable)});
        failedFile = file;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the change

namespace {

// Whether the file can take the new password: readable, with a password line,
// and replaceable now. Empty when it can; else the reason, for the user.
std::string WhyNotWritable(Context& ctx, const std::string& file) {
    std::string bytes;
    std::string error;
    if (!platform::ReadFile(file, bytes, &error)) return error;
    if (bytes.find(kMySqlPasswordVariable) == std::string::npos)
        return FormatText(T(ctx, "message/mySqlConfigNoPasswordLine", "文件中没有 %s 这一行"),
                          {std::string(kMySqlPasswordVariable)});
    try {
        ctx.files.CheckReplaceable(file);
    } catch (const platform::SystemError& failure) {
        ctx.console.ConsoleLog(std::string("   Can not write file. ") + failure.what(), NoValue);
        return failure.reason();
    }
    return "";
}

// Whether MySQL runs, as a change needs it; if not, the user is told (and
// the trace line goes to the console).
bool MySqlRunsForAChange(Context& ctx, const char* trace) {
    if (GetServiceStatus(ctx, ServiceId::Mysql) == ServiceState::Running) return true;
    ctx.console.ConsoleLog(trace, NoValue);
    ctx.prompts.ShowMessage(T(ctx, "message/changeMySqlPasswordFailBeforeRunMysql",
                              "更改数据库密码失败，MySql 服务器没有运行，请先启动服务再试。"));
    return false;
}

// Tells the user in the log and in a message box.
void Tell(Context& ctx, const std::string& text) {
    ctx.log.LogMessage(text);
    ctx.prompts.ShowMessage(text);
}

// An earlier change that a crash cut short comes first; while its record
// waits, no new change starts (it would write its own old and new password
// over the only note of a password the server may hold). False then, and
// the user is told why, unless quiet (the proposal after a start: the log
// already says it).
bool EarlierChangeSettled(Context& ctx, bool quiet) {
    const PasswordRecordState earlier = CompleteMySqlPasswordChange(ctx, true);
    if (earlier.outcome != PasswordRecordOutcome::Waits) return true;
    ctx.console.ConsoleLog("  An earlier password change waits: no new change", NoValue);
    if (!quiet)
        ctx.prompts.ShowMessage(FormatText(T(ctx, "message/mySqlPasswordChangeFirst",
                                             "上一次数据库密码更改还没有完成，必须先完成它才能再次更改密码：%s。"
                                             "面板会在下次启动时，或再次选择此菜单时再试。"),
                                           {earlier.why}));
    return false;
}

// The change itself, once its entry point has seen MySQL run and no earlier
// change waits.
bool ApplyMySqlPasswordChange(Context& ctx, const std::string& newPassword) {
    // Never to be kept or reported, from here on.
    ctx.log.Secrets().Add(newPassword);
    std::string oldPassword = GetMySqlPassword(ctx);
    ctx.console.ConsoleLog("> ChangeMySqlPassword", NoValue);
    if (newPassword == oldPassword) {
        ctx.console.ConsoleLog(
            "  Change mySql password faild, because new password is the same as old password.", NoValue);
        return false;
    }
    const std::string failed = T(ctx, "message/changeMySqlPasswordFail", "更改数据库密码失败。");
    if (newPassword.empty()) {
        ctx.prompts.ShowMessage(failed + T(ctx, "message/mySqlPasswordEmpty", "密码不能为空。"));
        return false;
    }
    if (!IsAllowedMySqlPassword(newPassword)) {
        ctx.prompts.ShowMessage(failed +
                                T(ctx, "message/mySqlPasswordCharacters", "密码只能包含字母、数字和下划线。"));
        return false;
    }

    // The server is changed only when the product can follow it.
    for (const std::string& file : PasswordFiles(ctx)) {
        const std::string reason = WhyNotWritable(ctx, file);
        if (reason.empty()) continue;
        Tell(ctx, FormatText(T(ctx, "message/mySqlConfigNotWritable",
                               "更改数据库密码失败：无法写入 %s（%s）。数据库密码没有更改。"),
                             {file, reason}));
        return false;
    }

    const ChangeRecord record{oldPassword, newPassword};
    const std::vector<std::string> secrets{oldPassword, newPassword};
    try {
        WriteChangeRecord(ctx, record);
    } catch (const platform::SystemError& failure) {
        Tell(ctx, FormatText(T(ctx, "message/mySqlPasswordNoRecord",
                               "更改数据库密码失败：无法记录这次更改（%s）。数据库密码没有更改。"),
                             {failure.reason()}));
        return false;
    }

    std::string errorLine;
    if (!SetServerPassword(ctx, oldPassword, newPassword, oldPassword, secrets, errorLine)) {
        ctx.console.ConsoleLog("  Change MySql Password fail", NoValue);
        // The server's own words ("ERROR 1045 (28000): Access denied ..."),
        // in the log as well as in the box.
        Tell(ctx, failed + errorLine);
        // A statement may have been taken before another failed, or the
        // server went away before it could be asked: the journal settles it
        // now where it can, else the record waits (and the log says why).
        SettleFailedChange(ctx, record);
        return false;
    }

    std::string file, reason;
    if (!WritePasswordIntoFiles(ctx, newPassword, file, reason)) {
        // The server must not keep a password the product does not have.
        std::string rollBackError;
        if (RollBack(ctx, record, newPassword, rollBackError)) {
            Tell(ctx, FormatText(T(ctx, "message/mySqlPasswordRolledBack",
                                   "更改数据库密码失败：无法写入 %s（%s）。MySQL 服务器已恢复原密码。"),
                                 {file, reason}));
        } else {
            Tell(ctx, FormatText(T(ctx, "message/mySqlPasswordOutOfStep",
                                   "数据库密码不一致：MySQL 服务器已使用新密码，但无法写入 %s（%s），也无法恢复原密码"
                                   "（%s）。下次启动时面板会再次处理。"),
                                 {file, reason, rollBackError}));
        }
        return false;
    }
    DropChangeRecord(ctx);
    Tell(ctx, FormatText(T(ctx, "message/mySqlPasswordChanged",
                           "数据库密码已更改：MySQL 服务器和 %s 都已使用新密码。"),
                         {ctx.ProductSystemConfig.MyConfigFile}));
    return true;
}

}  // namespace

InputVerdict JudgeNewMySqlPassword(Context& ctx, const std::string& typed, const std::string& current) {
    using Kind = InputVerdict::Kind;
    // An empty password is the weak one the start would propose to replace
    // again: it would only leave the database open.
    if (typed.empty()) return {Kind::Refuse, T(ctx, "message/mySqlPasswordEmpty", "密码不能为空。")};
    // Only what GetMySqlPassword can read back; this also keeps every character
    // that could end a literal out of the SQL, the command line and the PHP file.
    if (!IsAllowedMySqlPassword(typed))
        return {Kind::Refuse, T(ctx, "message/mySqlPasswordCharacters", "密码只能包含字母、数字和下划线。")};
    if (typed == current)
        return {Kind::Refuse, T(ctx, "message/mySqlPasswordSame", "新密码与当前密码相同。")};
    if (typed.size() < kMySqlProposalLength || IsWeakMySqlPassword(typed))
        return {Kind::Confirm,
                FormatText(T(ctx, "message/mySqlPasswordWeak", "此密码较弱（少于 %d 个字符）：仍要使用吗？"),
                           {static_cast<int>(kMySqlProposalLength)})};
    return {};
}

bool CheckMySqlPassword(Context& ctx) {
    // No proposal while an earlier change waits: the log says why.
    if (!EarlierChangeSettled(ctx, true)) return false;
    std::string current = GetMySqlPassword(ctx);
    std::string proposal = RandomString(10);
    if (!IsWeakMySqlPassword(current)) return false;
    // The prompt presents the proposal, so the entry shows it in plain view.
    std::string entry = proposal;
    if (!ctx.prompts.InputQuery(
            T(ctx, "message/changeMySqlPassword", "更改数据库密码"),
            T(ctx, "message/changeMySqlPasswordTip",
              "当前数据库密码太弱，继续使用旧的密码存在安全风险，建议立即修改密码为:"),
            entry, false, [&ctx, &current](const std::string& typed) { return JudgeNewMySqlPassword(ctx, typed, current); })) {
        ctx.log.LogFormat(T(ctx, "message/mySqlPasswordKept",
                            "数据库仍使用原来的弱密码。以后可以在菜单“%s > %s”中更改。"),
                          {T(ctx, "menu/password", "密码"), T(ctx, "menu/changeMySqlPassword", "数据库密码")});
        return false;
    }
    // The server may have stopped while the proposal was shown.
    if (!MySqlRunsForAChange(ctx, "> ChangeMySqlPassword fail, mysql is stop. ")) return false;
    return ApplyMySqlPasswordChange(ctx, entry);
}

bool ConfirmMySqlPassword(Context& ctx) {
    // Asked before anything is typed: the change needs the running server,
    // and no earlier change that waits.
    if (!MySqlRunsForAChange(ctx, "> ConfirmMySqlPassword: mysql is stopped")) return false;
    if (!EarlierChangeSettled(ctx, false)) return false;
    const std::string current = GetMySqlPassword(ctx);
    // The field starts empty: the current password is not shown, not even masked.
    std::string entry;
    if (!ctx.prompts.InputQuery(T(ctx, "message/changeMySqlPassword", "更改数据库密码"),
                                T(ctx, "message/confirmMySqlPasswordTip", "请输入新密码:"), entry, true,
                                [&ctx, &current](const std::string& typed) {
                                    return JudgeNewMySqlPassword(ctx, typed, current);
                                }))
        return false;
    return ApplyMySqlPasswordChange(ctx, entry);
}

bool ChangeMySqlPassword(Context& ctx, const std::string& newPassword) {
    if (!MySqlRunsForAChange(ctx, "> ChangeMySqlPassword fail, mysql is stop. ")) return false;
    if (!EarlierChangeSettled(ctx, false)) return false;
    return ApplyMySqlPasswordChange(ctx, newPassword);
}

bool UpdateMySqlPassword(Context& ctx, const std::string& configFile, const std::string& password) {
    return WritePasswordLine(ctx, configFile, password) == LineWrite::Replaced;
}

}  // namespace tv
