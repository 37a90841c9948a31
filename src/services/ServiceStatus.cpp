#include "services/ServiceStatus.h"

#include <string_view>

#include "core/CommandRunner.h"

namespace tv {

namespace {

bool Contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

}  // namespace

std::string ServiceStatusFromScOutput(std::span<const std::string_view> lines) {
    // The state words stay English on every display language; the missing
    // service is told by its error number, whose wording is translated.
    for (std::string_view line : lines) {
        if (Contains(line, "RUNNING")) return "running";
        if (Contains(line, "STOPPED")) return "stopped";
        if (Contains(line, "1060")) return "failed";
        if (Contains(line, "PENDING")) return "pending";
    }
    return "unknown";
}

std::string GetServiceStatus(Context& ctx, const std::string& serviceName) {
    const std::uint64_t start = ctx.clock.TickCount();
    std::string word;
    for (;;) {
        CommandOutput output = ExecuteCommand(ctx, "sc query " + serviceName, false, true);
        word = ServiceStatusFromScOutput(output.lines);
        if (word != "pending") break;
        // A service hung in a pending state must not hold the window forever.
        if (ctx.clock.TickCount() - start >= kPendingBoundMs) {
            word = "unknown";
            break;
        }
        ctx.clock.Sleep(kPendingRetryMs);
    }

    if (serviceName == ctx.ApacheConfig.ServiceName)
        ctx.ApacheConfig.Status = word;
    else
        ctx.MysqlConfig.Status = word;
    ctx.console.ConsoleLog("> GetServiceStatus:" + serviceName, word);
    return word;
}

bool CheckServicePath(Context& ctx, const std::string& serviceName) {
    bool result = true;
    ctx.console.ConsoleLog("> checkSevicePath:" + serviceName, NoValue);
    CommandOutput output = ExecuteCommand(ctx, "sc qc " + serviceName, false, true);
    for (std::string_view line : output.lines) {
        if (!Contains(line, "BINARY_PATH_NAME")) continue;
        // Quotes and arguments around the path do not matter: a substring test.
        if (serviceName == ctx.ApacheConfig.ServiceName) {
            result = Contains(line, ctx.ApacheConfig.Exe);
            ctx.console.ConsoleLog("apache result: " + BoolText(result, "true", "false") + ", apache: " +
                                       ctx.ApacheConfig.Exe,
                                   NoValue);
        } else if (serviceName == ctx.MysqlConfig.ServiceName) {
            result = Contains(line, ctx.MysqlConfig.Exe);
            ctx.console.ConsoleLog("mysql result: " + BoolText(result, "true", "false") + ", mysql: " +
                                       ctx.MysqlConfig.Exe,
                                   NoValue);
        }
        break;
    }
    ctx.console.ConsoleLog(" - Result: " + BoolText(result, "true", "false"), NoValue);
    return result;
}

}  // namespace tv
