// The port check's judgement as a pure rule: which addresses a server may
// bind, and what the binds' outcomes say. Each system's sockets only try them.
#pragma once

#include <span>
#include <string>

#include "platform/Platform.h"

namespace tv::platform {

// The addresses a server of the bundle may listen on, in the order they are
// tried: the wildcard and the loopback address of IPv4, then of IPv6.
struct PortBindAddress {
    const char* text;  // as the messages show it
    bool ipv6;
    bool wildcard;
};
inline constexpr PortBindAddress kPortBindAddresses[] = {
    {"0.0.0.0", false, true},
    {"127.0.0.1", false, false},
    {"[::]", true, true},
    {"[::1]", true, false},
};

// The outcome of one bind.
struct PortBindAttempt {
    std::string address;
    bool bound = false;   // the bind succeeded
    bool absent = false;  // the system lacks the address (no IPv6): not counted
    PortBlock block = PortBlock::None;  // why it failed
    int systemError = 0;
    std::string systemText;
};

// One bind of the port on the address, by each system's sockets; the socket
// is closed before it returns. Raises a SystemError when no IPv4 socket can
// be made.
PortBindAttempt TryPortBind(const PortBindAddress& where, int port);

// Taken at the first bind that failed for a reason other than an absent
// address; free when every other bind succeeded.
PortCheck JudgePortBinds(std::span<const PortBindAttempt> attempts);

}  // namespace tv::platform
