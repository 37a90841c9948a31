// Service status through "sc query", and whether a service belongs to this bundle.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// One "sc query" of the service: its state, pending included. Nothing is
// recorded or traced.
ServiceState QueryServiceState(Context& ctx, ServiceId service);

// Running, stopped, missing (not installed) or unknown, a pending state
// waited out; its word is recorded into the Status of ApacheConfig or
// MysqlConfig.
ServiceState GetServiceStatus(Context& ctx, ServiceId service);
// False only when the service's binary path is not this bundle's executable
// (LookUpRegistration: whose it is is recorded and told once).
bool CheckServicePath(Context& ctx, ServiceId service);

}  // namespace tv
