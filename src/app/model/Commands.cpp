// The main window's commands: what a click on each control does, one row per
// control, and how the commands run. A row names what the control does while
// a long command runs (stays available, is refused, or is also shown
// disabled) and its handler: long commands run on the worker (RunLong), short
// ones at once on the user-interface thread (Run), the dialogs are the view's.
#include <array>
#include <memory>

#include "app/DiagnosticReport.h"
#include "app/StackFlow.h"
#include "app/model/MainWindowModel.h"
#include "database/Backup.h"
#include "database/MySqlPassword.h"
#include "serverconfig/Auth.h"
#include "stack/Language.h"
#include "tools/MenuCommands.h"
#include "tools/Scripts.h"

namespace tv::model {

using C = Control;

const MainWindowModel::Command* MainWindowModel::FindCommand(Control control) {
    using M = MainWindowModel;
    using W = WhileWork;
    // A long command on the worker, with the hourglass.
    auto onWorker = [](auto command) {
        return [command](M& m, Control) { m.RunLong([&ctx = m.ctx_, command] { command(ctx); }); };
    };
    // A short command on the user-interface thread.
    auto here = [](auto command) {
        return [command](M& m, Control) { m.Run([&ctx = m.ctx_, command] { command(ctx); }); };
    };
    // A job the user started: no deadline, cancelled from the window.
    auto job = [](const char* nameKey, const char* nameDefault, auto command) {
        return [nameKey, nameDefault, command](M& m, Control) {
            m.RunJob(nameKey, nameDefault, [&ctx = m.ctx_, command] { command(ctx); });
        };
    };
    auto link = [here](LinkKind kind) { return here([kind](Context& ctx) { OpenLink(ctx, kind); }); };
    // Opening a folder may wait on the shell (a dead network share): on the worker.
    auto logFolder = [onWorker](LogFolder folder) {
        return onWorker([folder](Context& ctx) { OpenLogFolder(ctx, folder); });
    };
    auto language = [](M& m, Control control) {
        std::string code;
        for (const MenuEntry& entry : MenuTree())
            if (entry.id == control && entry.languageCode) code = entry.languageCode;
        m.Run([&m, code] { m.SetLanguage(code); });
    };
    auto authDialog = [](M& m, Control) { m.ShowAuthDialog(); };

    static const std::vector<Command> table = {
        {C::ButtonRun, W::Disabled,
         [](M& m, Control) { m.RunStackFlow(StackState::Starting, StackState::Running, &StartAllServices); }},
        {C::ButtonStop, W::Disabled,
         [](M& m, Control) { m.RunStackFlow(StackState::Stopping, StackState::Stopped, &StopAllServices); }},
        {C::MenuItemUninstallService, W::Disabled,
         [](M& m, Control) {
             m.RunLong([&ctx = m.ctx_] { UninstallStack(ctx); },
                       // Start is refused while the services are removed.
                       [&m] {
                           m.state_[C::ButtonRun].enabled = false;
                           m.RefreshAuthRow();
                       },
                       // What is left: stopped once this bundle's services are gone.
                       [&m](bool) { m.SetStack(m.RecordedStack()); });
         }},
        {C::MenuItemRunCommands, W::Disabled, job("ui/jobCommand", "执行命令", &tv::MenuItemRunCommandsClick)},
        {C::MenuItemConfirmMysqlPassword, W::Disabled, onWorker(&ConfirmMySqlPassword)},
        {C::MenuItemInitBat, W::Disabled, job("ui/jobScripts", "生成脚本", &tv::MenuItemInitBatClick)},
        {C::MenuItemBackup, W::Disabled, job("ui/jobBackup", "备份", &tv::MenuItemBackupClick)},

        {C::ButtonVisit, W::Disabled, here(&tv::ButtonVisitClick)},
        {C::MenuItemDatabase, W::Disabled, here(&tv::MenuItemDatabaseClick)},
        // A child process: never on the user-interface thread.
        {C::MenuItemViewService, W::Disabled, onWorker(&tv::MenuItemViewServiceClick)},
        {C::ButtonTvOffical, W::Available, link(LinkKind::Official)},
        {C::MenuItemOfficialSite, W::Available, link(LinkKind::Official)},
        {C::MenuItemOfficialHelp, W::Available, link(LinkKind::HelpDocument)},
        {C::MenuItemXampp, W::Available, link(LinkKind::Xampp)},
        {C::MenuItemFlowChart, W::Available, link(LinkKind::FlowChart)},
        {C::MenuItemFaq, W::Available, link(LinkKind::Faq)},
        {C::MenuItemForum, W::Available, link(LinkKind::Forum)},
        // Collected on the worker (it asks the service manager and probes the
        // ports); the clipboard is the view's, on the user-interface thread.
        {C::MenuItemDiagnosticReport, W::Disabled,
         [](M& m, Control) {
             auto report = std::make_shared<std::string>();
             m.RunLong([&ctx = m.ctx_, report] { *report = SaveDiagnosticReport(ctx); }, {},
                       [&m, report](bool) {
                           if (m.view_ && !report->empty()) m.view_->SetClipboardText(*report);
                       });
         }},
        {C::MenuItemProductLog, W::Disabled, logFolder(LogFolder::Product)},
        {C::MenuItemProductProLog, W::Disabled, logFolder(LogFolder::ProductPro)},
        {C::MenuItemApacheLog, W::Disabled, logFolder(LogFolder::Apache)},
        {C::MenuItemMysqlLog, W::Disabled, logFolder(LogFolder::Mysql)},
        {C::MenuItemPhpLog, W::Disabled, logFolder(LogFolder::Php)},
        {C::MenuItemPanelLog, W::Disabled, logFolder(LogFolder::Panel)},

        {C::MenuItem2, W::Disabled,
         [](M& m, Control) {
             if (m.view_) m.view_->ShowPortDialog();
         }},
        {C::MenuItemChangeAuthAccount, W::Disabled, authDialog},
        {C::apacheAuthChangeBtn, W::Disabled, authDialog},
        // The label shows the login: it stays as it is during a command, but
        // does not open the dialog then.
        {C::apacheAuthLabel, W::Refused, authDialog},
        // Changes through OnAuthToggle.
        {C::apacheAuthToggle, W::Disabled, nullptr},
        {C::copyAuthPassword, W::Available,
         [](M& m, Control) {
             m.Run([&m] {
                 if (m.view_) m.view_->SetClipboardText(m.ctx_.UserConfiguration.ApacheAuthPassword);
                 m.state_[C::copyAuthPassword].caption = m.T("ui/copied", "已复制");
             });
         }},
        {C::MenuItemZhcn, W::Disabled, language},
        {C::MenuItemZhtw, W::Disabled, language},
        {C::MenuItemEn, W::Disabled, language},
        // Never refused: while a command runs the close asks what to do.
        {C::MenuItemExit, W::Available,
         [](M& m, Control) {
             if (m.view_) m.view_->CloseWindow();
         }},
    };
    static const std::array<const Command*, kControlCount> index = [] {
        std::array<const Command*, kControlCount> rows{};
        for (const Command& command : table) rows[static_cast<std::size_t>(command.control)] = &command;
        return rows;
    }();
    return index[static_cast<std::size_t>(control)];
}

MainWindowModel::WhileWork MainWindowModel::WhileWorkOf(Control control) {
    static const std::array<WhileWork, kControlCount> table = [] {
        std::array<WhileWork, kControlCount> rows{};
        for (std::size_t i = 0; i < kControlCount; ++i) {
            const Command* command = FindCommand(static_cast<Control>(i));
            rows[i] = command ? command->whileWork : WhileWork::Available;
        }
        // A menu-bar entry whose every entry is disabled is disabled itself.
        for (const MenuEntry& entry : MenuTree()) {
            if (entry.parent) continue;
            bool any = false, all = true;
            for (const MenuEntry& child : MenuTree()) {
                if (child.parent != entry.id || child.separator) continue;
                any = true;
                all = all && rows[static_cast<std::size_t>(child.id)] == WhileWork::Disabled;
            }
            if (any && all) rows[static_cast<std::size_t>(entry.id)] = WhileWork::Disabled;
        }
        return rows;
    }();
    return table[static_cast<std::size_t>(control)];
}

void MainWindowModel::OnClick(Control control) {
    // While a job of the user's runs, Stop is its Cancel.
    if (job_ && control == C::ButtonStop) {
        CancelJob();
        return;
    }
    // A disabled command is refused, whatever the view let through.
    // (The view is shown the state again: a check item may have ticked itself.)
    const bool refused = control != C::MenuItemExit &&
                         (!state_[control].enabled || (state_.workRunning && WhileWorkOf(control) != WhileWork::Available));
    const Command* command = FindCommand(control);
    if (refused || !command || !command->handler) {
        // Menu-bar entries with sub-entries, separators, the check box and the
        // memo have no click of their own.
        Publish();
        return;
    }
    command->handler(*this, control);
}

void MainWindowModel::ShowAuthDialog() {
    if (view_) view_->ShowAuthDialog();
    // The dialog's save rewrote the access files and changed the row.
    Run([this] { RefreshAuthRow(); });
}

void MainWindowModel::OnAuthToggle(bool checked) {
    if (state_.workRunning) {
        Publish();  // the box shows the setting again
        return;
    }
    // htpasswd is a child process: on the worker, like every other command.
    RunLong([this, checked] { apacheAuthToggleChange(ctx_, checked); }, {},
            // The setting took the new value, also when the rewrite failed.
            [this](bool) { RefreshAuthRow(); });
}

void MainWindowModel::OnCopyPasswordMouseLeave() {
    Run([this] { state_[C::copyAuthPassword].caption = Caption(*CaptionRuleOf(C::copyAuthPassword), ""); });
}

// ---------------------------------------------------------------- how commands run

// Runs a short command on the user-interface thread; an error it raises goes
// to the error box, and the view shows the state the command left.
void MainWindowModel::Run(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        const std::string text = CurrentExceptionText(ctx_);
        Publish();
        if (view_) view_->ShowError(text);
        return;
    }
    Publish();
}

void MainWindowModel::RunLong(const std::function<void()>& action, const std::function<void()>& before,
                              const std::function<void(bool ok)>& end) {
    if (state_.workRunning) return;  // one at a time: a second command is refused
    state_.workRunning = true;
    // The watch rests while a command drives the services: it keeps no
    // service open that the command deletes, and what it would see is the
    // command's own doing.
    watch_.Rest();
    if (before) before();
    Publish();

    worker_.Start(action, [this, end](bool ok, const std::string& error) {
        state_.workRunning = false;
        // The close question asked while it ran no longer applies: it goes,
        // and the window stays for the user to see the outcome.
        if (closeQuestion_ == CloseQuestion::Open) {
            closeQuestion_ = CloseQuestion::Withdrawn;
            ctx_.prompts.WithdrawQuestion();
        }
        // The end state, also after an error; when it cannot be worked out,
        // the window stays usable and says why.
        std::string endError;
        if (end) {
            try {
                end(ok);
            } catch (...) {
                endError = CurrentExceptionText(ctx_);
            }
        }
        Publish();
        // The end state stays: what the watch sees first is the command's result.
        if (!closed_ && !exitAfterWork_) {
            try {
                watch_.Resume();
            } catch (...) {
                // The window works on without it.
                if (view_) view_->ShowError(CurrentExceptionText(ctx_));
            }
        }
        if (view_) {
            if (!ok) view_->ShowError(error);
            if (!endError.empty()) view_->ShowError(endError);
        }
        if (exitAfterWork_) {
            exitAfterWork_ = false;
            if (view_) view_->CloseWindow();
        }
    });
}

void MainWindowModel::RunStackFlow(StackState during, StackState onTrue, bool (*flow)(Context&)) {
    auto result = std::make_shared<bool>(false);
    RunLong([this, result, flow] { *result = flow(ctx_); }, [this, during] { SetStack(during); },
            [this, result, onTrue](bool ok) {
                if (ok && *result) return SetStack(onTrue);
                // A flow that failed (half-way, or with an error): what the
                // last status queries recorded. A start that failed leaves
                // no usable stack, even with both servers up (one that runs
                // without answering): at most a partly running one.
                const StackState recorded = RecordedStack();
                SetStack(onTrue == StackState::Running && recorded == StackState::Running ? StackState::PartlyRunning
                                                                                          : recorded);
            });
}

}  // namespace tv::model
