#include "services/ServiceStatus.h"

#include <string_view>

#include "core/CommandRunner.h"
#include "services/ServiceOwner.h"

namespace tv {

namespace {

bool Contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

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
    CommandOutput output = ExecuteCommand(ctx, "sc query " + ServiceName(ctx, service), false, true);
    return ServiceStatusFromScOutput(output.lines);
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

    RecordStatus(ctx, service, state);
    ctx.console.ConsoleLog("> GetServiceStatus:" + serviceName, StatusWord(state));
    return state;
}

bool CheckServicePath(Context& ctx, ServiceId service) { return LookUpRegistration(ctx, service).thisBundle; }

}  // namespace tv
