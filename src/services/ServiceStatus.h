// Service status through "sc query", and whether a service belongs to this bundle.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/CommandRunner.h"
#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// How long a pending state is asked again (every 100 ms) before "unknown".
constexpr unsigned kPendingBoundMs = 60000;
// The pause between two queries of a pending service.
constexpr unsigned kPendingRetryMs = 100;

// The state "sc query" output gives: running, stopped, missing, unknown, or
// pending for a state that is still changing. The first line holding one of
// the upper-case search words decides. Pure; no side effects.
ServiceState ServiceStatusFromScOutput(std::span<const std::string_view> lines);

// What sc or net printed when the service manager refused or failed a
// request: the error number and the system's text (UTF-8).
struct ToolError {
    int code = 0;           // 0: the tool reported no error
    std::string text;       // "Access is denied."
    std::string operation;  // sc's failing call ("OpenService", "OpenSCManager"); empty for net
    explicit operator bool() const { return code != 0; }
};
// The pure rules read lines decoded to UTF-8.
// sc: "[SC] <call> FAILED <N>:" (the word FAILED is translated on some
// systems), the text on the next line that is not blank.
ToolError ScError(std::span<const std::string_view> lines);
// net: a line with an error number among words of "error" ("System error 5
// has occurred.", "发生系统错误 5。"), the text on the next line that is not
// blank; or "NET HELPMSG <N>" with the text on the line before.
ToolError NetError(std::span<const std::string_view> lines);
// The same for a tool's output as it came (in the console code page).
ToolError ScErrorOf(const CommandOutput& output);
ToolError NetErrorOf(const CommandOutput& output);
// Access denied (5): the panel runs without administrator rights.
bool NeedsAdministrator(const ToolError& error);
// The service manager itself could not be reached (its call failed, or the
// system's remote procedure call service is unavailable).
bool ServiceManagerUnavailable(const ToolError& error);

// The activity log's line for a service command that the service manager
// refused or failed: the command, the system's text and number, and, when
// that is the cause, that the panel needs administrator rights.
std::string ToolErrorText(const Context& ctx, const std::string& commandLine, const ToolError& error);
// That the panel needs administrator rights, and how to give them.
std::string NeedAdministratorText(const Context& ctx);

// One "sc query" of the service: its state, pending included. Nothing is
// recorded or traced. refusal, when given, receives what sc reported when the
// state is unknown.
ServiceState QueryServiceState(Context& ctx, ServiceId service, ToolError* refusal = nullptr);

// Running, stopped, missing (not installed) or unknown, a pending state
// waited out; its word is recorded into the Status of ApacheConfig or
// MysqlConfig. refusal, when given, receives what sc reported when the state
// is unknown because the query was refused or failed.
ServiceState GetServiceStatus(Context& ctx, ServiceId service, ToolError* refusal = nullptr);

}  // namespace tv
