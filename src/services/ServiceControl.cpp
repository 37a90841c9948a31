#include "services/ServiceControl.h"

#include <optional>

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "services/ApacheConfigCheck.h"
#include "services/Ports.h"
#include "services/ServerLogs.h"
#include "services/ServiceInstall.h"
#include "services/PortDiagnosis.h"
#include "services/ServiceOwner.h"
#include "services/ServiceStatus.h"
#include "services/ServiceWait.h"
#include "stack/CommandTimeouts.h"
#include "stack/Language.h"

namespace tv {

namespace {

CommandOutput Run(Context& ctx, const std::string& commandLine) {
    // Every decision comes from a fresh status query; the output only tells
    // the user why a step failed. A tool that hung is ended (which does not
    // end the service: the service manager runs it) and says what it had.
    try {
        return ExecuteCommand(ctx, commandLine, false, true, std::chrono::seconds(60));
    } catch (const CommandTimeout& timeout) {
        LogCommandTimeout(ctx, timeout);
        return timeout.Output();
    }
}

// After an installation: the service exists. An installer that reported no
// success changed nothing to wait for; one fresh query decides then.
ServiceState AwaitInstalled(Context& ctx, ServiceId service, bool installed) {
    const ServiceWaitResult wait = WaitForService(
        ctx, service, ServiceGoal::Installed, installed ? ServiceDeadlineMs(service, ServiceGoal::Installed) : 0);
    if (installed && wait.outcome == WaitOutcome::Deadline)
        ctx.log.LogFormat(Translate(ctx, "message/installTimedOut", "服务 %s 在 %d 秒内没有出现在服务管理器中。"),
                          {ServiceName(ctx, service), static_cast<int>(wait.deadlineMs / 1000)});
    return wait.state;
}

// Why a start that "net start" began did not end ready, beyond "失败。".
void LogStartWaitFailure(Context& ctx, ServiceId service, const ServiceWaitResult& wait) {
    if (wait.outcome != WaitOutcome::Deadline) return;
    const int seconds = static_cast<int>(wait.deadlineMs / 1000);
    if (wait.state == ServiceState::Running)
        ctx.log.LogFormat(Translate(ctx, "message/portNotAccepting",
                                    "%s 报告已在运行，但 %d 秒内端口 %d 没有在 %s 上接受连接。"),
                          {ServerName(service), seconds, wait.port,
                           !wait.portAnswer.ipv4 ? "127.0.0.1" : "[::1]"});
    else
        ctx.log.LogFormat(Translate(ctx, "message/startTimedOut", "%s 在 %d 秒内没有启动完成（状态：%s）。"),
                          {ServerName(service), seconds, StatusWord(wait.state)});
}

// The stop of a service whose state (status, with refusal telling why an
// unknown one is not known) was just asked: each flow asks once.
struct StopEnd {
    bool ok = true;                               // StopService's result
    ServiceState state = ServiceState::Unknown;  // the state the service is left in
};
StopEnd StopFromState(Context& ctx, ServiceId service, ServiceState status, const ToolError& refusal,
                      bool evenAnotherBundles) {
    const std::string& serviceName = ServiceName(ctx, service);
    ctx.console.ConsoleLog("> StopService", serviceName + "  ");
    bool result = true;
    ServiceState after = status;
    // Asked before the progress line: whose it is may take a line of its own.
    // A stale registration's server (its program is gone) is nobody's and
    // may be stopped; one whose owner is not known is left as another's.
    const RegistrationOwner owner = !evenAnotherBundles && status == ServiceState::Running
                                        ? LookUpRegistration(ctx, service).owner
                                        : RegistrationOwner::ThisBundle;
    ctx.log.LogFormat(Translate(ctx, "message/stoppingService", "正在停止服务：%s..."), {serviceName});
    const ActivityLog::Line stopLine = ctx.log.CurrentLine();

    if (owner == RegistrationOwner::AnotherBundle) {
        ctx.log.AppendLogText(Translate(ctx, "message/otherBundleNotStopped", "这是另一个程序包的服务，未停止。"));
    } else if (owner == RegistrationOwner::Unknown) {
        ctx.log.AppendLogText(
            Translate(ctx, "message/unknownOwnerNotStopped", "无法确定它属于哪个程序包，未停止。"));
    } else if (status == ServiceState::Missing) {
        ctx.log.AppendLogText(Translate(ctx, "message/serviceNotInstalled", "服务没有安装。"));
    } else if (status == ServiceState::Stopped) {
        ctx.log.AppendLogText(Translate(ctx, "message/serviceStopped", "服务已停止。"));
    } else if (status == ServiceState::Running) {
        const CommandOutput netStop = Run(ctx, "net stop " + serviceName);
        // Stopped means stopped with the port free for the next start.
        const ServiceWaitResult stopped =
            WaitForService(ctx, service, ServiceGoal::Stopped, ServiceDeadlineMs(service, ServiceGoal::Stopped));
        after = stopped.state;
        if (after == ServiceState::Stopped) {
            // The wait may have written its progress lines meanwhile.
            ctx.log.AppendToLine(stopLine, Translate(ctx, "message/serviceStopped", "服务已停止。"));
            // The service is stopped; someone else now answers on its port.
            if (!stopped.Reached())
                ctx.log.LogFormat(Translate(ctx, "message/portTakenAfterStop", "%s 已停止，但其端口仍被占用：%s"),
                                  {ServerName(service), PortOwnerText(ctx, stopped.port)});
        } else {
            result = false;
            ctx.log.LogFormat(Translate(ctx, "message/stopServiceFailed", "无法停止服务，当前状态为：%s..."),
                              {std::string(StatusWord(after))});
            if (const ToolError error = NetErrorOf(netStop))
                ctx.log.LogMessage(ToolErrorText(ctx, "net stop " + serviceName, error));
        }
    } else {
        result = false;
        ctx.log.AppendLogText(Translate(ctx, "message/cannotGetServiceStatus", "无法获取服务状态。"));
        if (refusal) ctx.log.LogMessage(ToolErrorText(ctx, "sc query " + serviceName, refusal));
    }

    ctx.console.ConsoleLog(BoolText(result, "true", "false"), NoValue);
    return {result, after};
}

// A state that a flow goes on from: one still changing or not told (a stop's
// wait that ended so) is asked again, a pending one waited out.
ServiceState Settled(Context& ctx, ServiceId service, ServiceState state, ToolError* refusal) {
    if (state != ServiceState::Pending && state != ServiceState::Unknown) return state;
    return GetServiceStatus(ctx, service, refusal);
}

}  // namespace

ReRegistrationQuestion ReRegistrationQuestionOf(const Context& ctx, ServiceId service,
                                                const ServiceRegistration& registration, ServiceState status) {
    const std::string& serviceName = ServiceName(ctx, service);
    const std::string& here = ctx.OsEnvironment.Location;
    // The specified question opens it; the details name the service and the folders.
    const std::string opening = Translate(ctx, "message/wrongServiceTip", "服务安装路径不正确。是否重新安装？");
    switch (registration.owner) {
        case RegistrationOwner::Stale:
            return {opening + "\n" +
                        FormatText(Translate(ctx, "message/staleServiceTip",
                                             "服务 %s 原来注册自 %s（那里已没有它的程序，程序包已被移动或改名），"
                                             "本程序包现在位于 %s。"),
                                   {serviceName, registration.folder, here}),
                    DefaultAnswer::Yes};
        case RegistrationOwner::Unknown:
            // Perhaps another bundle's running server: Enter keeps it.
            return {FormatText(Translate(ctx, "message/serviceOwnerUnknown", "无法确定服务 %s 属于哪个程序包：%s"),
                               {serviceName, registration.reason}) +
                        "\n" +
                        FormatText(Translate(ctx, "message/unknownOwnerServiceTip",
                                             "是否重新安装为本程序包（%s）的服务？如果它属于另一个程序包，"
                                             "那个程序包的服务器将被停止。"),
                                   {here}),
                    DefaultAnswer::No};
        case RegistrationOwner::AnotherBundle:
        case RegistrationOwner::ThisBundle:
            break;
    }
    std::string text = opening + "\n" +
                       FormatText(Translate(ctx, "message/otherBundleServiceTip",
                                            "服务 %s 是从 %s 中的程序包注册的，不是本程序包（%s）的。"),
                                  {serviceName, registration.folder, here});
    // Yes would stop the other bundle's running server: Enter must not.
    if (status != ServiceState::Running) return {text, DefaultAnswer::Yes};
    text += "\n" + Translate(ctx, "message/otherBundleServerStops", "那个程序包正在运行的服务器将被停止。");
    return {text, DefaultAnswer::No};
}

bool RestartService(Context& ctx, ServiceId service, bool again, bool* declined) {
    const std::string& serviceName = ServiceName(ctx, service);
    ctx.console.ConsoleLog("> RestartService", serviceName + ":" + "force ");
    const int portBefore = ServicePort(ctx, service);
    if (declined) *declined = false;

    // Why a query left the state unknown, for the log.
    ToolError refusal;
    ServiceState status = GetServiceStatus(ctx, service, &refusal);
    // Whose a running service is, before it is stopped: another bundle's
    // server is stopped only with the user's yes.
    std::optional<ServiceRegistration> registration;
    if (status == ServiceState::Running) {
        registration = LookUpRegistration(ctx, service);
        if (registration->thisBundle) {
            // The stop waits for the service to stop and its port to be free.
            status = Settled(ctx, service, StopFromState(ctx, service, status, refusal, true).state, &refusal);
        }
    } else if (status == ServiceState::Missing) {
        status = AwaitInstalled(ctx, service, InstallService(ctx, service));
    }
    if (!registration) registration = LookUpRegistration(ctx, service);

    // Nothing can be re-registered while the service manager tells neither
    // the state nor the registration: the unknown state is reported below.
    const bool askable = status != ServiceState::Unknown || registration->owner != RegistrationOwner::Unknown;
    if (!registration->thisBundle && askable) {
        if (registration->owner != RegistrationOwner::Unknown)
            ctx.log.LogMessage(Translate(ctx, "message/wrongService", "服务安装路径不正确。"));
        const ReRegistrationQuestion question = ReRegistrationQuestionOf(ctx, service, *registration, status);
        if (!ctx.prompts.Confirm(question.text, question.preset)) {
            if (declined) *declined = true;
            return false;
        }
        // The removal stops the other bundle's server and waits for the service to be gone.
        UninstallService(ctx, service, true);
        status = AwaitInstalled(ctx, service, InstallService(ctx, service));
    }

    if (status == ServiceState::Unknown) {
        // Nothing can be started without the state: say why it is not known.
        ctx.log.LogFormat(Translate(ctx, "message/serviceStatusUnknown", "无法获取服务 %s 的状态。"), {serviceName});
        if (refusal) ctx.log.LogMessage(ToolErrorText(ctx, "sc query " + serviceName, refusal));
    }

    // A service that refused to stop is still running here and counts as a
    // success without having been restarted.
    bool result = status == ServiceState::Running;
    if (status == ServiceState::Stopped) {
        // What the server writes from here on is this start's (a second
        // attempt adds to the first's).
        if (LogMarksOf(ctx, service).empty()) MarkServerLogs(ctx, service);
        if (again)
            ctx.log.LogFormat(Translate(ctx, "message/startingServiceAgain", "再次尝试启动服务：%s(P%s)..."),
                              {serviceName, portBefore});
        else
            ctx.log.LogFormat(Translate(ctx, "message/startingService", "正在启动服务：%s(P%s)..."),
                              {serviceName, portBefore});
        // The outcome goes on this line, also after the wait's progress lines.
        const ActivityLog::Line startLine = ctx.log.CurrentLine();
        const int port = ResolveServicePort(ctx, service, again);
        // Who holds the port that was left, looked up while it still does.
        platform::PortListener holder;
        if (port != portBefore) holder = ctx.probe.FindListener(portBefore);
        // Apache with a broken configuration is not started at all.
        ApacheConfigTest configTest;
        if (service == ServiceId::Apache) configTest = TestApacheConfig(ctx);
        const bool configRefused = configTest.ran && !configTest.ok;
        ServiceWaitResult started;
        CommandOutput netStart;
        if (!configRefused) {
            netStart = Run(ctx, "net start " + serviceName);
            // Started means running and answering on its port.
            started = WaitForService(ctx, service, ServiceGoal::Started, ServiceDeadlineMs(service, ServiceGoal::Started));
        }
        result = started.Reached();
        if (result) {
            ctx.log.LogFormat(Translate(ctx, "message/startedService", "成功启动服务，端口号为：%s"), {port});
        } else {
            ctx.log.AppendToLine(startLine, Translate(ctx, "message/failed", "失败。"));
            if (configRefused) {
                LogApacheConfigFailure(ctx, configTest);
            } else {
                LogStartWaitFailure(ctx, service, started);
                // What the service manager said: refused, or the server ended.
                if (const ToolError error = NetErrorOf(netStart))
                    ctx.log.LogMessage(ToolErrorText(ctx, "net start " + serviceName, error));
            }
        }
        // Named after the outcome, so that the start line stays one line. A
        // second attempt moves a free port too: then only a listener is named.
        if (port != portBefore && (holder.found || !again))
            ctx.log.LogMessage(PortOwnerText(ctx, portBefore, holder));
    }

    ctx.console.ConsoleLog("  RestartService Result: " + BoolText(result, "true", "false"), NoValue);
    return result;
}

bool StopService(Context& ctx, ServiceId service, bool evenAnotherBundles) {
    ToolError refusal;
    const ServiceState status = GetServiceStatus(ctx, service, &refusal);
    return StopFromState(ctx, service, status, refusal, evenAnotherBundles).ok;
}

bool UninstallService(Context& ctx, ServiceId service, bool evenAnotherBundles) {
    const std::string& serviceName = ServiceName(ctx, service);
    ToolError refusal;
    ServiceState status = GetServiceStatus(ctx, service, &refusal);
    // Another bundle's service is neither stopped nor removed; nothing of
    // this bundle's is registered under the name. One whose owner is not
    // known is left alike; a stale one goes.
    const RegistrationOwner owner = !evenAnotherBundles && status != ServiceState::Missing
                                        ? LookUpRegistration(ctx, service).owner
                                        : RegistrationOwner::ThisBundle;
    if (owner == RegistrationOwner::AnotherBundle || owner == RegistrationOwner::Unknown) {
        ctx.log.LogFormat(Translate(ctx, "message/uninstallingService", "正在卸载服务：%s..."), {serviceName});
        if (owner == RegistrationOwner::AnotherBundle)
            ctx.log.AppendLogText(Translate(ctx, "message/otherBundleNotRemoved", "这是另一个程序包的服务，未卸载。"));
        else
            ctx.log.AppendLogText(
                Translate(ctx, "message/unknownOwnerNotRemoved", "无法确定它属于哪个程序包，未卸载。"));
        return true;
    }
    status = Settled(ctx, service, StopFromState(ctx, service, status, refusal, true).state, nullptr);
    bool result = false;
    ctx.log.LogFormat(Translate(ctx, "message/uninstallingService", "正在卸载服务：%s..."), {serviceName});
    const ActivityLog::Line uninstallLine = ctx.log.CurrentLine();

    refusal = ToolError{};
    if (status != ServiceState::Missing) {
        refusal = ScErrorOf(Run(ctx, "sc delete " + serviceName));
        status = WaitForService(ctx, service, ServiceGoal::Removed, ServiceDeadlineMs(service, ServiceGoal::Removed))
                     .state;
    }
    // A service still reported at the deadline (marked for deletion while
    // something holds it open) counts as not removed.
    if (status == ServiceState::Missing) {
        ctx.log.AppendToLine(uninstallLine, Translate(ctx, "message/uninstallSuccess", "成功卸载。"));
        result = true;
    } else {
        ctx.log.AppendToLine(uninstallLine, Translate(ctx, "message/uninstallFailed", "无法卸载服务，请重试。"));
        if (refusal) ctx.log.LogMessage(ToolErrorText(ctx, "sc delete " + serviceName, refusal));
    }
    return result;
}

bool UninstallAllServices(Context& ctx) {
    if (!UninstallService(ctx, ServiceId::Apache)) UninstallService(ctx, ServiceId::Apache);
    bool result = UninstallService(ctx, ServiceId::Mysql);
    if (!result) result = UninstallService(ctx, ServiceId::Mysql);
    return result;
}

}  // namespace tv
