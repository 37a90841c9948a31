// The loopback HTTP probe's exchange as pure functions: what it sends and how
// it reads what comes back. Each system's sockets only carry the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace tv::platform {

// The probe's request: an HTTP/1.0 GET of path (starting with "/") from
// 127.0.0.1:port that asks the server to close after its answer.
std::string LoopbackGetRequest(int port, const std::string& path);

// Only the status line matters: reading stops at its line end, or after this
// many bytes of an answer that has none.
inline constexpr std::size_t kHttpHeadLimit = 1024;
bool HttpHeadComplete(std::string_view head);

// What the first bytes of an answer say: Answered with the status code of a
// status line ("HTTP/1.1 200 OK"), NotHttp for anything else, NoAnswer when
// nothing came.
HttpProbe JudgeHttpAnswer(const std::string& head);

}  // namespace tv::platform
