// The readiness probe, the same on every system over its ConnectLoopback.
#include "platform/LoopbackConnect.h"
#include "platform/Platform.h"

namespace tv::platform {

LoopbackAccept ProbeLoopbackPort(int port, int timeoutMs) {
    LoopbackAccept answer;
    if (port <= 0 || port > 65535) return answer;
    bool looked = false;
    const LoopbackConnects connects = ConnectLoopback(port, timeoutMs, [&](const LoopbackConnects& so) {
        // 127.0.0.1 accepts and [::1] has not answered yet: a refusal may take
        // the whole time limit (Windows), so the listener table tells whether
        // there is anything to wait for.
        if (!so.ipv4 || so.ipv6Known) return false;
        if (!looked) {
            answer.ipv6Listening = ListensOnIpv6Loopback(port);
            looked = true;
        }
        return !answer.ipv6Listening;
    });
    answer.ipv4 = connects.ipv4;
    answer.ipv6 = connects.ipv6;
    if (answer.ipv6)
        answer.ipv6Listening = true;
    else if (answer.ipv4 && !looked)
        answer.ipv6Listening = ListensOnIpv6Loopback(port);
    return answer;
}

}  // namespace tv::platform
