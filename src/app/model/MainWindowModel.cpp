#include "app/model/MainWindowModel.h"

#include <chrono>
#include <cstdio>

#include "app/Settings.h"
#include "app/model/UiPrompts.h"
#include "core/Format.h"
#include "serverconfig/Auth.h"
#include "services/ServerLogs.h"
#include "services/ServiceOwner.h"
#include "stack/Language.h"

#include <utility>

namespace tv::model {

using C = Control;

MainWindowModel::MainWindowModel(Context& ctx, const StartupProgress& progress, UiPrompts* prompts)
    : ctx_(ctx),
      progress_(progress),
      prompts_(prompts),
      state_(DesignState()),
      log_(worker_, [this](const std::string& text) {
          if (view_) view_->AppendLog(text);
      }),
      watch_(
          worker_, [this] { return !state_.workRunning && !closed_; },
          [this](const std::string& service, const StackWatch::Seen& now, const std::optional<StackWatch::Seen>& before) {
              OnWatchedService(service, now, before);
          },
          [this] { ShowRealStack(RecordedStack()); }) {
    if (prompts_) prompts_->Attach(this);
    // A command's error box speaks the window's language.
    worker_.SetErrorText([this] { return CurrentExceptionText(ctx_); });
    // One question at a time: a command's question waits for the one on screen.
    worker_.SetMayAsk([this] { return questionDepth_ == 0; });
    // The startup's states of the menu and, when the stack was left running,
    // of the buttons; an early end of the startup leaves the design states.
    if (progress_.completed) {
        ApplyStartupStates();
    } else if (progress_.layoutResolved && !progress_.afterPaintStarted) {
        startupPending_ = true;
        // The startup's texts keep the catalogue it loaded (Simplified
        // Chinese) while the window takes the user's language at its first show.
        if (ctx_.Language.Catalogue) startupCatalogue_ = std::make_shared<const NameValueTable>(*ctx_.Language.Catalogue);
        SetStack(StackState::Checking);
    }
    ctx_.log.AttachSink(this);
}

void MainWindowModel::ApplyStartupStates() {
    const ProductSystemConfigRecord& product = ctx_.ProductSystemConfig;
    state_[C::MenuItemInitBat].enabled = !product.InitBat.empty();
    state_[C::MenuItemBackup].enabled = !product.BackFile.empty();
    state_[C::MenuItemFlowChart].visible = product.Id == "tarvo";
    if (ctx_.DebugMode > 0) state_[C::MenuItemRunCommands].visible = true;
    // The startup rewrote the access files and showed the row.
    RefreshAuthRow();
    if (const StackState recorded = RecordedStack(); recorded != StackState::Stopped)
        SetStack(recorded);
    else
        ShowDesignStack();
}

void MainWindowModel::ShowDesignStack() {
    if (stack_ == StackState::Stopped) return;
    // From the checking state back to the buttons' design, in the active
    // language (as the first show gives them).
    stack_ = StackState::Stopped;
    const MainWindowState design = DesignState();
    const StackLook& look = LookOf(StackState::Stopped);
    state_[C::ButtonRun].enabled = design[C::ButtonRun].enabled;
    state_[C::ButtonRun].caption = T(look.runLanguageKey, design[C::ButtonRun].caption);
    state_[C::ButtonStop].enabled = design[C::ButtonStop].enabled;
    state_[C::ButtonStop].caption = T(look.stopLanguageKey, design[C::ButtonStop].caption);
    state_[C::ButtonVisit].enabled = design[C::ButtonVisit].enabled;
}

void MainWindowModel::CompleteStartup() {
    if (!startupPending_ || state_.workRunning || closed_) return;
    std::shared_ptr<const NameValueTable> catalogue = std::move(startupCatalogue_);
    // The worker's own record of the progress; the window takes it at the end.
    auto progress = std::make_shared<StartupProgress>(progress_);
    auto outcome = std::make_shared<StartupOutcome>(StartupOutcome::Continue);
    RunLong(
        [this, catalogue, progress, outcome] {
            CatalogueOnThisThread texts(catalogue);
            *outcome = RunStartupAfterPaint(ctx_, *progress);
        },
        {},
        [this, progress, outcome](bool) {
            startupPending_ = false;
            progress_ = *progress;
            if (*outcome == StartupOutcome::Terminate) {
                // The program ends here: no close question, nothing saved.
                closed_ = true;
                pendingWatch_ = nullptr;
                worker_.Post([this] {
                    if (view_) view_->CloseWindow();
                });
                return;
            }
            // Ended by an error: the design states, as a startup that ended
            // before the window would have left them.
            if (progress_.completed)
                ApplyStartupStates();
            else
                ShowDesignStack();
            if (IServiceWatch* watch = std::exchange(pendingWatch_, nullptr)) WatchServices(*watch);
        });
}

MainWindowModel::~MainWindowModel() {
    watch_.Stop();
    StopJobClock();
    // A command that still runs ends without the window.
    worker_.Close();
    view_ = nullptr;
    worker_.Wait();
    ctx_.log.AttachSink(nullptr);
    if (prompts_) prompts_->Attach(nullptr);
}

void MainWindowModel::Bind(IMainWindowView* view) {
    // The watch posts through the view: it ends with the binding.
    if (!view) {
        watch_.Stop();
        pendingWatch_ = nullptr;
    }
    view_ = view;
    worker_.Bind(view);
    log_.Reset(view ? std::string(view->LogLineBreak()) : std::string("\r\n"));
    if (!view_) return;
    Publish();
    const std::string backlog = ctx_.log.Text();
    if (!backlog.empty()) log_.Show(backlog);
}

std::string MainWindowModel::T(const std::string& key, const std::string& defaultText) const {
    return Translate(ctx_, key, defaultText);
}

// ---------------------------------------------------------------- state

void MainWindowModel::Publish() {
    // What the view shows: the state, with the commands that could interfere
    // with a running long command disabled, and the hourglass unless a
    // question waits for the user.
    state_.busy = state_.workRunning && questionDepth_ == 0;
    if (!view_) return;
    MainWindowState shown = state_;
    if (state_.workRunning)
        for (std::size_t i = 0; i < kControlCount; ++i)
            if (WhileWorkOf(static_cast<Control>(i)) == WhileWork::Disabled) shown.controls[i].enabled = false;
    if (job_) {
        // Stop is the job's Cancel meanwhile; the title says what runs and how long.
        ControlState& cancel = shown[C::ButtonStop];
        cancel.enabled = !job_->cancelling;
        cancel.caption = job_->cancelling ? T("ui/cancellingJob", "正在取消") : T("ui/cancelJob", "取消");
        shown.caption += " - " + FormatText(T("ui/jobRunning", "%s 已运行 %s"), {JobName(), JobElapsed()});
    }
    // The tray's entries are enabled as the window's controls they share.
    for (std::size_t i = 0; i < kTrayEntryCount; ++i) {
        const TrayRule& rule = TrayRules()[i];
        shown.trayMenu[i].enabled = !rule.control || shown[*rule.control].enabled;
        if (job_ && rule.control == C::ButtonStop) shown.trayMenu[i].caption = shown[C::ButtonStop].caption;
    }
    view_->Refresh(shown);
}

void MainWindowModel::SetStack(StackState state) {
    stack_ = state;
    const StackLook& look = LookOf(state);
    auto apply = [this](Control control, const ButtonLook& button) {
        if (!button.set) return;
        ControlState& shown = state_[control];
        shown.enabled = button.enabled;
        if (!button.key) return;
        shown.caption = T(button.key, button.defaultText);
        if (button.titleAfter) shown.caption += ctx_.ProductSystemConfig.Title;
    };
    apply(C::ButtonRun, look.run);
    apply(C::ButtonVisit, look.visit);
    apply(C::ButtonStop, look.stop);
}

StackState MainWindowModel::RecordedStack() const {
    return StackStateOf(RunsForThisBundle(ctx_, ServiceId::Apache), RunsForThisBundle(ctx_, ServiceId::Mysql));
}

void MainWindowModel::ShowRealStack(StackState state) {
    if (state == stack_) return;
    SetStack(state);
    Publish();
}

std::string MainWindowModel::AuthLabel() const {
    const UserConfigurationRecord& user = ctx_.UserConfiguration;
    // A login htpasswd did not take would be refused: the row says so instead.
    if (user.EnableApacheAuth && ctx_.ApacheAuthFailed)
        return T("ui/apacheInfoFailed", "访问账号未生效（htpasswd 失败），请重新设置");
    return FormatText(T("ui/apacheInfoLabel", "用户名:%s 密码:%s"), {user.ApacheAuthAccount, user.ApacheAuthPassword});
}

std::size_t MainWindowModel::AuthLabelKeep() const {
    const UserConfigurationRecord& user = ctx_.UserConfiguration;
    if (user.EnableApacheAuth && ctx_.ApacheAuthFailed) return 0;
    // What follows the account: the password with its own label.
    const std::string format = T("ui/apacheInfoLabel", "用户名:%s 密码:%s");
    const std::size_t account = format.find("%s");
    if (account == std::string::npos) return 0;
    const std::string tail = FormatText(format.substr(account + 2), {user.ApacheAuthPassword});
    const std::string whole = AuthLabel();
    return whole.ends_with(tail) ? tail.size() : 0;
}

void MainWindowModel::RefreshAuthRow() {
    const UserConfigurationRecord& user = ctx_.UserConfiguration;
    state_[C::apacheAuthToggle].checked = user.EnableApacheAuth;
    state_[C::apacheAuthLabel].caption = AuthLabel();
    state_.authLabelKeep = AuthLabelKeep();
    state_.authLabelMaroon = user.EnableApacheAuth;
    state_[C::apacheAuthChangeBtn].enabled = user.EnableApacheAuth;
}

void MainWindowModel::OnSettingsChanged() {
    auto refresh = [this] {
        RefreshAuthRow();
        Publish();
    };
    if (worker_.OnUiThread())
        refresh();
    else
        worker_.Post(refresh);
}

// ---------------------------------------------------------------- language

void MainWindowModel::ApplyLanguage(const std::string& code) {
    SetLanguage(code);
    Publish();
}

std::string MainWindowModel::Caption(const CaptionRule& rule, const std::string& productName) const {
    const std::string text = T(rule.key, rule.defaultText);
    switch (rule.name) {
        case ProductName::Format:
            return FormatText(text, {productName});
        case ProductName::After:
            return text + productName;
        case ProductName::None:
            break;
    }
    return text;
}

void MainWindowModel::SetLanguage(const std::string& code) {
    LoadLanguage(ctx_, code, false, "");

    // Every caption is worked out first, so an error on the way changes nothing.
    MainWindowState s = state_;
    const ProductSystemConfigRecord& product = ctx_.ProductSystemConfig;
    const std::string name = T("product/" + product.Id, product.Title);
    s.caption = FormatText(T("ui/titleFormat", "%s集成运行环境 %s"), {name, GetAppVersion("auto")});
    for (const CaptionRule& rule : CaptionRules()) s[rule.control].caption = Caption(rule, name);
    s[C::MenuItemProductProLog].visible = !product.ProVersion.empty();
    const StackLook& look = LookOf(stack_);
    s[C::ButtonRun].caption = T(look.runLanguageKey, s[C::ButtonRun].caption);
    s[C::ButtonStop].caption = T(look.stopLanguageKey, s[C::ButtonStop].caption);
    // The startup may still be making the login (on the worker).
    if (!startupPending_) {
        s[C::apacheAuthLabel].caption = AuthLabel();
        s.authLabelKeep = AuthLabelKeep();
    }
    s.trayHint = FormatText(T("ui/trayHint", "打开%s集成运行环境"), {name});
    s.logName = T("ui/activityLog", "活动日志");
    for (std::size_t i = 0; i < kTrayEntryCount; ++i) {
        const TrayRule& rule = TrayRules()[i];
        s.trayMenu[i].caption = T(rule.key, rule.defaultText);
    }

    const std::string& current = ctx_.Language.CurrentLanguage;
    s.accessKeys = AccessKeyFormOf(current);
    for (const MenuEntry& entry : MenuTree())
        if (entry.languageCode) s[entry.id].checked = entry.languageCode == current;

    state_ = std::move(s);
}

// ---------------------------------------------------------------- the window

void MainWindowModel::OnShow() {
    if (!isFirstShow_) return;
    isFirstShow_ = false;
    // After a startup that ended before the catalogue was loaded, the window
    // keeps its design texts (asking for a language there only repeats the error).
    if (!progress_.languageLoaded) return;
    Run([this] { SetLanguage(ctx_.UserConfiguration.Language); });
}

void MainWindowModel::SetTrayAvailable(bool available) {
    trayAvailable_ = available;
    // Lost while the window lives in the tray: back to the taskbar.
    if (!available && state_.taskBar == TaskBarPresence::Never) {
        state_.taskBar = TaskBarPresence::Default;
        state_.trayIconVisible = false;
        Publish();
    }
}

void MainWindowModel::OnWindowStateChange(bool minimised) {
    // Minimised, the window lives in the tray, without a taskbar button; with
    // no tray to hold its icon, the button stays.
    const bool toTray = minimised && trayAvailable_;
    state_.taskBar = toTray ? TaskBarPresence::Never : TaskBarPresence::Default;
    state_.trayIconVisible = toTray;
    Publish();
}

void MainWindowModel::OnTrayClick(bool minimised) {
    if (!minimised) return;
    if (view_) view_->RestoreFromTray();
    state_.taskBar = TaskBarPresence::Always;
    Publish();
}

std::string MainWindowModel::EndSessionBlockReason() const {
    return T("message/endSessionBlocked", "控制面板正在执行操作，请等待它完成。");
}

void MainWindowModel::OnEndSession() {
    if (!progress_.settingsLoaded || ctx_.UserConfigLoadFailed) return;
    try {
        SaveConfig(ctx_, false);
    } catch (...) {
        // Nobody is left to tell: the session ends.
    }
}

void MainWindowModel::OnTrayCommand(TrayCommand command, bool minimised) {
    const TrayRule& rule = TrayRules()[static_cast<std::size_t>(command)];
    if (!rule.control) {
        // The menu belongs to the icon, which shows only while the window is
        // minimised: Show is the icon's click.
        OnTrayClick(minimised);
        return;
    }
    // The window's own command, refused as it would be there.
    OnClick(*rule.control);
}

bool MainWindowModel::OnCloseQuery() {
    if (closed_) return true;
    // A question is on screen (a command's, or this one): the close waits for
    // its answer, then comes again; a press is never lost.
    if (questionDepth_ > 0) {
        closeAfterQuestion_ = true;
        return false;
    }
    if (state_.workRunning) {
        // Never half-way through a service step: the user may wait for the end
        // (the window then closes by itself) or keep the window. A job of the
        // user's has no end to wait for: Yes cancels it, then the window closes.
        std::string question =
            job_ ? FormatText(T("message/cancelJobAndExit", "%s正在进行（已运行 %s）。退出会取消它。是否取消它并退出？"),
                              {JobName(), JobElapsed()})
                 : T("message/waitForWork", "有操作正在进行。是否等它完成后退出？");
        bool wait = false;
        closeQuestion_ = CloseQuestion::Open;
        ++questionDepth_;
        Run([&] { wait = ctx_.prompts.Confirm(question); });
        --questionDepth_;
        const bool withdrawn = closeQuestion_ == CloseQuestion::Withdrawn;
        closeQuestion_ = CloseQuestion::None;
        AfterQuestion();
        // Withdrawn: the command ended while it was open (perhaps before it
        // was seen); the close goes on as it would have without the command.
        if (withdrawn) return OnCloseQuery();
        if (wait && job_) CancelJob();
        exitAfterWork_ = wait && state_.workRunning;
        if (wait && !state_.workRunning) return OnCloseQuery();
        return false;
    }
    closed_ = true;
    watch_.Stop();
    Run([this] { Shutdown(ctx_, progress_); });
    // Also when only one server runs (Start is then enabled).
    if (SomethingRuns(stack_))
        Run([this] {
            // Said plainly: the box ends the panel, it asks nothing.
            ctx_.prompts.ShowMessage(
                T("message/exitAppTip", "退出后服务会在后台继续运行，要停止服务请重新打开此程序进行操作。") + "\n\n" +
                T("message/exitAppCloses", "单击“确定”后控制面板关闭。"));
        });
    return true;
}

// ---------------------------------------------------------------- other threads

void MainWindowModel::SetRunWorkOnWorker(bool on) {
    runOnWorker_ = on;
    worker_.SetThreaded(on);
}

// ---------------------------------------------------------------- the user's jobs

void MainWindowModel::RunJob(const char* nameKey, const char* nameDefault, const std::function<void()>& action) {
    if (state_.workRunning) return;  // one at a time, as every long command
    ctx_.JobCancel = false;
    job_ = Job{nameKey, nameDefault, ctx_.clock.TickCount(), false};
    StartJobClock();
    RunLong(action, {}, [this](bool) {
        StopJobClock();
        job_.reset();
    });
}

void MainWindowModel::CancelJob() {
    if (!job_ || job_->cancelling) return;
    job_->cancelling = true;
    ctx_.JobCancel = true;
    ctx_.log.LogMessage(FormatText(T("message/cancellingJob", "正在取消%s……"), {JobName()}));
    Publish();
}

void MainWindowModel::OnJobTick() {
    if (job_) Publish();
}

std::string MainWindowModel::JobName() const { return job_ ? T(job_->nameKey, job_->nameDefault) : std::string(); }

std::string MainWindowModel::JobElapsed() const {
    if (!job_) return "";
    const std::uint64_t seconds = (ctx_.clock.TickCount() - job_->startTick) / 1000;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(seconds / 60), static_cast<unsigned>(seconds % 60));
    return text;
}

void MainWindowModel::StartJobClock() {
    StopJobClock();
    // Only where commands run on the worker: the user-interface thread is
    // then free to show the time.
    if (!runOnWorker_) return;
    {
        std::lock_guard lock(jobClockMutex_);
        jobClockRuns_ = true;
    }
    jobClock_ = std::thread([this] {
        std::unique_lock lock(jobClockMutex_);
        while (!jobClockStop_.wait_for(lock, std::chrono::seconds(1), [this] { return !jobClockRuns_; })) {
            lock.unlock();
            worker_.Post([this] { OnJobTick(); });
            lock.lock();
        }
    });
}

void MainWindowModel::StopJobClock() {
    {
        std::lock_guard lock(jobClockMutex_);
        jobClockRuns_ = false;
    }
    jobClockStop_.notify_all();
    if (jobClock_.joinable()) jobClock_.join();
}

void MainWindowModel::WaitForWork() { worker_.Wait(); }

void MainWindowModel::CloseWork() {
    watch_.Stop();
    StopJobClock();
    worker_.Close();
    worker_.Wait();
}

void MainWindowModel::OnAppend(const std::string& text) { log_.Append(text); }

bool MainWindowModel::Ask(const std::function<bool()>& question) {
    return worker_.Ask([this, &question] {
        // Shown here, on the user-interface thread: the hourglass gives way.
        ++questionDepth_;
        Publish();
        bool answer = false;
        try {
            answer = question();
        } catch (...) {
            --questionDepth_;
            Publish();
            AfterQuestion();
            throw;
        }
        --questionDepth_;
        Publish();
        AfterQuestion();
        return answer;
    });
}

void MainWindowModel::AfterQuestion() {
    if (questionDepth_ > 0) return;
    // What waited for the question on screen comes now, one at a time.
    worker_.ShowWaitingQuestions();
    if (closeAfterQuestion_) {
        closeAfterQuestion_ = false;
        worker_.Post([this] {
            if (view_ && !closed_) view_->CloseWindow();
        });
    }
}

void MainWindowModel::WatchServices(IServiceWatch& watch) {
    watch_.Stop();
    // The startup has not yet recorded the services: the watch starts at its end.
    if (startupPending_) {
        pendingWatch_ = &watch;
        return;
    }
    if (!progress_.completed || closed_) return;  // the stack layout names the services
    const std::string& apache = ctx_.ApacheConfig.ServiceName;
    const std::string& mysql = ctx_.MysqlConfig.ServiceName;
    if (apache.empty() || mysql.empty()) return;
    try {
        watch_.Start(watch, apache, mysql);
    } catch (...) {
        // The window works on without it (as before there was a watch).
        if (view_) view_->ShowError(CurrentExceptionText(ctx_));
    }
}

void MainWindowModel::OnServiceState(const std::string& service, platform::WatchedServiceState state,
                                     const std::string& binaryPath) {
    watch_.OnState(service, state, binaryPath);
}

void MainWindowModel::OnWatchedService(const std::string& service, const StackWatch::Seen& now,
                                       const std::optional<StackWatch::Seen>& before) {
    const ServiceId id = service == ctx_.ApacheConfig.ServiceName ? ServiceId::Apache : ServiceId::Mysql;
    using S = platform::WatchedServiceState;
    Run([&] {
        // No command runs: the records are the window's (the worker is idle).
        const bool ranHere = RunsForThisBundle(ctx_, id);
        // A registration the watch could not read leaves the one known.
        if (now.state != S::Missing && !now.binaryPath.empty())
            NoteRegistration(ctx_, id, RegistrationOf(ctx_, id, now.binaryPath));
        RecordStatus(ctx_, id,
                     now.state == S::Running   ? ServiceState::Running
                     : now.state == S::Stopped ? ServiceState::Stopped
                                               : ServiceState::Missing);
        const bool runsHere = RunsForThisBundle(ctx_, id);
        // The first sight after a start or a command changes nothing.
        if (!before) return;
        if (ranHere && !runsHere)
            LogStoppedOutsideThePanel(ctx_, id);
        else if (!ranHere && runsHere)
            MarkServerLogs(ctx_, id);  // started outside: its lines count from here
    });
}

}  // namespace tv::model
