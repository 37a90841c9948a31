#include "platform/PortCheck.h"

#include <vector>

namespace tv::platform {

PortCheck JudgePortBinds(std::span<const PortBindAttempt> attempts) {
    PortCheck check;
    for (const PortBindAttempt& attempt : attempts) {
        if (attempt.bound || attempt.absent) continue;
        check.taken = true;
        // A failure without a reason still keeps the server off the port.
        check.block = attempt.block == PortBlock::None ? PortBlock::Failed : attempt.block;
        check.address = attempt.address;
        check.systemError = attempt.systemError;
        check.systemText = attempt.systemText;
        break;
    }
    return check;
}

PortCheck CheckServerPort(int port, int timeoutMs) {
    if (port <= 0 || port > 65535) return {};
    std::vector<PortBindAttempt> attempts;
    // One after the other: a bind on the wildcard address would keep the
    // next one off the loopback address.
    for (const PortBindAddress& where : kPortBindAddresses) attempts.push_back(TryPortBind(where, port));
    PortCheck check = JudgePortBinds(attempts);
    if (check.taken) return check;
    // A program may listen in a way that a bind does not see (a port kept
    // open for it by another program).
    if (LoopbackPortTaken(port, timeoutMs)) {
        check.taken = true;
        check.block = PortBlock::Accepting;
    }
    return check;
}

}  // namespace tv::platform
