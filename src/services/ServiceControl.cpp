#include "services/ServiceControl.h"

#include "core/CommandRunner.h"
#include "services/Ports.h"
#include "services/ServiceInstall.h"
#include "services/ServiceStatus.h"
#include "stack/Language.h"

namespace tv {

namespace {

// The service manager needs this long after a stop, an installation, a
// removal and a "net start" before a query tells the outcome.
constexpr unsigned kSettleMs = 3000;

void Run(Context& ctx, const std::string& commandLine) {
    // The output is not examined: every decision comes from a fresh status query.
    ExecuteCommand(ctx, commandLine, false, true);
}

}  // namespace

bool RestartService(Context& ctx, const std::string& serviceName, bool again) {
    ctx.console.ConsoleLog("> RestartService", serviceName + ":" + "force ");
    const int portBefore =
        serviceName == ctx.ApacheConfig.ServiceName ? ctx.ApacheConfig.Port : ctx.MysqlConfig.Port;

    std::string status = GetServiceStatus(ctx, serviceName);
    if (status == "running") {
        StopService(ctx, serviceName);
        ctx.clock.Sleep(kSettleMs);
        status = GetServiceStatus(ctx, serviceName);
    } else if (status == "failed") {
        InstallService(ctx, serviceName);
        ctx.clock.Sleep(kSettleMs);
        status = GetServiceStatus(ctx, serviceName);
    }

    if (!CheckServicePath(ctx, serviceName)) {
        ctx.log.LogMessage(Translate(ctx, "message/wrongService", "服务安装路径不正确。"));
        if (!ctx.prompts.Confirm(Translate(ctx, "message/wrongServiceTip", "服务安装路径不正确。是否重新安装？")))
            return false;
        UninstallService(ctx, serviceName);
        ctx.clock.Sleep(kSettleMs);
        InstallService(ctx, serviceName);
        ctx.clock.Sleep(kSettleMs);
        status = GetServiceStatus(ctx, serviceName);
    }

    if (status == "stopped") {
        if (again)
            ctx.log.LogFormat(Translate(ctx, "message/startingServiceAgain", "再次尝试启动服务：%s(P%s)..."),
                              {serviceName, portBefore});
        else
            ctx.log.LogFormat(Translate(ctx, "message/startingService", "正在启动服务：%s(P%s)..."),
                              {serviceName, portBefore});
        const int port = ResolveServicePort(ctx, serviceName, again);
        Run(ctx, "net start " + serviceName);
        ctx.clock.Sleep(kSettleMs);
        status = GetServiceStatus(ctx, serviceName);
        if (status == "running")
            ctx.log.LogFormat(Translate(ctx, "message/startedService", "成功启动服务，端口号为：%s"), {port});
        else
            ctx.log.AppendLogText(Translate(ctx, "message/failed", "失败。"));
    }

    // A service that refused to stop is still running here and counts as a
    // success without having been restarted.
    const bool result = status == "running";
    ctx.console.ConsoleLog("  RestartService Result: " + BoolText(result, "true", "false"), NoValue);
    return result;
}

bool StopService(Context& ctx, const std::string& serviceName) {
    ctx.console.ConsoleLog("> StopService", serviceName + "  ");
    bool result = true;
    ctx.log.LogFormat(Translate(ctx, "message/stoppingService", "正在停止服务：%s..."), {serviceName});

    const std::string status = GetServiceStatus(ctx, serviceName);
    if (status == "failed") {
        ctx.log.AppendLogText(Translate(ctx, "message/serviceNotInstalled", "服务没有安装。"));
    } else if (status == "stopped") {
        ctx.log.AppendLogText(Translate(ctx, "message/serviceStopped", "服务已停止。"));
    } else if (status == "running") {
        Run(ctx, "net stop " + serviceName);
        // No pause: a pending state is waited out by the query itself.
        const std::string after = GetServiceStatus(ctx, serviceName);
        if (after == "stopped") {
            ctx.log.AppendLogText(Translate(ctx, "message/serviceStopped", "服务已停止。"));
        } else {
            result = false;
            ctx.log.LogFormat(Translate(ctx, "message/stopServiceFailed", "无法停止服务，当前状态为：%s..."), {after});
        }
    } else {
        result = false;
        ctx.log.AppendLogText(Translate(ctx, "message/cannotGetServiceStatus", "无法获取服务状态。"));
    }

    ctx.console.ConsoleLog(BoolText(result, "true", "false"), NoValue);
    return result;
}

bool UninstallService(Context& ctx, const std::string& serviceName) {
    StopService(ctx, serviceName);
    bool result = false;
    ctx.log.LogFormat(Translate(ctx, "message/uninstallingService", "正在卸载服务：%s..."), {serviceName});

    std::string status = GetServiceStatus(ctx, serviceName);
    if (status != "failed") {
        Run(ctx, "sc delete " + serviceName);
        status = GetServiceStatus(ctx, serviceName);
    }
    // A service still reported right after "sc delete" (marked for deletion)
    // counts as not removed.
    if (status == "failed") {
        ctx.log.AppendLogText(Translate(ctx, "message/uninstallSuccess", "成功卸载。"));
        result = true;
    } else {
        ctx.log.AppendLogText(Translate(ctx, "message/uninstallFailed", "无法卸载服务，请重试。"));
    }
    return result;
}

bool UninstallAllServices(Context& ctx) {
    const std::string apache = ctx.ApacheConfig.ServiceName;
    const std::string mysql = ctx.MysqlConfig.ServiceName;
    if (!UninstallService(ctx, apache)) UninstallService(ctx, apache);
    bool result = UninstallService(ctx, mysql);
    if (!result) result = UninstallService(ctx, mysql);
    return result;
}

}  // namespace tv
