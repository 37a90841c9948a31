/*
 * Reads the database password out of the product's configuration file by scanning its lines for
 * one PHP assignment. GetMySqlPassword loads the file, the line matcher takes the value, and the
 * result is registered as a log secret before it is returned. Reader and validity check share one
 * character test, so they must change together.
 */
#include "stack/ProductPassword.h"

#include "core/Text.h"
#include "platform/Platform.h"

namespace tv {

namespace {

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }
bool IsQuote(char c) { return c == '\'' || c == '"'; }

}  // namespace

std::string GetMySqlPassword(Context& ctx) {
    ctx.console.ConsoleLog("> GetMySqlPassword", NoValue);
    std::string bytes;
    std::string error;
    if (!platform::ReadFile(ctx.ProductSystemConfig.MyConfigFile, bytes, &error)) {
        ctx.console.ConsoleLog("   Can not open file. " + error, NoValue);
        return "";
    }
    // A file without the assignment gives the same empty string as an unreadable one, but leaves
    // no message on the console.
    std::string password = FindMySqlPassword(SplitLines(bytes));
    // Never to be kept or reported, from here on.
    ctx.log.Secrets().Add(password);
    return password;
}

std::optional<std::string> MatchMySqlPasswordLine(std::string_view line) {
    // \$config->db->password\s*=\s*['"](\w*)['"];  searched, not anchored. No
    // class in the pattern can hold a "$", so each try ends before the next
    // occurrence of the variable: one pass over the line.
    std::size_t from = 0;
    for (;;) {
        std::size_t at = line.find(kMySqlPasswordVariable, from);
        if (at == std::string_view::npos) return std::nullopt;
        std::size_t i = at + kMySqlPasswordVariable.size();
        // The next search starts behind this name, so a failed try cannot find the same occurrence
        // again and loop forever.
        from = i;
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size() || line[i] != '=') continue;
        ++i;
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size() || !IsQuote(line[i])) continue;
        std::size_t valueStart = ++i;
        while (i < line.size() && IsWordChar(line[i])) ++i;
        std::size_t valueEnd = i;
        // A value such as 'a-b' stops at the hyphen, which is no quote, and is rejected whole
        // instead of being cut to "a".
        if (i >= line.size() || !IsQuote(line[i])) continue;
        ++i;
        if (i >= line.size() || line[i] != ';') continue;
        return std::string(line.substr(valueStart, valueEnd - valueStart));
    }
}

// The first match wins even when its value is empty, so '' on an early line hides a later
// assignment.
std::string FindMySqlPassword(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (auto password = MatchMySqlPasswordLine(line)) return *password;
    return "";
}

// An empty password passes.
bool IsAllowedMySqlPassword(const std::string& password) {
    for (char c : password)
        if (!IsWordChar(c)) return false;
    return true;
}

}  // namespace tv
