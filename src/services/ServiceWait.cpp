#include "services/ServiceWait.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "services/ServiceStatus.h"
#include "stack/Language.h"

namespace tv {

namespace {

// The service state each goal waits for; the port is judged on top of it.
bool InGoalState(ServiceGoal goal, ServiceState state) {
    switch (goal) {
        case ServiceGoal::Started: return state == ServiceState::Running;
        case ServiceGoal::Stopped: return state == ServiceState::Stopped;
        case ServiceGoal::Installed:
            return state == ServiceState::Running || state == ServiceState::Stopped || state == ServiceState::Pending;
        case ServiceGoal::Removed: return state == ServiceState::Missing;
    }
    return false;
}

void LogProgress(Context& ctx, ServiceId service, ServiceGoal goal, int seconds) {
    const char* server = ServerName(service);
    switch (goal) {
        case ServiceGoal::Started:
            ctx.log.LogFormat(Translate(ctx, "message/stillStarting", "%s 仍在启动（%d 秒）…"), {server, seconds});
            break;
        case ServiceGoal::Stopped:
            ctx.log.LogFormat(Translate(ctx, "message/stillStopping", "%s 仍在停止（%d 秒）…"), {server, seconds});
            break;
        case ServiceGoal::Installed:
            ctx.log.LogFormat(Translate(ctx, "message/stillInstalling", "%s 服务仍在安装（%d 秒）…"), {server, seconds});
            break;
        case ServiceGoal::Removed:
            ctx.log.LogFormat(Translate(ctx, "message/stillRemoving", "%s 服务仍在卸载（%d 秒）…"), {server, seconds});
            break;
    }
}

const char* GoalWord(ServiceGoal goal) {
    switch (goal) {
        case ServiceGoal::Installed: return "installed";
        case ServiceGoal::Started: return "started";
        case ServiceGoal::Stopped: return "stopped";
        case ServiceGoal::Removed: return "removed";
    }
    return "";
}

const char* OutcomeWord(WaitOutcome outcome) {
    switch (outcome) {
        case WaitOutcome::Waiting: return "waiting";
        case WaitOutcome::Reached: return "reached";
        case WaitOutcome::StateLeft: return "state left";
        case WaitOutcome::PortHeld: return "port held";
        case WaitOutcome::Deadline: return "deadline";
    }
    return "";
}

std::string PortText(const ServiceWaitResult& result) {
    if (!result.portProbed) return "";
    const platform::LoopbackAccept& a = result.portAnswer;
    return ", port " + std::to_string(result.port) + ": 127.0.0.1 " + (a.ipv4 ? "accepts" : "refuses") + ", [::1] " +
           (a.ipv6 ? "accepts" : a.ipv6Listening ? "refuses" : "not listened on");
}

}  // namespace

unsigned ServiceDeadlineMs(ServiceId service, ServiceGoal goal) {
    switch (goal) {
        case ServiceGoal::Started:
        case ServiceGoal::Stopped:
            return service == ServiceId::Mysql ? 120000 : 30000;
        case ServiceGoal::Installed:
        case ServiceGoal::Removed:
            // The service manager registers and deletes at once; a marked
            // service goes when the last handle on it closes.
            return 10000;
    }
    return 0;
}

bool PortAccepts(const platform::LoopbackAccept& port) { return port.ipv4 && (port.ipv6 || !port.ipv6Listening); }

bool PortFree(const platform::LoopbackAccept& port) { return !port.ipv4 && !port.ipv6; }

bool WaitProbesPort(ServiceGoal goal, ServiceState state) {
    return (goal == ServiceGoal::Started || goal == ServiceGoal::Stopped) && InGoalState(goal, state);
}

WaitOutcome JudgeServiceWait(ServiceGoal goal, const ServicePoll& poll) {
    // A refused or empty answer of the service manager does not change by
    // waiting.
    if (poll.state == ServiceState::Unknown) return WaitOutcome::StateLeft;
    switch (goal) {
        case ServiceGoal::Installed:
            return InGoalState(goal, poll.state) ? WaitOutcome::Reached : WaitOutcome::Waiting;
        case ServiceGoal::Removed:
            // A service marked for deletion goes once it has stopped and
            // nobody holds it open.
            return InGoalState(goal, poll.state) ? WaitOutcome::Reached : WaitOutcome::Waiting;
        case ServiceGoal::Started:
            if (poll.state == ServiceState::Pending) return WaitOutcome::Waiting;
            // Stopped or gone after a start: it failed, and will not come by itself.
            if (poll.state != ServiceState::Running) return WaitOutcome::StateLeft;
            // Running is what the server says; the port is what clients get.
            return poll.portProbed && PortAccepts(poll.port) ? WaitOutcome::Reached : WaitOutcome::Waiting;
        case ServiceGoal::Stopped:
            if (poll.state == ServiceState::Pending) return WaitOutcome::Waiting;
            // Still running after "net stop" returned: it refused.
            if (poll.state != ServiceState::Stopped) return WaitOutcome::StateLeft;
            if (poll.portProbed && PortFree(poll.port)) return WaitOutcome::Reached;
            return poll.inGoalStateMs >= kPortReleaseMs ? WaitOutcome::PortHeld : WaitOutcome::Waiting;
    }
    return WaitOutcome::StateLeft;
}

ServiceWaitResult WaitForService(Context& ctx, ServiceId service, ServiceGoal goal, unsigned deadlineMs) {
    ServiceWaitResult result;
    result.goal = goal;
    result.deadlineMs = deadlineMs;
    result.port = ServicePort(ctx, service);
    const std::uint64_t start = ctx.clock.TickCount();
    std::optional<std::uint64_t> inGoalStateSince;
    unsigned nextProgressMs = kWaitProgressMs;
    for (;;) {
        ServicePoll poll;
        poll.state = QueryServiceState(ctx, service);
        if (WaitProbesPort(goal, poll.state)) {
            poll.portProbed = true;
            poll.port = ctx.probe.Accepts(result.port);
        }
        const std::uint64_t now = ctx.clock.TickCount();
        if (!InGoalState(goal, poll.state)) inGoalStateSince.reset();
        else if (!inGoalStateSince) inGoalStateSince = now;
        poll.inGoalStateMs = inGoalStateSince ? static_cast<unsigned>(now - *inGoalStateSince) : 0;
        const unsigned elapsed = static_cast<unsigned>(now - start);

        ++result.polls;
        result.state = poll.state;
        result.portProbed = poll.portProbed;
        result.portAnswer = poll.port;
        result.elapsedMs = elapsed;
        result.outcome = JudgeServiceWait(goal, poll);
        if (result.outcome != WaitOutcome::Waiting) break;
        if (elapsed >= deadlineMs) {
            result.outcome = WaitOutcome::Deadline;
            break;
        }
        if (elapsed >= nextProgressMs) {
            LogProgress(ctx, service, goal, static_cast<int>(elapsed / kWaitProgressMs * (kWaitProgressMs / 1000)));
            nextProgressMs = (elapsed / kWaitProgressMs + 1) * kWaitProgressMs;
        }
        // On the poll grid from the start, so that a slow query does not
        // stretch the interval; the last poll falls on the deadline.
        const unsigned nextPoll = std::min((elapsed / kServicePollMs + 1) * kServicePollMs, deadlineMs);
        ctx.clock.Sleep(nextPoll - elapsed);
    }

    // As the status query does: a state still pending is not known.
    const ServiceState recorded = result.state == ServiceState::Pending ? ServiceState::Unknown : result.state;
    RecordStatus(ctx, service, recorded);
    ctx.console.ConsoleLog("> WaitForService:" + ServiceName(ctx, service),
                           std::string(GoalWord(goal)) + ": " + OutcomeWord(result.outcome) + " after " +
                               std::to_string(result.elapsedMs) + " ms, " + std::to_string(result.polls) +
                               " queries, " + StatusWord(result.state) + PortText(result));
    return result;
}

}  // namespace tv
