// Whose service a name is. Two copies of the bundle on one machine share the
// service names, so "apachetv" may run another copy's server: its registered
// program tells. Such a service is never treated as this bundle's: the
// buttons do not show it as this panel's stack, and Stop and Uninstall leave
// it alone; only a re-registration that the user agreed to takes it over.
// When in doubt it is not ours: a registration that cannot be read is of an
// unknown owner, left alone as another bundle's. A registration whose program
// is gone (its bundle was moved or renamed) is stale: nobody's, so Uninstall
// removes it and Start re-registers it after asking.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// The time limit of sc's status and configuration queries.
inline constexpr std::chrono::seconds kScLimit{10};

// A service's registration as "sc qc" (or the service watch) tells it.
struct ServiceRegistration {
    RegistrationOwner owner = RegistrationOwner::ThisBundle;
    // owner == ThisBundle: a missing service counts as this bundle's (nothing
    // else is registered under the name).
    bool thisBundle = true;
    // The registered program without quotes and arguments; empty when no
    // binary path was told.
    std::string program;
    // Another bundle's or stale: the root of the bundle whose program it is
    // (with its separator), or the program's folder when it does not lie
    // where a bundle keeps it.
    std::string folder;
    // Unknown: why (the tool's error, or what the look at the program met).
    std::string reason;
    // The start type as sc qc tells it ("AUTO_START"); empty when not told.
    std::string startType;
};

// The server's program inside a bundle ("apache\bin\httpd.exe").
const char* BundleProgram(ServiceId service);

// Whether a registered program is there; raises a SystemError when that
// cannot be told.
using ProgramPresence = std::function<bool(const std::string& program)>;

// Pure but for present: the registration of a service whose binary path (the
// value of BINARY_PATH_NAME: the program, quoted or not, and its arguments)
// is given, for this bundle's program ownExe; the bundle's layout puts it at
// BundleProgram(service). A path that holds ownExe is this bundle's (letter
// case counts, so another case or a short 8.3 name is another folder: Start
// then asks); an empty one is unknown.
ServiceRegistration RegistrationOf(std::string_view binaryPath, const std::string& ownExe, ServiceId service,
                                   const ProgramPresence& present);
// The same with the program's presence asked of ctx.files.
ServiceRegistration RegistrationOf(const Context& ctx, ServiceId service, std::string_view binaryPath);

// Asks "sc qc" (with the console trace of the path check), records whose the
// service is and says it in the log when it is not this bundle's. A query
// that failed, was refused or ran out of time gives an unknown owner.
ServiceRegistration LookUpRegistration(Context& ctx, ServiceId service);

// Records whose the service is (OwnerOf, OtherBundleOf). The activity log
// gets a line of its own when the service is another bundle's or stale and
// was not known to be so from that folder ("apachetv is registered by the
// bundle in C:\other\ and runs there..."), and each time its owner is
// unknown, with why. True when it is not this bundle's.
bool NoteRegistration(Context& ctx, ServiceId service, const ServiceRegistration& registration);

}  // namespace tv
