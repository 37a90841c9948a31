// Waiting for a service to reach the state a step was for (installed,
// started and answering, stopped with its port free, removed): a pure
// decision on each poll, and one wait loop with a deadline around it.
#pragma once

#include "core/Context.h"
#include "core/Service.h"
#include "platform/Platform.h"

namespace tv {

enum class ServiceGoal {
    Installed,  // after an installer: the service exists
    Started,    // after "net start": running, and its port accepts connections
    Stopped,    // after "net stop": stopped, and its port free
    Removed,    // after "sc delete": the service is gone
};

// The pause between two polls.
constexpr unsigned kServicePollMs = 100;
// How often a wait that goes on says so in the activity log.
constexpr unsigned kWaitProgressMs = 5000;
// After a stop: a port still taken this long after the service stopped is
// held by another program, not by the server on its way out.
constexpr unsigned kPortReleaseMs = 3000;

// How long a wait for the goal may take for the server: a MySQL start may
// first recover its tables after a crash, and its stop may flush them.
unsigned ServiceDeadlineMs(ServiceId service, ServiceGoal goal);

// What one poll saw.
struct ServicePoll {
    ServiceState state = ServiceState::Unknown;
    // The loopback probe of the service's port, where the goal needs it.
    bool portProbed = false;
    platform::LoopbackAccept port;
    // How long the service has been in the goal's state (running for a
    // start, stopped for a stop) without the port being right.
    unsigned inGoalStateMs = 0;
};

enum class WaitOutcome {
    Waiting,    // not yet: poll again (only a decision, never a result)
    Reached,    // the goal's state (and port) were seen
    StateLeft,  // the service is in a state from which the goal does not come by itself
    PortHeld,   // stopped, but another program holds the port
    Deadline,   // the deadline passed first (only a result, never a decision)
};

// A server is ready for the panel's clients when 127.0.0.1 accepts, and [::1]
// too where it listens there.
bool PortAccepts(const platform::LoopbackAccept& port);
// Nothing accepts on either loopback address.
bool PortFree(const platform::LoopbackAccept& port);
// Whether a poll in this state asks the port too.
bool WaitProbesPort(ServiceGoal goal, ServiceState state);
// The decision on one poll. Pure; no side effects.
WaitOutcome JudgeServiceWait(ServiceGoal goal, const ServicePoll& poll);

// How a wait ended, for the caller's messages.
struct ServiceWaitResult {
    ServiceGoal goal = ServiceGoal::Started;
    WaitOutcome outcome = WaitOutcome::Deadline;
    ServiceState state = ServiceState::Unknown;  // the last state seen (pending included)
    int port = 0;                                 // the port probed
    bool portProbed = false;                      // whether the last poll probed it
    platform::LoopbackAccept portAnswer;          // the last probe's answer
    unsigned elapsedMs = 0;                       // from the first poll to the last
    unsigned deadlineMs = 0;
    int polls = 0;

    bool Reached() const { return outcome == WaitOutcome::Reached; }
};

// Polls the service (a fresh "sc query" each time, the port through the
// probe) every kServicePollMs through the clock until the goal is reached,
// cannot come, or deadlineMs have passed (0: one poll). Writes a progress
// line every kWaitProgressMs ("MySQL 仍在启动（10 秒）…"), records the last
// state (a pending one as "unknown") and traces the end on the console.
ServiceWaitResult WaitForService(Context& ctx, ServiceId service, ServiceGoal goal, unsigned deadlineMs);

}  // namespace tv
