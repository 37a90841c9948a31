#include "services/ApacheConfigCheck.h"

#include <algorithm>

#include "core/CommandRunner.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "services/StartDiagnosis.h"
#include "stack/CommandTimeouts.h"
#include "stack/Language.h"

namespace tv {

namespace {

constexpr std::size_t kShownLines = 10;

// "... Syntax error on line 12 of C:/bundle/apache/conf/httpd.conf:": the
// file and the line. httpd counts lines from 1, so "line 0" names no line and
// places nothing (the search goes on); nor does a line that says something else.
void ParseSyntaxErrorLine(std::string_view line, ApacheConfigTest& test) {
    static constexpr std::string_view kLead = "Syntax error on line ";
    const std::size_t at = line.find(kLead);
    if (at == std::string_view::npos) return;
    std::string_view rest = line.substr(at + kLead.size());
    int number = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 9 && rest[digits] >= '0' && rest[digits] <= '9')
        number = number * 10 + (rest[digits++] - '0');
    static constexpr std::string_view kOf = " of ";
    if (digits == 0 || number == 0 || rest.substr(digits, kOf.size()) != kOf) return;
    std::string file = Trim(rest.substr(digits + kOf.size()));
    if (!file.empty() && file.back() == ':') file.pop_back();
    if (file.empty()) return;
    test.line = number;
    test.file = std::move(file);
}

// Windows paths compare without regard to letter case or separator.
std::string PathKey(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

}  // namespace

ApacheConfigTest JudgeApacheConfigTest(std::span<const std::string_view> lines) {
    ApacheConfigTest test;
    test.ran = true;
    for (std::string_view line : lines) {
        if (Trim(line) == "Syntax OK") test.ok = true;
        if (test.line == 0) ParseSyntaxErrorLine(line, test);
        test.output.emplace_back(line);
    }
    // A named syntax error outweighs anything else the output says.
    if (test.line != 0) test.ok = false;
    return test;
}

std::string ApacheConfigTestCommandLine(const Context& ctx) {
    // The service runs httpd.exe without options: its server root is the
    // folder above bin, its configuration conf\httpd.conf there.
    return ctx.ApacheConfig.Exe + " -t -f " + QuoteWindowsArgument(ctx.ApacheConfig.ConfFile) + " -d " +
           QuoteWindowsArgument(NativePath(ctx.OsEnvironment.Location + "apache"));
}

ApacheConfigTest TestApacheConfig(Context& ctx) {
    ApacheConfigTest test;
    try {
        test = JudgeApacheConfigTest(
            ExecuteCommand(ctx, ApacheConfigTestCommandLine(ctx), false, true, std::chrono::seconds(30)).lines);
    } catch (const CommandTimeout& timeout) {
        // No verdict either.
        LogCommandTimeout(ctx, timeout);
    } catch (const platform::SystemError& error) {
        // Not a verdict on the configuration: the start itself will tell.
        ctx.console.ConsoleLog(std::string("   Not started: ") + error.what(), NoValue);
    }
    ctx.console.ConsoleLog("> TestApacheConfig",
                           !test.ran  ? "not run"
                           : test.ok  ? "Syntax OK"
                           : test.line ? test.file + ":" + std::to_string(test.line)
                                      : "failed");
    return test;
}

void LogApacheConfigFailure(Context& ctx, const ApacheConfigTest& test) {
    if (test.line != 0)
        ctx.log.LogFormat(Translate(ctx, "message/apacheSyntaxError", "Apache 配置文件 %s 第 %d 行有语法错误，Apache 未启动："),
                          {test.file, test.line});
    else
        ctx.log.LogMessage(Translate(ctx, "message/apacheConfigCheckFailed", "Apache 配置检查未通过，Apache 未启动："));
    std::string text;
    for (const std::string& line : test.output) text += platform::ConsoleOutputToUtf8(line) + "\n";
    for (const std::string& line : LastLogLines(text, kShownLines)) ctx.log.LogMessage("    " + line);
    // The generated file is written again at every start: the fix belongs in its template.
    if (test.line != 0 && PathKey(test.file) == PathKey(ctx.ApacheConfig.ConfFile))
        ctx.log.LogFormat(Translate(ctx, "message/apacheConfigTemplate", "该文件在每次启动时由模板 %s 生成，请修改模板。"),
                          {ctx.ApacheConfig.ConfTemplate});
}

}  // namespace tv
