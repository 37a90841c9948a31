#include "services/ServiceControl.h"

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "services/Ports.h"
#include "services/ServiceInstall.h"
#include "services/PortDiagnosis.h"
#include "services/ServiceStatus.h"
#include "stack/Language.h"

namespace tv {

namespace {

// The service manager needs this long after a stop, an installation, a
// removal and a "net start" before a query tells the outcome.
constexpr unsigned kSettleMs = 3000;

CommandOutput Run(Context& ctx, const std::string& commandLine) {
    // Every decision comes from a fresh status query; the output only tells
    // the user why a step failed.
    return ExecuteCommand(ctx, commandLine, false, true);
}

}  // namespace

bool RestartService(Context& ctx, ServiceId service, bool again) {
    const std::string& serviceName = ServiceName(ctx, service);
    ctx.console.ConsoleLog("> RestartService", serviceName + ":" + "force ");
    const int portBefore = ServicePort(ctx, service);

    // Why a query left the state unknown, for the log.
    ToolError refusal;
    ServiceState status = GetServiceStatus(ctx, service, &refusal);
    if (status == ServiceState::Running) {
        StopService(ctx, service);
        ctx.clock.Sleep(kSettleMs);
        status = GetServiceStatus(ctx, service, &refusal);
    } else if (status == ServiceState::Missing) {
        InstallService(ctx, service);
        ctx.clock.Sleep(kSettleMs);
        status = GetServiceStatus(ctx, service, &refusal);
    }

    if (!CheckServicePath(ctx, service)) {
        ctx.log.LogMessage(Translate(ctx, "message/wrongService", "服务安装路径不正确。"));
        if (!ctx.prompts.Confirm(Translate(ctx, "message/wrongServiceTip", "服务安装路径不正确。是否重新安装？")))
            return false;
        UninstallService(ctx, service);
        ctx.clock.Sleep(kSettleMs);
        InstallService(ctx, service);
        ctx.clock.Sleep(kSettleMs);
        status = GetServiceStatus(ctx, service, &refusal);
    }

    if (status == ServiceState::Unknown) {
        // Nothing can be started without the state: say why it is not known.
        ctx.log.LogFormat(Translate(ctx, "message/serviceStatusUnknown", "无法获取服务 %s 的状态。"), {serviceName});
        if (refusal) ctx.log.LogMessage(ToolErrorText(ctx, "sc query " + serviceName, refusal));
    }

    if (status == ServiceState::Stopped) {
        if (again)
            ctx.log.LogFormat(Translate(ctx, "message/startingServiceAgain", "再次尝试启动服务：%s(P%s)..."),
                              {serviceName, portBefore});
        else
            ctx.log.LogFormat(Translate(ctx, "message/startingService", "正在启动服务：%s(P%s)..."),
                              {serviceName, portBefore});
        const int port = ResolveServicePort(ctx, service, again);
        // Who holds the port that was left, looked up while it still does.
        platform::PortListener holder;
        if (port != portBefore) holder = ctx.probe.FindListener(portBefore);
        const CommandOutput started = Run(ctx, "net start " + serviceName);
        ctx.clock.Sleep(kSettleMs);
        status = GetServiceStatus(ctx, service);
        if (status == ServiceState::Running) {
            ctx.log.LogFormat(Translate(ctx, "message/startedService", "成功启动服务，端口号为：%s"), {port});
        } else {
            ctx.log.AppendLogText(Translate(ctx, "message/failed", "失败。"));
            // What the service manager said: refused, or the server ended.
            if (const ToolError error = NetErrorOf(started))
                ctx.log.LogMessage(ToolErrorText(ctx, "net start " + serviceName, error));
        }
        // Named after the outcome, so that the start line stays one line. A
        // second attempt moves a free port too: then only a listener is named.
        if (port != portBefore && (holder.found || !again))
            ctx.log.LogMessage(PortOwnerText(ctx, portBefore, holder));
    }

    // A service that refused to stop is still running here and counts as a
    // success without having been restarted.
    const bool result = status == ServiceState::Running;
    ctx.console.ConsoleLog("  RestartService Result: " + BoolText(result, "true", "false"), NoValue);
    return result;
}

bool StopService(Context& ctx, ServiceId service) {
    const std::string& serviceName = ServiceName(ctx, service);
    ctx.console.ConsoleLog("> StopService", serviceName + "  ");
    bool result = true;
    ctx.log.LogFormat(Translate(ctx, "message/stoppingService", "正在停止服务：%s..."), {serviceName});

    ToolError refusal;
    const ServiceState status = GetServiceStatus(ctx, service, &refusal);
    if (status == ServiceState::Missing) {
        ctx.log.AppendLogText(Translate(ctx, "message/serviceNotInstalled", "服务没有安装。"));
    } else if (status == ServiceState::Stopped) {
        ctx.log.AppendLogText(Translate(ctx, "message/serviceStopped", "服务已停止。"));
    } else if (status == ServiceState::Running) {
        const CommandOutput stopped = Run(ctx, "net stop " + serviceName);
        // No pause: a pending state is waited out by the query itself.
        const ServiceState after = GetServiceStatus(ctx, service);
        if (after == ServiceState::Stopped) {
            ctx.log.AppendLogText(Translate(ctx, "message/serviceStopped", "服务已停止。"));
        } else {
            result = false;
            ctx.log.LogFormat(Translate(ctx, "message/stopServiceFailed", "无法停止服务，当前状态为：%s..."),
                              {std::string(StatusWord(after))});
            if (const ToolError error = NetErrorOf(stopped))
                ctx.log.LogMessage(ToolErrorText(ctx, "net stop " + serviceName, error));
        }
    } else {
        result = false;
        ctx.log.AppendLogText(Translate(ctx, "message/cannotGetServiceStatus", "无法获取服务状态。"));
        if (refusal) ctx.log.LogMessage(ToolErrorText(ctx, "sc query " + serviceName, refusal));
    }

    ctx.console.ConsoleLog(BoolText(result, "true", "false"), NoValue);
    return result;
}

bool UninstallService(Context& ctx, ServiceId service) {
    const std::string& serviceName = ServiceName(ctx, service);
    StopService(ctx, service);
    bool result = false;
    ctx.log.LogFormat(Translate(ctx, "message/uninstallingService", "正在卸载服务：%s..."), {serviceName});

    ServiceState status = GetServiceStatus(ctx, service);
    ToolError refusal;
    if (status != ServiceState::Missing) {
        refusal = ScErrorOf(Run(ctx, "sc delete " + serviceName));
        status = GetServiceStatus(ctx, service);
    }
    // A service still reported right after "sc delete" (marked for deletion)
    // counts as not removed.
    if (status == ServiceState::Missing) {
        ctx.log.AppendLogText(Translate(ctx, "message/uninstallSuccess", "成功卸载。"));
        result = true;
    } else {
        ctx.log.AppendLogText(Translate(ctx, "message/uninstallFailed", "无法卸载服务，请重试。"));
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
