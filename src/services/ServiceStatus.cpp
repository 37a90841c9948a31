#include "services/ServiceStatus.h"

#include <string_view>

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "core/Text.h"
#include "stack/CommandTimeouts.h"
#include "stack/Language.h"
#include "services/ServiceOwner.h"

namespace tv {

namespace {

bool Contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first run of digits that stands alone in the line (not part of a word
// such as "MySQL57"), or -1.
int StandaloneNumber(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!IsDigit(line[i]) || (i > 0 && IsAsciiAlnum(line[i - 1]))) continue;
        std::size_t end = i;
        int value = 0;
        while (end < line.size() && IsDigit(line[end]) && value < 100000000) value = value * 10 + (line[end++] - '0');
        if (end < line.size() && IsAsciiAlnum(line[end])) {
            i = end;
            continue;
        }
        return value;
    }
    return -1;
}

// The next line after index that is not blank, trimmed; empty when none.
std::string NextText(std::span<const std::string_view> lines, std::size_t index) {
    for (std::size_t i = index + 1; i < lines.size(); ++i)
        if (std::string text = Trim(lines[i]); !text.empty()) return text;
    return "";
}

// The system's text without its closing full stop, for a sentence of ours.
std::string WithoutFullStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    const std::string ideographic = "。";
    if (text.size() >= ideographic.size() && text.compare(text.size() - ideographic.size(), ideographic.size(), ideographic) == 0)
        text.resize(text.size() - ideographic.size());
    return text;
}

}  // namespace

ToolError ScError(std::span<const std::string_view> lines) {
    ToolError error;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.rfind("[SC]", 0) != 0 || line.size() < 6 || line.back() != ':') continue;
        // The error number stands last, right before the colon.
        std::size_t end = line.size() - 1;
        std::size_t start = end;
        while (start > 0 && IsDigit(line[start - 1])) --start;
        // sc prints error numbers of a few digits; a longer run is something else.
        if (start == end || end - start > 9 || start == 0 || line[start - 1] != ' ') continue;
        error.code = std::stoi(line.substr(start, end - start));
        // "[SC] EnumQueryServicesStatus:OpenService FAILED 5:" names OpenService.
        std::string call = Trim(line.substr(4));
        call = call.substr(0, call.find(' '));
        if (std::size_t colon = call.rfind(':'); colon != std::string::npos) call = call.substr(colon + 1);
        error.operation = call;
        error.text = NextText(lines, i);
        return error;
    }
    return error;
}

ToolError NetError(std::span<const std::string_view> lines) {
    ToolError error;
    std::string previous;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.empty()) continue;
        if (std::size_t at = line.find("HELPMSG"); at != std::string::npos) {
            const int code = StandaloneNumber(std::string_view(line).substr(at + 7));
            if (code > 0) {
                error.code = code;
                error.text = previous;
                return error;
            }
        }
        const std::string lower = LowerAscii(line);
        const bool mentionsError = Contains(lower, "error") || Contains(line, "错误") || Contains(line, "錯誤");
        if (const int code = StandaloneNumber(line); mentionsError && code > 0) {
            error.code = code;
            error.text = NextText(lines, i);
            if (error.text.empty()) error.text = line;
            return error;
        }
        previous = line;
    }
    return error;
}

namespace {

// The tool's lines as UTF-8 text, for the parsers' words and for the log.
std::vector<std::string> Utf8Lines(const OutputLines& lines) {
    std::vector<std::string> decoded;
    for (std::string_view line : lines) decoded.push_back(platform::ConsoleOutputToUtf8(line));
    return decoded;
}

template <typename Parse>
ToolError ParseDecoded(const OutputLines& lines, Parse parse) {
    const std::vector<std::string> decoded = Utf8Lines(lines);
    const std::vector<std::string_view> views(decoded.begin(), decoded.end());
    return parse(views);
}

}  // namespace

ToolError ScErrorOf(const CommandOutput& output) {
    return ParseDecoded(output.lines, [](std::span<const std::string_view> lines) { return ScError(lines); });
}

ToolError NetErrorOf(const CommandOutput& output) {
    return ParseDecoded(output.lines, [](std::span<const std::string_view> lines) { return NetError(lines); });
}

bool NeedsAdministrator(const ToolError& error) { return error.code == 5; }

bool ServiceManagerUnavailable(const ToolError& error) {
    // 1722: the remote procedure call server is unavailable; 1115: the
    // system is shutting down.
    return !NeedsAdministrator(error) &&
           (error.operation == "OpenSCManager" || error.code == 1722 || error.code == 1115);
}

std::string NeedAdministratorText(const Context& ctx) {
    return FormatText(Translate(ctx, "message/needAdministrator",
                                "控制面板需要管理员权限：请关闭它，然后右键点击 %s，选择“以管理员身份运行”。"),
                      {ctx.ExecutableFileName()});
}

std::string ToolErrorText(const Context& ctx, const std::string& commandLine, const ToolError& error) {
    const std::string text = WithoutFullStop(error.text);
    if (NeedsAdministrator(error))
        return FormatText(Translate(ctx, "message/serviceAccessDenied", "%s 被拒绝：%s（错误 %d）。%s"),
                          {commandLine, text, error.code, NeedAdministratorText(ctx)});
    if (ServiceManagerUnavailable(error))
        return FormatText(Translate(ctx, "message/serviceManagerUnavailable",
                                    "%s 失败：无法连接到 Windows 服务管理器：%s（错误 %d）。"),
                          {commandLine, text, error.code});
    return FormatText(Translate(ctx, "message/serviceCommandFailed", "%s 失败：%s（错误 %d）。"),
                      {commandLine, text, error.code});
}

ServiceState ServiceStatusFromScOutput(std::span<const std::string_view> lines) {
    // The state words stay English on every display language; the missing
    // service is told by its error number, whose wording is translated.
    for (std::string_view line : lines) {
        if (Contains(line, "RUNNING")) return ServiceState::Running;
        if (Contains(line, "STOPPED")) return ServiceState::Stopped;
        if (Contains(line, "1060")) return ServiceState::Missing;
        if (Contains(line, "PENDING")) return ServiceState::Pending;
    }
    return ServiceState::Unknown;
}

ServiceState QueryServiceState(Context& ctx, ServiceId service, ToolError* refusal) {
    if (refusal) *refusal = ToolError{};
    CommandOutput output;
    try {
        // The service manager answers at once; a locked one must not hold the flow.
        output = ExecuteCommand(ctx, "sc query " + ServiceName(ctx, service), false, true, kScLimit);
    } catch (const CommandTimeout& timeout) {
        LogCommandTimeout(ctx, timeout);
        return ServiceState::Unknown;
    }
    const ServiceState state = ServiceStatusFromScOutput(output.lines);
    if (refusal) *refusal = state == ServiceState::Unknown ? ScErrorOf(output) : ToolError{};
    return state;
}

ServiceState GetServiceStatus(Context& ctx, ServiceId service, ToolError* refusal) {
    const std::string& serviceName = ServiceName(ctx, service);
    const std::uint64_t start = ctx.clock.TickCount();
    ServiceState state;
    for (;;) {
        state = QueryServiceState(ctx, service, refusal);
        if (state != ServiceState::Pending) break;
        // A service hung in a pending state must not hold the window forever.
        if (ctx.clock.TickCount() - start >= kPendingBoundMs) {
            state = ServiceState::Unknown;
            break;
        }
        ctx.clock.Sleep(kPendingRetryMs);
    }

    RecordStatus(ctx, service, state);
    ctx.console.ConsoleLog("> GetServiceStatus:" + serviceName, StatusWord(state));
    return state;
}

}  // namespace tv
