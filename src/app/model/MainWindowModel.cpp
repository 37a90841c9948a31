#include "app/model/MainWindowModel.h"

#include <exception>
#include <mutex>
#include <thread>

#include "app/Settings.h"
#include "app/StackFlow.h"
#include "app/model/UiPrompts.h"
#include "core/Format.h"
#include "database/Backup.h"
#include "database/MySqlPassword.h"
#include "services/ServiceControl.h"
#include "serverconfig/Auth.h"
#include "stack/Language.h"
#include "tools/MenuCommands.h"
#include "tools/Scripts.h"

namespace tv::model {

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

namespace {

using C = Control;

// The commands that could interfere with a long command: disabled while one runs.
constexpr Control kDisabledDuringWork[] = {
    C::ButtonRun,        C::ButtonVisit,         C::ButtonStop,
    C::apacheAuthToggle, C::apacheAuthChangeBtn, C::MenuItemRunCommands,
    C::MenuItemService,  C::MenuItem2,           C::MenuItemViewService,
    C::MenuItemUninstallService, C::MenuItemPassword, C::MenuItemChangeAuthAccount,
    C::MenuItemConfirmMysqlPassword, C::MenuItemTool, C::MenuItemInitBat,
    C::MenuItemDatabase, C::MenuItemBackup,      C::MenuItemLang,
    C::MenuItemZhcn,     C::MenuItemZhtw,        C::MenuItemEn,
};

// The state the recorded service statuses indicate: running when both run.
StackState RecordedState(const Context& ctx) {
    return ctx.ApacheConfig.Status == "running" && ctx.MysqlConfig.Status == "running" ? StackState::Running
                                                                                       : StackState::Stopped;
}

const char* LanguageCodeOf(Control control) {
    for (const MenuEntry& entry : MenuTree())
        if (entry.id == control) return entry.languageCode;
    return nullptr;
}

}  // namespace

// The long command that runs, and the log text that waits for the
// user-interface thread.
class MainWindowModel::Work {
public:
    std::thread thread;
    std::mutex mutex;
    std::string pendingLog;  // guarded by mutex
    bool flushQueued = false;  // guarded by mutex
    std::thread::id uiThread = std::this_thread::get_id();

    bool OnUiThread() const { return std::this_thread::get_id() == uiThread; }
};

MainWindowModel::MainWindowModel(Context& ctx, const StartupProgress& progress, UiPrompts* prompts)
    : ctx_(ctx), progress_(progress), prompts_(prompts), state_(DesignState()), work_(std::make_unique<Work>()) {
    if (prompts_) prompts_->Attach(this);
    // The startup's states of the menu and, when the stack was left running,
    // of the buttons; an early end of the startup leaves the design states.
    if (progress_.completed) {
        const ProductSystemConfigRecord& product = ctx_.ProductSystemConfig;
        state_[C::MenuItemInitBat].enabled = !product.InitBat.empty();
        state_[C::MenuItemBackup].enabled = !product.BackFile.empty();
        state_[C::MenuItemFlowChart].visible = product.Id == "tarvo";
        if (ctx_.DebugMode > 0) state_[C::MenuItemRunCommands].visible = true;
        // The startup rewrote the access files and showed the row.
        RefreshAuthRow();
        if (ctx_.ApacheConfig.Status == "running" && ctx_.MysqlConfig.Status == "running") SetStack(StackState::Running);
    }
    ctx_.log.AttachSink(this);
}

MainWindowModel::~MainWindowModel() {
    StopWatch();
    WaitForWork();
    ctx_.log.AttachSink(nullptr);
    if (prompts_) prompts_->Attach(nullptr);
}

void MainWindowModel::Bind(IMainWindowView* view) {
    // The watch posts through the view: it ends with the binding.
    if (!view) StopWatch();
    view_ = view;
    if (!view_) return;
    Publish();
    const std::string backlog = ctx_.log.Text();
    if (!backlog.empty()) view_->AppendLog(backlog);
}

std::string MainWindowModel::T(const std::string& key, const std::string& defaultText) const {
    return Translate(ctx_, key, defaultText);
}

// ---------------------------------------------------------------- state

void MainWindowModel::Publish() {
    // What the view shows: the state, with the commands that could interfere
    // with a running long command disabled, and the hourglass unless a
    // question waits for the user.
    state_.busy = busyDepth_ > 0 && questionDepth_ == 0;
    if (!view_) return;
    if (!state_.workRunning) {
        view_->Refresh(state_);
        return;
    }
    MainWindowState shown = state_;
    for (Control control : kDisabledDuringWork) shown[control].enabled = false;
    view_->Refresh(shown);
}

void MainWindowModel::SetStack(StackState state) {
    ControlState& run = state_[C::ButtonRun];
    ControlState& visit = state_[C::ButtonVisit];
    ControlState& stop = state_[C::ButtonStop];
    stack_ = state;
    switch (state) {
        case StackState::Stopped:
            run = {T("UI/startTarvo", "启动") + ctx_.ProductSystemConfig.Title, true};
            visit.enabled = false;
            stop = {T("UI/stopped", "已停止"), false};
            break;
        case StackState::Starting:
            run = {T("UI/starting", "正在启动"), false};
            break;
        case StackState::Running:
            run = {T("UI/running", "正在运行"), false};
            visit.enabled = true;
            stop = {T("UI/stop", "停止"), true};
            break;
        case StackState::Stopping:
            stop = {T("UI/stopping", "正在停止"), false};
            break;
    }
}

std::string MainWindowModel::AuthLabel() const {
    const UserConfigurationRecord& user = ctx_.UserConfiguration;
    // A login htpasswd did not take would be refused: the row says so instead.
    if (user.EnableApacheAuth && ctx_.ApacheAuthFailed)
        return T("ui/apacheInfoFailed", "访问账号未生效（htpasswd 失败），请重新设置");
    return FormatText(T("ui/apacheInfoLabel", "用户名:%s 密码:%s"), {user.ApacheAuthAccount, user.ApacheAuthPassword});
}

void MainWindowModel::RefreshAuthRow() {
    const UserConfigurationRecord& user = ctx_.UserConfiguration;
    state_[C::apacheAuthToggle].checked = user.EnableApacheAuth;
    state_[C::apacheAuthLabel].caption = AuthLabel();
    state_.authLabelMaroon = user.EnableApacheAuth;
    state_[C::apacheAuthChangeBtn].enabled = user.EnableApacheAuth;
}

// ---------------------------------------------------------------- language

void MainWindowModel::ApplyLanguage(const std::string& code) {
    SetLanguage(code);
    Publish();
}

void MainWindowModel::SetLanguage(const std::string& code) {
    LoadLanguage(ctx_, code, false, "");

    // Every caption is worked out first, so an error on the way changes nothing.
    MainWindowState s = state_;
    const ProductSystemConfigRecord& product = ctx_.ProductSystemConfig;
    const std::string name = T("product/" + product.Id, product.Title);
    auto set = [&](Control control, const std::string& key, const std::string& defaultText) {
        s[control].caption = T(key, defaultText);
    };

    s.caption = FormatText(T("ui/titleFormat", "%s集成运行环境 %s"), {name, GetAppVersion("auto")});
    set(C::MenuItemService, "menu/service", "服务");
    set(C::MenuItem2, "menu/configPortItem", "配置端口");
    set(C::MenuItemViewService, "menu/viewService", "查看服务");
    set(C::MenuItemUninstallService, "menu/uninstallService", "卸载服务");
    set(C::MenuItemPassword, "menu/password", "密码");
    set(C::MenuItemTool, "menu/tool", "工具");
    set(C::MenuItemInitBat, "menu/initBat", "生成脚本");
    set(C::MenuItemDatabase, "menu/database", "数 据 库");
    s[C::MenuItemBackup].caption = T("menu/backup", "备份") + name;
    set(C::MenuItemLang, "menu/lang", "语言");
    set(C::MenuItemZhcn, "menu/zhcn", "中文简体");
    set(C::MenuItemZhtw, "menu/zhtw", "中文繁体");
    set(C::MenuItemEn, "menu/en", "English");
    set(C::MenuItemHelp, "menu/help", "帮助");
    set(C::MenuItemOfficialSite, "menu/officialSite", "官方网站");
    set(C::MenuItemOfficialHelp, "menu/officialHelp", "帮助文档");
    set(C::MenuItemFlowChart, "menu/flowChart", "流 程 图");
    set(C::MenuItemFaq, "menu/faq", "常见问题");
    set(C::MenuItemForum, "menu/forum", "官方论坛");
    set(C::MenuItemExit, "menu/exit", "退出");
    set(C::MenuItemRunCommands, "menu/runCommands", "执行命令");
    set(C::MenuItemConfirmMysqlPassword, "menu/changeMySqlPassword", "数据库密码");
    set(C::MenuItemChangeAuthAccount, "message/changeAuthAccount", "Apache 访问密码");
    s[C::MenuItemProductLog].caption = FormatText(T("menu/productLog", "%s日志"), {name});
    if (!product.ProVersion.empty()) {
        s[C::MenuItemProductProLog].visible = true;
        s[C::MenuItemProductProLog].caption = FormatText(T("menu/productProLog", "%s专业版日志"), {name});
    } else {
        s[C::MenuItemProductProLog].visible = false;
    }
    set(C::MenuItemMysqlLog, "menu/mysqlLog", "Mysql 日志");
    set(C::MenuItemPhpLog, "menu/phpLog", "PHP 日志");
    set(C::MenuItemApacheLog, "menu/apacheLog", "Apache 日志");
    set(C::MenuItemLog, "menu/log", "日志");
    s[C::ButtonVisit].caption = FormatText(T("UI/visitProduct", "访问%s"), {name});
    s[C::ButtonTvOffical].caption = FormatText(T("UI/productOfficial", "%s官网"), {name});
    // The stack buttons keep their caption when the catalogue lacks the key.
    ControlState& stop = s[C::ButtonStop];
    stop.caption = T(stop.enabled ? "UI/stop" : "UI/stopped", stop.caption);
    ControlState& run = s[C::ButtonRun];
    run.caption = T(run.enabled ? "UI/startTarvo" : "UI/runing", run.caption);
    set(C::apacheAuthToggle, "ui/enableApacheAuth", "启用 Apache 用户访问验证");
    s[C::apacheAuthLabel].caption = AuthLabel();
    set(C::apacheAuthChangeBtn, "ui/change", "修改");
    set(C::copyAuthPassword, "ui/copyPassword", "复制密码");

    const std::string& current = ctx_.Language.CurrentLanguage;
    for (Control entry : {C::MenuItemZhcn, C::MenuItemZhtw, C::MenuItemEn}) s[entry].checked = LanguageCodeOf(entry) == current;

    state_ = std::move(s);
}

// ---------------------------------------------------------------- commands

// Runs a short command on the user-interface thread; an error it raises goes
// to the error box, and the view shows the state the command left.
void MainWindowModel::Run(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        const std::string text = CurrentExceptionText();
        Publish();
        if (view_) view_->ShowError(text);
        return;
    }
    Publish();
}

// A long command: the hourglass and the disabled commands while it runs; at
// its end, after(ok) sets the end state, also after an error.
void MainWindowModel::RunLong(const std::function<void()>& action, const std::function<void()>& before,
                              const std::function<void(bool ok)>& after) {
    if (state_.workRunning) return;  // one at a time: a second command is refused
    ++busyDepth_;
    state_.workRunning = true;
    // The watch rests while a command drives the services: it keeps no
    // service open that the command deletes, and what it would see is the
    // command's own doing.
    const bool watching = watch_ != nullptr;
    if (watching) watch_->Stop();
    if (before) before();
    Publish();

    auto finish = [this, after, watching](bool ok, const std::string& error) {
        if (work_->thread.joinable()) work_->thread.join();
        if (after) {
            try {
                after(ok);
            } catch (...) {
                // The end state could not be worked out (a broken translation):
                // the error is reported below; the window stays usable.
            }
        }
        --busyDepth_;
        state_.workRunning = false;
        Publish();
        // The end state stays: what the watch sees first is the command's result.
        if (watching && watch_ && !closed_ && !exitAfterWork_) StartWatch(false);
        if (!ok && view_) view_->ShowError(error);
        if (exitAfterWork_) {
            exitAfterWork_ = false;
            if (view_) view_->CloseWindow();
        }
    };

    if (!runOnWorker_ || !view_) {
        bool ok = true;
        std::string error;
        try {
            action();
        } catch (...) {
            ok = false;
            error = CurrentExceptionText();
        }
        finish(ok, error);
        return;
    }
    work_->thread = std::thread([this, action, finish] {
        bool ok = true;
        std::string error;
        try {
            action();
        } catch (...) {
            ok = false;
            error = CurrentExceptionText();
        }
        view_->PostToUiThread([finish, ok, error] { finish(ok, error); });
    });
}

void MainWindowModel::SetRunWorkOnWorker(bool on) { runOnWorker_ = on; }

void MainWindowModel::WaitForWork() {
    if (work_ && work_->thread.joinable()) work_->thread.join();
}

void MainWindowModel::RunStackFlow(StackState during, StackState onTrue, StackState onFalse,
                                   const std::function<bool()>& flow) {
    auto result = std::make_shared<bool>(false);
    RunLong([result, flow] { *result = flow(); }, [this, during] { SetStack(during); },
            [this, result, onTrue, onFalse](bool ok) {
                // After an error, what the last status queries recorded.
                if (!ok)
                    SetStack(RecordedState(ctx_));
                else
                    SetStack(*result ? onTrue : onFalse);
            });
}

void MainWindowModel::OnClick(Control control) {
    // A disabled command is refused, whatever the view let through.
    // (The view is shown the state again: a check item may have ticked itself.)
    if (control != C::MenuItemExit) {
        bool refused = !state_[control].enabled;
        if (state_.workRunning) {
            for (Control disabled : kDisabledDuringWork) refused = refused || disabled == control;
            refused = refused || control == C::apacheAuthLabel;  // it opens the account dialog
        }
        if (refused) {
            Publish();
            return;
        }
    }

    Context& ctx = ctx_;
    switch (control) {
        case C::ButtonRun:
            RunStackFlow(StackState::Starting, StackState::Running, StackState::Stopped,
                         [&ctx] { return StartAllServices(ctx); });
            break;
        case C::ButtonStop:
            RunStackFlow(StackState::Stopping, StackState::Stopped, StackState::Running,
                         [&ctx] { return StopAllServices(ctx); });
            break;
        case C::MenuItemUninstallService:
            RunLong(
                [&ctx] {
                    ctx.log.LogMessage("");
                    UninstallAllServices(ctx);
                },
                // Start is refused while the services are removed.
                [this] {
                    state_[C::ButtonRun].enabled = false;
                    RefreshAuthRow();
                },
                // Whatever the outcome, the stack is shown stopped.
                [this](bool ok) { SetStack(ok ? StackState::Stopped : RecordedState(ctx_)); });
            break;
        case C::MenuItemRunCommands:
            RunLong([&ctx] { tv::MenuItemRunCommandsClick(ctx); });
            break;
        case C::MenuItemConfirmMysqlPassword:
            RunLong([&ctx] { ConfirmMySqlPassword(ctx); });
            break;
        case C::MenuItemInitBat:
            RunLong([&ctx] { tv::MenuItemInitBatClick(ctx); });
            break;
        case C::MenuItemBackup:
            RunLong([&ctx] { tv::MenuItemBackupClick(ctx); });
            break;

        case C::ButtonVisit:
            Run([&ctx] { tv::ButtonVisitClick(ctx); });
            break;
        case C::ButtonTvOffical:
        case C::MenuItemOfficialSite:
            Run([&ctx] { OpenLink(ctx, LinkKind::Official); });
            break;
        case C::MenuItemOfficialHelp:
            Run([&ctx] { OpenLink(ctx, LinkKind::HelpDocument); });
            break;
        case C::MenuItemXampp:
            Run([&ctx] { OpenLink(ctx, LinkKind::Xampp); });
            break;
        case C::MenuItemFlowChart:
            Run([&ctx] { OpenLink(ctx, LinkKind::FlowChart); });
            break;
        case C::MenuItemFaq:
            Run([&ctx] { OpenLink(ctx, LinkKind::Faq); });
            break;
        case C::MenuItemForum:
            Run([&ctx] { OpenLink(ctx, LinkKind::Forum); });
            break;
        case C::MenuItemDatabase:
            Run([&ctx] { tv::MenuItemDatabaseClick(ctx); });
            break;
        case C::MenuItemViewService:
            Run([&ctx] { tv::MenuItemViewServiceClick(ctx); });
            break;
        case C::MenuItemProductLog:
            Run([&ctx] { OpenLogFolder(ctx, LogFolder::Product); });
            break;
        case C::MenuItemProductProLog:
            Run([&ctx] { OpenLogFolder(ctx, LogFolder::ProductPro); });
            break;
        case C::MenuItemApacheLog:
            Run([&ctx] { OpenLogFolder(ctx, LogFolder::Apache); });
            break;
        case C::MenuItemMysqlLog:
            Run([&ctx] { OpenLogFolder(ctx, LogFolder::Mysql); });
            break;
        case C::MenuItemPhpLog:
            Run([&ctx] { OpenLogFolder(ctx, LogFolder::Php); });
            break;

        case C::MenuItem2:
            if (view_) view_->ShowPortDialog();
            break;
        case C::MenuItemChangeAuthAccount:
        case C::apacheAuthChangeBtn:
        case C::apacheAuthLabel:
            if (view_) view_->ShowAuthDialog();
            // The dialog's save rewrote the access files and changed the row.
            Run([this] { RefreshAuthRow(); });
            break;
        case C::copyAuthPassword:
            Run([this] {
                if (view_) view_->SetClipboardText(ctx_.UserConfiguration.ApacheAuthPassword);
                state_[C::copyAuthPassword].caption = T("ui/copied", "已复制");
            });
            break;
        case C::MenuItemZhcn:
        case C::MenuItemZhtw:
        case C::MenuItemEn: {
            const std::string code = LanguageCodeOf(control);
            Run([this, code] { SetLanguage(code); });
            break;
        }
        case C::MenuItemExit:
            if (view_) view_->CloseWindow();
            break;
        default:
            // Menu-bar entries with sub-entries, separators, the check box
            // (OnAuthToggle) and the memo have no click of their own.
            Publish();
            break;
    }
}

void MainWindowModel::OnAuthToggle(bool checked) {
    if (state_.workRunning) {
        Publish();  // the box shows the setting again
        return;
    }
    ++busyDepth_;
    Publish();
    bool failed = false;
    std::string error;
    try {
        apacheAuthToggleChange(ctx_, checked);
    } catch (...) {
        failed = true;
        error = CurrentExceptionText();
    }
    --busyDepth_;
    // The setting took the new value, also when the rewrite failed.
    Run([this] { RefreshAuthRow(); });
    if (failed && view_) view_->ShowError(error);
}

void MainWindowModel::OnCopyPasswordMouseLeave() {
    Run([this] { state_[C::copyAuthPassword].caption = T("ui/copyPassword", "复制密码"); });
}

void MainWindowModel::OnShow() {
    if (!isFirstShow_) return;
    isFirstShow_ = false;
    // After a startup that ended before the catalogue was loaded, the window
    // keeps its design texts (asking for a language there only repeats the error).
    if (!progress_.languageLoaded) return;
    Run([this] { SetLanguage(ctx_.UserConfiguration.Language); });
}

void MainWindowModel::OnWindowStateChange(bool minimised) {
    state_.taskBar = minimised ? TaskBarPresence::Never : TaskBarPresence::Default;
    state_.trayIconVisible = minimised;
    Publish();
}

void MainWindowModel::OnTrayClick(bool minimised) {
    if (!minimised) return;
    if (view_) view_->RestoreFromTray();
    state_.taskBar = TaskBarPresence::Always;
    Publish();
}

bool MainWindowModel::OnCloseQuery() {
    if (closed_) return true;
    if (state_.workRunning) {
        // Never half-way through a service step: the user may wait for the end
        // (the window then closes by itself) or keep the window.
        std::string question = T("message/waitForWork", "有操作正在进行。是否等它完成后退出？");
        bool wait = false;
        Run([&] { wait = ctx_.prompts.Confirm(question); });
        exitAfterWork_ = wait && state_.workRunning;
        if (wait && !state_.workRunning) return OnCloseQuery();
        return false;
    }
    closed_ = true;
    StopWatch();
    Run([this] { Shutdown(ctx_, progress_); });
    if (!state_[C::ButtonRun].enabled)
        Run([this] {
            ctx_.prompts.ShowMessage(
                T("message/exitAppTip", "退出后服务会在后台继续运行，要停止服务请重新打开此程序进行操作。"));
        });
    return true;
}

// ---------------------------------------------------------------- from other threads

bool MainWindowModel::OnUiThread() const { return work_->OnUiThread(); }

void MainWindowModel::PostOrRun(std::function<void()> task) {
    if (work_->OnUiThread() || !view_) {
        task();
        return;
    }
    view_->PostToUiThread(std::move(task));
}

void MainWindowModel::OnSettingsChanged() {
    PostOrRun([this] {
        RefreshAuthRow();
        Publish();
    });
}

void MainWindowModel::WatchServices(IServiceWatch& watch) {
    StopWatch();
    if (!progress_.completed || closed_) return;  // the stack layout names the services
    watchedApache_ = ctx_.ApacheConfig.ServiceName;
    watchedMysql_ = ctx_.MysqlConfig.ServiceName;
    if (watchedApache_.empty() || watchedMysql_.empty()) return;
    watch_ = &watch;
    StartWatch(true);
}

void MainWindowModel::StartWatch(bool showFirstSight) {
    seenApache_.reset();
    seenMysql_.reset();
    showFirstSight_ = showFirstSight;
    try {
        watch_->Start({watchedApache_, watchedMysql_}, [this](const std::string& service,
                                                              platform::WatchedServiceState state) {
            OnServiceState(service, state);
        });
    } catch (...) {
        // The window works on without it (as before there was a watch).
        watch_ = nullptr;
        if (view_) view_->ShowError(CurrentExceptionText());
    }
}

void MainWindowModel::StopWatch() {
    if (!watch_) return;
    watch_->Stop();
    watch_ = nullptr;
}

void MainWindowModel::OnServiceState(const std::string& service, platform::WatchedServiceState state) {
    if (OnUiThread()) {
        ApplyServiceState(service, state);
        return;
    }
    if (view_) view_->PostToUiThread([this, service, state] { ApplyServiceState(service, state); });
}

void MainWindowModel::ApplyServiceState(const std::string& service, platform::WatchedServiceState state) {
    if (service == watchedApache_) seenApache_ = state;
    if (service == watchedMysql_) seenMysql_ = state;
    if (state_.workRunning || closed_ || !seenApache_ || !seenMysql_) return;
    if (!showFirstSight_) {
        // The first sight of both after a command: its end state stays.
        showFirstSight_ = true;
        return;
    }
    using S = platform::WatchedServiceState;
    const StackState real = *seenApache_ == S::Running && *seenMysql_ == S::Running ? StackState::Running
                                                                                     : StackState::Stopped;
    if (real == stack_) return;
    SetStack(real);
    Publish();
}

void MainWindowModel::QuestionShown(bool waiting) {
    if (waiting)
        ++questionDepth_;
    else if (questionDepth_ > 0)
        --questionDepth_;
    Publish();
}

void MainWindowModel::OnAppend(const std::string& text) {
    if (!view_) return;  // the backlog reaches the view when it binds
    std::unique_lock lock(work_->mutex);
    if (work_->OnUiThread() && work_->pendingLog.empty()) {
        lock.unlock();
        view_->AppendLog(text);
        return;
    }
    // From the worker: in order, on the user-interface thread, one burst at a time.
    work_->pendingLog += text;
    if (work_->flushQueued) return;
    work_->flushQueued = true;
    lock.unlock();
    view_->PostToUiThread([this] {
        std::string text;
        {
            std::lock_guard guard(work_->mutex);
            text.swap(work_->pendingLog);
            work_->flushQueued = false;
        }
        if (!text.empty() && view_) view_->AppendLog(text);
    });
}

}  // namespace tv::model
