#include "app/StackFlow.h"

#include <string>

#include "database/MySqlPassword.h"
#include "serverconfig/Auth.h"
#include "serverconfig/Templates.h"
#include "services/ServiceControl.h"
#include "stack/Language.h"

namespace tv {

namespace {

// Runs a flow between the busy cursor and its final state. An error inside
// the flow would otherwise leave the hourglass and the intermediate state on
// screen; show what the last status queries recorded instead, then let the
// error reach the window.
template <typename Flow>
void RunStackHandler(Context& ctx, StackState during, StackState onTrue, StackState onFalse, Flow flow) {
    if (ctx.MainView) ctx.MainView->SetBusy(true);
    ShowStackState(ctx, during);
    bool result;
    try {
        result = flow();
    } catch (...) {
        if (ctx.MainView) ctx.MainView->SetBusy(false);
        ShowStackState(ctx, RecordedStackState(ctx));
        throw;
    }
    ShowStackState(ctx, result ? onTrue : onFalse);
    if (ctx.MainView) ctx.MainView->SetBusy(false);
}

}  // namespace

bool StartAllServices(Context& ctx) {
    ctx.log.LogMessage("");
    ctx.log.LogMessage(Translate(ctx, "message/starting", "正在启动......"));
    ApplyServerConfig(ctx);
    ctx.log.LogMessage(Translate(ctx, "message/applyServerConfig", "已应用服务器配置。"));

    const bool apacheRuns =
        RestartService(ctx, ServiceId::Apache, false) || RestartService(ctx, ServiceId::Apache, true);
    bool result = false;
    if (apacheRuns)
        result = RestartService(ctx, ServiceId::Mysql, false) || RestartService(ctx, ServiceId::Mysql, true);

    if (result) {
        ctx.log.LogFormat(Translate(ctx, "message/isRunning", "%s正在运行，点击“访问”按钮来使用。"),
                          {ctx.ProductSystemConfig.Title});
        // The port actually in effect, after any automatic change.
        ctx.log.LogMessage("你也可以直接在浏览器访问：http://127.0.0.1:" + std::to_string(ctx.ApacheConfig.Port) + "/" +
                           ctx.ReadConfigIni("product/main", ""));
        CheckMySqlPassword(ctx);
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

StackButtons ComputeStackButtons(const Context& ctx, StackState state) {
    const std::string startCaption = Translate(ctx, "UI/startTarvo", "启动") + ctx.ProductSystemConfig.Title;
    StackButtons b;
    switch (state) {
        case StackState::Stopped:
            b = {true, startCaption, false, Translate(ctx, "UI/stopped", "已停止"), false};
            break;
        case StackState::Starting:
            // Start is clickable only in the stopped state, so the buttons it
            // leaves unchanged are those of the stopped state.
            b = {false, Translate(ctx, "UI/starting", "正在启动"), false, Translate(ctx, "UI/stopped", "已停止"), false};
            break;
        case StackState::Running:
            b = {false, Translate(ctx, "UI/running", "正在运行"), true, Translate(ctx, "UI/stop", "停止"), true};
            break;
        case StackState::Stopping:
            // Likewise Stop is clickable only in the running state.
            b = {false, Translate(ctx, "UI/running", "正在运行"), false, Translate(ctx, "UI/stopping", "正在停止"), true};
            break;
    }
    return b;
}

void ShowStackState(Context& ctx, StackState state) {
    if (ctx.MainView) ctx.MainView->ApplyStackButtons(ComputeStackButtons(ctx, state));
}

StackState RecordedStackState(const Context& ctx) {
    return ctx.ApacheConfig.Status == "running" && ctx.MysqlConfig.Status == "running" ? StackState::Running
                                                                                       : StackState::Stopped;
}

void ButtonRunClick(Context& ctx) {
    RunStackHandler(ctx, StackState::Starting, StackState::Running, StackState::Stopped,
                    [&ctx] { return StartAllServices(ctx); });
}

void ButtonStopClick(Context& ctx) {
    RunStackHandler(ctx, StackState::Stopping, StackState::Stopped, StackState::Running,
                    [&ctx] { return StopAllServices(ctx); });
}

void UninstallServicesCommand(Context& ctx) {
    if (ctx.MainView) ctx.MainView->SetBusy(true);
    try {
        UpdateApacheAuthInfo(ctx);
        ctx.log.LogMessage("");
        UninstallAllServices(ctx);
    } catch (...) {
        // Leave no hourglass behind; show what the last queries found.
        if (ctx.MainView) ctx.MainView->SetBusy(false);
        ShowStackState(ctx, RecordedStackState(ctx));
        throw;
    }
    if (ctx.MainView) ctx.MainView->SetBusy(false);
    // Whatever the outcome, the stack is shown stopped.
    ShowStackState(ctx, StackState::Stopped);
}

}  // namespace tv
