// Who keeps a server off its port, as a Windows user knows it, and what to
// do about it: the reason of a taken port, its holder named by the services
// its process hosts (HTTP.sys and its common users for PID 4), and the
// advice after a start that failed on a taken port.
#pragma once

#include <string>
#include <vector>

#include "core/Context.h"
#include "core/Service.h"
#include "platform/Platform.h"

namespace tv {

// The reason of a taken port for the start line ("本机上已有程序使用此端口").
std::string PortBlockText(const Context& ctx, const platform::PortCheck& check);

// The pure rules for naming a holder.

// The running services that the process hosts; none for an unknown process (0).
std::vector<platform::RunningService> ServicesOfProcess(unsigned long pid,
                                                        const std::vector<platform::RunningService>& running);
// The common users of the kernel's HTTP server (HTTP.sys) among the running
// services, in this order: the World Wide Web Publishing Service (W3SVC),
// Windows Remote Management (WinRM, only on its ports 5985 and 5986), the Web
// Deployment Agent (MsDepSvc), BranchCache (PeerDistSvc) and SQL Server
// Reporting Services (ReportServer, ReportServer$<instance>,
// SQLServerReportingServices, PowerBIReportServer). Keys compare without
// letter case.
std::vector<platform::RunningService> HttpSysUsers(int port, const std::vector<platform::RunningService>& running);

// Who holds a port.
struct PortHolder {
    int port = 0;
    platform::PortCheck check;        // why the port is taken, when it was checked
    platform::PortListener listener;  // the listening program, when one was seen
    bool servicesKnown = false;       // the service manager told which services run
    std::string servicesError;        // else why not
    std::vector<platform::RunningService> services;      // hosted by the listener's process
    std::vector<platform::RunningService> httpSysUsers;  // for HTTP.sys (PID 4): its common users that run

    bool HttpSys() const { return listener.found && listener.pid == 4; }
    // Whether the holder is the named service itself (a start that half happened).
    bool IsService(const std::string& serviceName) const;
};
// Looks up the listener of a taken port and the services behind it (one
// question to the service manager).
PortHolder FindPortHolder(Context& ctx, int port, const platform::PortCheck& check);
// The same for a listener looked up already.
PortHolder FindPortHolder(Context& ctx, int port, const platform::PortCheck& check,
                          const platform::PortListener& listener);

// One line that says who holds the port: the services and their program
// ("端口 3306 被服务 MySQL80 占用（mysqld.exe，PID 2345）。"), HTTP.sys with its
// users that run, the program and its PID, the system's refusal of a bind,
// or that the holder could not be told.
std::string PortOwnerText(const Context& ctx, const PortHolder& holder);
// Looks the holder up and words it.
std::string PortOwnerText(Context& ctx, int port);
std::string PortOwnerText(Context& ctx, int port, const platform::PortListener& listener);

// The advice after a start of the service that failed because its port is
// taken, instead of "try again later": the service cannot use the port, and
// the cures: stop the holder (its services, its program, HTTP.sys's users),
// or let the start change the port ("自动更改端口号"; another port when that
// is on already). Every flow that ends on a taken port gives this line.
std::string TakenPortAdvice(const Context& ctx, ServiceId service, const PortHolder& holder);

}  // namespace tv
