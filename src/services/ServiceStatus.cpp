#include "services/ServiceStatus.h"

#include <string_view>

#include "core/CommandRunner.h"
#include "stack/CommandTimeouts.h"

namespace tv {

namespace {

bool Contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

// sc's status and configuration queries.
constexpr std::chrono::seconds kScLimit{10};

}  // namespace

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

ServiceState QueryServiceState(Context& ctx, ServiceId service) {
    try {
        // The service manager answers at once; a locked one must not hold the flow.
        CommandOutput output = ExecuteCommand(ctx, "sc query " + ServiceName(ctx, service), false, true, kScLimit);
        return ServiceStatusFromScOutput(output.lines);
    } catch (const CommandTimeout& timeout) {
        LogCommandTimeout(ctx, timeout);
        return ServiceState::Unknown;
    }
}

ServiceState GetServiceStatus(Context& ctx, ServiceId service) {
    const std::string& serviceName = ServiceName(ctx, service);
    const std::uint64_t start = ctx.clock.TickCount();
    ServiceState state;
    for (;;) {
        state = QueryServiceState(ctx, service);
        if (state != ServiceState::Pending) break;
        // A service hung in a pending state must not hold the window forever.
        if (ctx.clock.TickCount() - start >= kPendingBoundMs) {
            state = ServiceState::Unknown;
            break;
        }
        ctx.clock.Sleep(kPendingRetryMs);
    }

    RecordedStatus(ctx, service) = StatusWord(state);
    ctx.console.ConsoleLog("> GetServiceStatus:" + serviceName, StatusWord(state));
    return state;
}

bool CheckServicePath(Context& ctx, ServiceId service) {
    const std::string& serviceName = ServiceName(ctx, service);
    bool result = true;
    ctx.console.ConsoleLog("> checkSevicePath:" + serviceName, NoValue);
    CommandOutput output;
    try {
        output = ExecuteCommand(ctx, "sc qc " + serviceName, false, true, kScLimit);
    } catch (const CommandTimeout& timeout) {
        // Not known to be another folder's: as when sc names no path.
        LogCommandTimeout(ctx, timeout);
    }
    for (std::string_view line : output.lines) {
        if (!Contains(line, "BINARY_PATH_NAME")) continue;
        // Quotes and arguments around the path do not matter: a substring test.
        if (service == ServiceId::Apache) {
            result = Contains(line, ctx.ApacheConfig.Exe);
            ctx.console.ConsoleLog("apache result: " + BoolText(result, "true", "false") + ", apache: " +
                                       ctx.ApacheConfig.Exe,
                                   NoValue);
        } else {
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
