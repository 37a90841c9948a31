#include "app/StackFlow.h"

#include <string>

#include "database/MySqlPassword.h"
#include "serverconfig/Templates.h"
#include "services/ServiceControl.h"
#include "services/StartDiagnosis.h"
#include "stack/Language.h"

namespace tv {

bool StartAllServices(Context& ctx) {
    ctx.log.LogMessage("");
    ctx.log.LogMessage(Translate(ctx, "message/starting", "正在启动......"));
    ApplyServerConfig(ctx);
    ctx.log.LogMessage(Translate(ctx, "message/applyServerConfig", "已应用服务器配置。"));

    const bool apacheRuns =
        RestartService(ctx, ServiceId::Apache, false) || RestartService(ctx, ServiceId::Apache, true);
    bool result = false;
    ServiceId failed = ServiceId::Apache;
    StartFailure failure;
    if (!apacheRuns) {
        failure = ExplainStartFailure(ctx, failed);
    } else {
        result = RestartService(ctx, ServiceId::Mysql, false) || RestartService(ctx, ServiceId::Mysql, true);
        failed = ServiceId::Mysql;
        if (!result) failure = ExplainStartFailure(ctx, failed);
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
    } else if (failure.portTaken) {
        // Trying again later would fail the same way: what to do instead.
        ctx.log.LogMessage(TakenPortAdvice(ctx, failed, failure.holder));
    } else {
        ctx.log.LogMessage(Translate(ctx, "message/failedAndTry", "启动失败，请稍后重试。"));
    }
    return result;
}

bool StopAllServices(Context& ctx) {
    ctx.log.LogMessage("");
    ctx.log.LogMessage(Translate(ctx, "message/stoping", "正在停止......"));
    bool result = StopService(ctx, ServiceId::Apache);
    if (result) result = StopService(ctx, ServiceId::Mysql);
    return result;
}

}  // namespace tv
