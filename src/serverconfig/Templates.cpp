#include "serverconfig/Templates.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/Format.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "stack/Language.h"
#include "stack/UserErrors.h"

namespace tv {

namespace {

std::string ForwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Replaces every occurrence of from in text, left to right; the inserted text is
// not searched again.
std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = text.find(from);
    if (at == std::string::npos) return text;
    std::string result;
    std::size_t start = 0;
    for (; at != std::string::npos; at = text.find(from, start)) {
        result.append(text, start, at - start);
        result.append(to);
        start = at + from.size();
    }
    result.append(text, start, std::string::npos);
    return result;
}

// The access-control text that %AUTH_CONFIG% stands for, from the settings as
// they are now.
std::string AccessControlText(const Context& ctx, const std::string& location) {
    if (!ctx.UserConfiguration.EnableApacheAuth) return "Require all granted";
    return "AuthName \"" + ctx.ProductSystemConfig.Id + " runner authentication required\"\r\n" +
           "AuthType Basic\r\n" + "AuthUserFile \"" + ForwardSlashes(location + "apache\\auth\\.htaccess") +
           "\"\r\n" + "Require valid-user";
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Where the number of the first match of the port-line pattern
//   (.*port|Listen)('?\]?\s+=?\s*'?)(\d{1,6})('?;?)
// lies, searched unanchored, leftmost, with greedy quantifiers and
// backtracking. Everything before group 3 (the text before the match and
// groups 1 and 2) and everything after it (group 4 and the rest of the line)
// is kept, so group 3's place is all the rewrite needs.
struct PortNumber {
    std::size_t begin;
    std::size_t end;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Matches groups 2 and 3 at position at (group 4 always matches). Backtracking
// cannot change their outcome: giving back blanks of \s+ only moves them to
// \s*, and skipping an optional quote, "]" or "=" leaves a character that the
// next item rejects; fewer digits are never needed because group 4 may be
// empty. So the greedy pass is the first match backtracking would find.
std::optional<PortNumber> MatchRest(std::string_view line, std::size_t at) {
    std::size_t i = at;
    const std::size_t n = line.size();
    if (i < n && line[i] == '\'') ++i;
    if (i < n && line[i] == ']') ++i;
    const std::size_t blanks = i;
    while (i < n && IsSpace(line[i])) ++i;
    if (i == blanks) return std::nullopt;
    if (i < n && line[i] == '=') ++i;
    while (i < n && IsSpace(line[i])) ++i;
    if (i < n && line[i] == '\'') ++i;
    const std::size_t digits = i;
    while (i < n && i - digits < 6 && IsDigit(line[i])) ++i;
    if (i == digits) return std::nullopt;
    return PortNumber{digits, i};
}

// The first alternative, greedy ".*port", matches from the line's start as
// soon as any "port" anywhere is followed by a valid rest, and then takes the
// last such "port". Only when there is none does "Listen" get its turn, at its
// leftmost valid place. Each candidate's rest is scanned once and the scanned
// stretches of different candidates do not overlap (a rest holds no letter),
// so the search is linear in the line's length.
std::optional<PortNumber> FindPortNumber(std::string_view line) {
    constexpr std::string_view port = "port";
    for (std::size_t at = line.rfind(port); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : line.rfind(port, at - 1)) {
        if (auto number = MatchRest(line, at + port.size())) return number;
    }
    constexpr std::string_view listen = "Listen";
    for (std::size_t at = line.find(listen); at != std::string_view::npos; at = line.find(listen, at + 1)) {
        if (auto number = MatchRest(line, at + listen.size())) return number;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> RewritePortLine(std::string_view line, const std::string& port) {
    std::optional<PortNumber> number = FindPortNumber(line);
    if (!number) return std::nullopt;
    std::string updated;
    updated.reserve(line.size() + port.size());
    updated.append(line.substr(0, number->begin));
    updated += port;
    updated.append(line.substr(number->end));
    return updated;
}

bool FixConfigFile(Context& ctx, const std::string& templatePath, const std::string& outputPath) {
    const std::string source = ForwardSlashes(templatePath);
    const std::string dest = ForwardSlashes(outputPath);
    ctx.console.ConsoleLog("\r\n> FixConfigFile", NoValue);
    ctx.console.ConsoleLog("    src: " + source, NoValue);
    ctx.console.ConsoleLog("    dest:" + dest, NoValue);

    const std::string location = ForwardSlashes(ctx.OsEnvironment.Location);
    const std::string authConfig = AccessControlText(ctx, ctx.OsEnvironment.Location);
    const std::string apachePort = std::to_string(ctx.ApacheConfig.Port);
    const std::string mysqlPort = std::to_string(ctx.MysqlConfig.Port);
    const std::string& productId = ctx.ProductSystemConfig.Id;

    std::string bytes;
    std::string error;
    if (!platform::ReadFile(source, bytes, &error)) throw std::runtime_error("Configuration template: " + error);

    std::vector<std::string> lines = SplitLines(bytes);
    for (std::string& line : lines) {
        line = ReplaceAll(line, "%APP_LOCATION%", location);
        line = ReplaceAll(line, "%APACHE_PORT%", apachePort);
        line = ReplaceAll(line, "%MYSQL_PORT%", mysqlPort);
        line = ReplaceAll(line, "%PRODUCT_ID%", productId);
        line = ReplaceAll(line, "%AUTH_CONFIG%", authConfig);
    }
    // Raises an error naming the output file when it cannot be written.
    platform::WriteFile(dest, JoinCrLf(lines));

    ctx.console.ConsoleLog("    saved! |<", NoValue);
    return true;
}

bool ApplyServerConfig(Context& ctx) {
    // Every file is tried, so that the log names all those the user must
    // make writable, not one per Start.
    std::vector<std::string> failures;
    auto fix = [&](const std::string& templatePath, const std::string& outputPath) {
        try {
            FixConfigFile(ctx, templatePath, outputPath);
        } catch (const platform::SystemError& error) {
            // The output's write (the template's read raises another error).
            failures.push_back(UserErrorText(ctx, error));
        }
    };
    auto port = [&](const std::string& configPath) {
        std::string failure;
        UpdateConfigPort(ctx, ServiceId::Mysql, configPath, &failure);
        if (!failure.empty()) failures.push_back(failure);
    };
    fix(ctx.MysqlConfig.IniTemplate, ctx.MysqlConfig.IniFile);
    fix(ctx.PhpConfig.IniTemplate, ctx.PhpConfig.IniFile);
    fix(ctx.ApacheConfig.ConfTemplate, ctx.ApacheConfig.ConfFile);
    port(ctx.ProductSystemConfig.MyConfigFile);
    if (!ctx.ProductSystemConfig.ProVersion.empty()) port(ctx.ProductSystemConfig.ProMyConfigFile);
    if (failures.empty()) return true;
    for (const std::string& failure : failures) ctx.log.LogMessage(failure);
    ctx.log.LogMessage(Translate(ctx, "message/configNotWrittenCure",
                                 "请去掉上述文件的只读属性、关闭正在使用它们的程序，或让控制面板有权写入它们。"));
    return false;
}

bool UpdateConfigPort(Context& ctx, ServiceId service, const std::string& configPath, std::string* failure) {
    ctx.console.ConsoleLog("> UpdateConfigPort",
                           "serviceName: " + ServiceName(ctx, service) + ", configFile: " + configPath);
    if (failure) failure->clear();

    const std::string port = std::to_string(ServicePort(ctx, service));

    bool rewritten = false;
    try {
        std::string bytes;
        std::string error;
        if (!platform::ReadFile(configPath, bytes, &error)) {
            ctx.console.ConsoleLog("   Can not open file. " + error, NoValue);
            // A file that is there but cannot be read keeps its old port.
            if (failure && platform::FileExists(configPath))
                *failure = FormatText(Translate(ctx, "message/cannotReadFile", "无法读取文件 %s：%s"),
                                      {configPath, error});
            return false;
        }
        std::vector<std::string> lines = SplitLines(bytes);
        if (lines.empty()) return false;

        for (std::string& line : lines) {
            std::optional<std::string> updated = RewritePortLine(line, port);
            if (!updated) continue;
            ctx.console.ConsoleLog(" * " + line + " > ", NoValue);
            ctx.console.ConsoleWrite(*updated, NoValue, false);
            line.swap(*updated);
            rewritten = true;
        }
        // The product's own file: replaced whole or not at all, and it holds
        // the database password.
        platform::AtomicWriteFile(configPath, JoinCrLf(lines), platform::FileAccess::ServiceSecret);
    } catch (const std::exception& error) {
        // What failed, with the system's reason.
        ctx.console.ConsoleLog(std::string("   Can not write file. ") + error.what(), NoValue);
        if (failure) *failure = UserErrorText(ctx, error);
        // The atomic replace left the old content: nothing was rewritten.
        return false;
    }
    return rewritten;
}

}  // namespace tv
