// Connecting to both loopback addresses of a port at once: each system's
// sockets code provides it; the port check and the readiness probe use it.
#pragma once

#include <functional>

namespace tv::platform {

struct LoopbackConnects {
    bool ipv4Known = false;  // the outcome on 127.0.0.1 is known
    bool ipv4 = false;       // and it accepted
    bool ipv6Known = false;  // the same for [::1]
    bool ipv6 = false;
};

// Connects to 127.0.0.1 and [::1] on the port at once, both under one time
// limit, until both outcomes are known or enough(the outcomes so far) says
// they suffice. Raises a SystemError when no IPv4 socket can be made; without
// IPv6 the [::1] outcome is known at once: refused. The sockets are closed
// before returning.
LoopbackConnects ConnectLoopback(int port, int timeoutMs, const std::function<bool(const LoopbackConnects&)>& enough);

}  // namespace tv::platform
