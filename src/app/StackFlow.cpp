#include "app/StackFlow.h"

#include <string>

#include "database/MySqlPassword.h"
#include "serverconfig/Templates.h"
#include "services/ServerLogs.h"
#include "services/ServiceControl.h"
#include "services/ServiceOwner.h"
#include "services/ServiceStatus.h"
#include "services/StartDiagnosis.h"
#include "stack/Language.h"

namespace tv {

namespace {

// Asks again for a service that a flow ended before it got to: the window
// shows what the records say.
void RefreshRecord(Context& ctx, ServiceId service) {
    if (GetServiceStatus(ctx, service) == ServiceState::Running) LookUpRegistration(ctx, service);
}

bool BringUp(Context& ctx, ServiceId service, bool& declined) {
    return RestartService(ctx, service, false, &declined) || (!declined && RestartService(ctx, service, true, &declined));
}

}  // namespace

bool StartAllServices(Context& ctx) {
    ctx.log.LogMessage("");
    ctx.log.LogMessage(Translate(ctx, "message/starting", "正在启动......"));
    if (!ApplyServerConfig(ctx)) {
        // Servers started on files the product cannot follow (its database
        // port) would run while the product fails: nothing is registered or
        // started.
        ctx.log.LogMessage(Translate(ctx, "message/configNotWrittenNoStart",
                                     "服务器配置没有完全写入，因此没有注册或启动任何服务。解决后请再次启动。"));
        return false;
    }
    ctx.log.LogMessage(Translate(ctx, "message/applyServerConfig", "已应用服务器配置。"));
    // The servers' logs are marked again before the first attempt of each.
    for (ServiceId service : {ServiceId::Apache, ServiceId::Mysql}) LogMarksOf(ctx, service).clear();

    // A re-registration the user declined is not asked again by a second attempt.
    bool declined = false;
    ServiceId failed = ServiceId::Apache;
    const bool apacheRuns = BringUp(ctx, ServiceId::Apache, declined);
    bool result = false;
    StartFailure failure;
    if (!apacheRuns) {
        if (!declined) failure = ExplainStartFailure(ctx, failed);
        RefreshRecord(ctx, ServiceId::Mysql);
    } else {
        failed = ServiceId::Mysql;
        result = BringUp(ctx, ServiceId::Mysql, declined);
        if (!result && !declined) failure = ExplainStartFailure(ctx, failed);
    }

    if (result) {
        ctx.log.LogFormat(Translate(ctx, "message/isRunning", "%s正在运行，点击“访问”按钮来使用。"),
                          {ctx.ProductSystemConfig.Title});
        // The port actually in effect, after any automatic change.
        ctx.log.LogFormat(Translate(ctx, "message/visitInBrowser", "你也可以直接在浏览器访问：%s"),
                          {"http://127.0.0.1:" + std::to_string(ctx.ApacheConfig.Port) + "/" +
                           ctx.ReadConfigIni("product/main", "")});
        LogProductAnswer(ctx);
        CheckMySqlPassword(ctx);
        return result;
    }
    // Half a stack is no stopped one: the window offers Stop and a new Start.
    // Said before the closing line, which tells what to do.
    const ServiceId other = failed == ServiceId::Apache ? ServiceId::Mysql : ServiceId::Apache;
    if (RunsForThisBundle(ctx, failed))
        ctx.log.LogFormat(Translate(ctx, "message/partlyRunningNotReady", "%s 在运行但没有接受连接：可以停止服务器，或再次启动。"),
                          {ServerName(failed)});
    else if (RunsForThisBundle(ctx, other))
        ctx.log.LogFormat(Translate(ctx, "message/partlyRunning", "%s 在运行，%s 没有运行：可以停止 %s，或再次启动。"),
                          {ServerName(other), ServerName(failed), ServerName(other)});
    if (declined && OwnerOf(ctx, failed) == RegistrationOwner::Stale)
        ctx.log.LogFormat(Translate(ctx, "message/staleServiceKept", "%s 仍是从 %s 注册的旧服务，本程序包的 %s 没有启动。"),
                          {ServiceName(ctx, failed), OtherBundleOf(ctx, failed), ServerName(failed)});
    else if (declined && OwnerOf(ctx, failed) == RegistrationOwner::Unknown)
        ctx.log.LogFormat(Translate(ctx, "message/unknownOwnerKept", "%s 仍不知属于哪个程序包，本程序包的 %s 没有启动。"),
                          {ServiceName(ctx, failed), ServerName(failed)});
    else if (declined)
        ctx.log.LogFormat(Translate(ctx, "message/otherBundleKept", "%s 仍是 %s 中的程序包的服务，本程序包的 %s 没有启动。"),
                          {ServiceName(ctx, failed), OtherBundleOf(ctx, failed), ServerName(failed)});
    else if (failure.portTaken)
        // Trying again later would fail the same way: what to do instead.
        ctx.log.LogMessage(TakenPortAdvice(ctx, failed, failure.holder));
    else
        ctx.log.LogMessage(Translate(ctx, "message/failedAndTry", "启动失败，请稍后重试。"));
    return result;
}

bool StopAllServices(Context& ctx) {
    ctx.log.LogMessage("");
    ctx.log.LogMessage(Translate(ctx, "message/stoping", "正在停止......"));
    bool result = StopService(ctx, ServiceId::Apache);
    if (result)
        result = StopService(ctx, ServiceId::Mysql);
    else
        RefreshRecord(ctx, ServiceId::Mysql);
    return result;
}

bool UninstallStack(Context& ctx) {
    ctx.log.LogMessage("");
    bool runs = false;
    for (ServiceId service : {ServiceId::Apache, ServiceId::Mysql})
        if (GetServiceStatus(ctx, service) == ServiceState::Running && LookUpRegistration(ctx, service).thisBundle)
            runs = true;
    if (runs && !ctx.prompts.Confirm(Translate(ctx, "message/uninstallRunningTip",
                                               "本程序包的服务器正在运行，卸载服务会先停止它们。是否继续？"))) {
        ctx.log.LogMessage(Translate(ctx, "message/uninstallCancelled", "已取消卸载服务。"));
        return false;
    }
    return UninstallAllServices(ctx);
}

}  // namespace tv
