#include "database/MySqlPassword.h"

#include "core/CommandRunner.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "services/ServiceStatus.h"
#include "stack/Language.h"

namespace tv {

namespace {

// The password the bundle ships with.
const std::string kShippedPassword = "580917";
const std::string kPasswordVariable = "$config->db->password";

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }
bool IsQuote(char c) { return c == '\'' || c == '"'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerAscii(std::string text) {
    for (char& c : text) c = LowerAscii(c);
    return text;
}

// The client's own note that a password on its command line can be seen by
// others (MySQL 5.6 and later print it first, before any error).
bool IsClientPasswordWarning(const std::string& line) {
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

std::string MySqlClientCommand(const Context& ctx, const std::string& password, const std::string& statement) {
    return ctx.MysqlConfig.ClientExe + " " + QuoteWindowsArgument("--user=root") + " " +
           QuoteWindowsArgument("--password=" + password) + " " +
           QuoteWindowsArgument("--port=" + std::to_string(ctx.MysqlConfig.Port)) + " " + QuoteWindowsArgument("-e") +
           " " + QuoteWindowsArgument(statement);
}

std::string SetPasswordStatement(const std::string& user, const std::string& password) {
    return "UPDATE mysql.user SET password=PASSWORD(" + SqlStringLiteral(password) + ") WHERE user=" +
           SqlStringLiteral(user) + ";";
}

}  // namespace

std::optional<std::string> MatchMySqlPasswordLine(std::string_view line) {
    // \$config->db->password\s*=\s*['"](\w*)['"];  searched, not anchored. No
    // class in the pattern can hold a "$", so each try ends before the next
    // occurrence of the variable: one pass over the line.
    std::size_t from = 0;
    for (;;) {
        std::size_t at = line.find(kPasswordVariable, from);
        if (at == std::string_view::npos) return std::nullopt;
        std::size_t i = at + kPasswordVariable.size();
        from = i;
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size() || !IsQuote(line[i])) continue;
        std::size_t valueStart = ++i;
        while (i < line.size() && IsWordChar(line[i])) ++i;
        std::size_t valueEnd = i;
        if (i >= line.size() || !IsQuote(line[i])) continue;
        ++i;
        if (i >= line.size() || line[i] != ';') continue;
        return std::string(line.substr(valueStart, valueEnd - valueStart));
    }
}

std::string FindMySqlPassword(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (auto password = MatchMySqlPasswordLine(line)) return *password;
    return "";
}

bool IsWeakMySqlPassword(const std::string& password) { return password.empty() || password == kShippedPassword; }

bool IsAllowedMySqlPassword(const std::string& password) {
    for (char c : password)
        if (!IsWordChar(c)) return false;
    return true;
}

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

bool MySqlClientFailed(const std::vector<std::string>& lines, std::string& errorLine) {
    for (const std::string& line : lines) {
        if (IsClientPasswordWarning(line)) continue;
        if (LowerAscii(line).find("error") == std::string::npos) return false;
        errorLine = line;
        return true;
    }
    return false;
}

std::string GetMySqlPassword(Context& ctx) {
    ctx.console.ConsoleLog("> GetMySqlPassword", NoValue);
    std::string bytes;
    std::string error;
    if (!platform::ReadFile(ctx.ProductSystemConfig.MyConfigFile, bytes, &error)) {
        ctx.console.ConsoleLog("   Can not open file. " + error, NoValue);
        return "";
    }
    return FindMySqlPassword(SplitLines(bytes));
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
    // Only what GetMySqlPassword can read back; this also keeps every character
    // that could end a literal out of the SQL, the command line and the PHP file.
    if (!IsAllowedMySqlPassword(newPassword)) {
        ctx.prompts.ShowMessage(Translate(ctx, "message/changeMySqlPasswordFail", "更改数据库密码失败。") +
                                Translate(ctx, "message/mySqlPasswordCharacters",
                                          "密码只能包含字母、数字和下划线。"));
        return false;
    }

    const std::vector<std::string> secrets{oldPassword, newPassword};
    ExecuteCommand(ctx, MySqlClientCommand(ctx, oldPassword, SetPasswordStatement("root", newPassword)), true, true,
                   secrets);
    ExecuteCommand(ctx, MySqlClientCommand(ctx, oldPassword, SetPasswordStatement("tarvo", newPassword)), true, true,
                   secrets);
    ExecuteCommand(ctx, MySqlClientCommand(ctx, oldPassword, "flush privileges;"), true, true, secrets);
    CommandOutput check = ExecuteCommand(ctx, MySqlClientCommand(ctx, newPassword, "flush privileges;"), true, true,
                                         secrets);

    std::string errorLine;
    if (MySqlClientFailed(check.lines, errorLine)) {
        ctx.console.ConsoleLog("  Change MySql Password fail", NoValue);
        ctx.prompts.ShowMessage(Translate(ctx, "message/changeMySqlPasswordFail", "更改数据库密码失败。") +
                                platform::ConsoleOutputToUtf8(errorLine));
        return false;
    }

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
        if (line.find(kPasswordVariable) == std::string::npos) continue;
        line = kPasswordVariable + "    = " + PhpStringLiteral(password) + ";";
        replaced = true;
        break;
    }

    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    try {
        // Atomic: a crash never leaves the product without its configuration.
        platform::AtomicWriteFile(configFile, content);
    } catch (const platform::SystemError& failure) {
        // What failed, with the system's reason.
        ctx.console.ConsoleLog(std::string("   Can not write file. ") + failure.what(), NoValue);
        return false;
    }
    return replaced;
}

}  // namespace tv
