// The two services of the bundle and their states, as types. The words the
// records, the console and the log carry are made from them at those places.
#pragma once

#include <string>
#include <vector>

#include "core/Context.h"

namespace tv {

enum class ServiceId { Apache, Mysql };

enum class ServiceState {
    Running,
    Stopped,
    Missing,  // not installed
    Pending,  // still changing; never recorded
    Unknown,
};

// "running", "stopped", "failed" (missing), "pending" or "unknown": the
// status word of the records and of the console trace.
const char* StatusWord(ServiceState state);

// The service's name from the stack layout ("apachetv", "mysqltv").
const std::string& ServiceName(const Context& ctx, ServiceId id);

// "Apache" or "MySQL": how the activity log names the server.
const char* ServerName(ServiceId id);

// The service's recorded status word and listening port.
std::string& RecordedStatus(Context& ctx, ServiceId id);
// Records the state's word; a missing service is nobody's any more.
void RecordStatus(Context& ctx, ServiceId id, ServiceState state);
int& ServicePort(Context& ctx, ServiceId id);
// Whose the service of this name is, as last looked up.
RegistrationOwner& OwnerOf(Context& ctx, ServiceId id);
RegistrationOwner OwnerOf(const Context& ctx, ServiceId id);
// The folder that the service of this name was registered from when it is
// not this bundle's (another bundle's root, or a stale registration's old
// folder); empty otherwise, as last looked up.
std::string& OtherBundleOf(Context& ctx, ServiceId id);
const std::string& OtherBundleOf(const Context& ctx, ServiceId id);
// Where the server's logs ended at its last start.
std::vector<LogFileMark>& LogMarksOf(Context& ctx, ServiceId id);
// Whether this bundle's server runs, as last recorded: the service runs and
// is known to be this bundle's (not another bundle's, stale or unknown).
bool RunsForThisBundle(const Context& ctx, ServiceId id);

}  // namespace tv
