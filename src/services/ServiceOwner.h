// Whose service a name is. Two copies of the bundle on one machine share the
// service names, so "apachetv" may run another copy's server: its registered
// program tells. Such a service is never treated as this bundle's: the
// buttons do not show it as this panel's stack, and Stop and Uninstall leave
// it alone; only a re-registration that the user agreed to takes it over.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/Context.h"
#include "core/Service.h"

namespace tv {

// The time limit of sc's status and configuration queries.
inline constexpr std::chrono::seconds kScLimit{10};

// A service's registration as "sc qc" (or the service watch) tells it.
struct ServiceRegistration {
    // The registered program without quotes and arguments; empty when no
    // binary path was told (a missing service, no output).
    std::string program;
    // Whether the binary path holds this bundle's program (a missing service,
    // or one whose path was not told, counts as this bundle's).
    bool thisBundle = true;
    // Another bundle's: the root of the bundle whose program it is (with its
    // separator), or the program's folder when it does not lie where a
    // bundle keeps it.
    std::string folder;
    // The start type as sc qc tells it ("AUTO_START"); empty when not told.
    std::string startType;
};

// The server's program inside a bundle ("apache\bin\httpd.exe").
const char* BundleProgram(ServiceId service);

// Pure: the registration of a service whose binary path (the value of
// BINARY_PATH_NAME: the program, quoted or not, and its arguments) is given,
// for this bundle's program ownExe; the bundle's layout puts it at
// BundleProgram(service).
ServiceRegistration RegistrationOf(std::string_view binaryPath, const std::string& ownExe, ServiceId service);
// The registration of the service from the binary path the service watch
// reported (empty: not told, this bundle's).
ServiceRegistration RegistrationOf(const Context& ctx, ServiceId service, std::string_view binaryPath);

// Asks "sc qc" (with the console trace of the path check), records whose the
// service is and says it once in the log when it is another bundle's.
ServiceRegistration LookUpRegistration(Context& ctx, ServiceId service);

// Records whose the service is (OtherBundleOf); when it is another bundle's
// and was not known to be that bundle's, the activity log says so on a line
// of its own ("apachetv is registered by the bundle in C:\other\ and runs
// there..."). True when it is another bundle's.
bool NoteRegistration(Context& ctx, ServiceId service, const ServiceRegistration& registration);

}  // namespace tv
