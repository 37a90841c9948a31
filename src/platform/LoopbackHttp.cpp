/*
 * Builds the probe's request, tells when enough of the answer has been read, and sorts that answer
 * into silence, a valid status line or something else.
 */
#include "platform/LoopbackHttp.h"

#include <cstdio>

namespace tv::platform {

std::string LoopbackGetRequest(int port, const std::string& path) {
    return "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
}

bool HttpHeadComplete(std::string_view head) {
    return head.find('\n') != std::string_view::npos || head.size() >= kHttpHeadLimit;
}

HttpProbe JudgeHttpAnswer(const std::string& head) {
    HttpProbe probe;
    probe.outcome = HttpProbe::Outcome::NoAnswer;
    if (head.empty()) return probe;
    // "HTTP/1.1 200 OK"
    int major = 0, minor = 0, status = 0;
    char space = 0;
    // %c takes the character right after the minor version, so "HTTP/1.1x200" fails on the space;
    // %3d stops after three digits, and a status such as 99 counts as NotHttp.
    if (std::sscanf(head.c_str(), "HTTP/%d.%d%c%3d", &major, &minor, &space, &status) == 4 && space == ' ' &&
        status >= 100 && status <= 999) {
        probe.outcome = HttpProbe::Outcome::Answered;
        probe.status = status;
    } else {
        probe.outcome = HttpProbe::Outcome::NotHttp;
    }
    return probe;
}

}  // namespace tv::platform
