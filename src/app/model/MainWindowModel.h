// The main window without a toolkit: every rule the window follows (captions
// per language and state, enabled/visible/checked entries, the bottom row, the
// tray, the hourglass, the long commands and the close) lives here; a view
// builds controls, binds them to this model, forwards clicks and shows the
// state it is given.
//
// What a view provides (IMainWindowView below):
// - Refresh: copy the whole MainWindowState onto its controls (a change made
//   this way is no click of the user: it must not call back into the model);
// - AppendLog: append activity-log text to the memo (CR LF line breaks; a line
//   may go on in the next append);
// - the things only a toolkit can do: the two modal dialogs, the clipboard,
//   the error box, bringing the window back from the tray, closing it;
// - PostToUiThread: run a task on the user-interface thread soon, callable from
//   any thread (Qt: a queued invocation; Win32: PostMessage to the window).
//   The model calls every other view method on the user-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/Startup.h"
#include "app/model/Controls.h"
#include "app/model/ErrorReporter.h"
#include "core/ActivityLog.h"
#include "core/Context.h"

namespace tv::model {

class UiPrompts;

class IMainWindowView : public IErrorReporter {
public:
    virtual void Refresh(const MainWindowState& state) = 0;
    virtual void AppendLog(const std::string& text) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    // The two dialogs, shown modally; they return when the dialog is closed.
    virtual void ShowPortDialog() = 0;
    virtual void ShowAuthDialog() = 0;
    // Shows the window from the tray, brings it to the front, normal state.
    virtual void RestoreFromTray() = 0;
    // Closes the window as its close box does (OnCloseQuery then decides).
    virtual void CloseWindow() = 0;
    virtual void PostToUiThread(std::function<void()> task) = 0;
};

class MainWindowModel : public ILogSink {
public:
    // Built after the startup sequence has run (or ended early): progress tells
    // how far it got. prompts: the prompts the context uses, when they are the
    // model's UiPrompts (the hourglass gives way to a question).
    MainWindowModel(Context& ctx, const StartupProgress& progress, UiPrompts* prompts = nullptr);
    ~MainWindowModel() override;
    MainWindowModel(const MainWindowModel&) = delete;
    MainWindowModel& operator=(const MainWindowModel&) = delete;

    // Binds a view: it receives the state and the log's backlog at once, then
    // every change. nullptr unbinds.
    void Bind(IMainWindowView* view);

    const MainWindowState& State() const { return state_; }
    bool IsFirstShow() const { return isFirstShow_; }
    // A long command runs (Start, Stop, uninstall, backup, scripts, the
    // database password, the run-command console).
    bool WorkRunning() const { return state_.workRunning; }

    // Commands a view forwards.
    // A click on a button or a menu entry (the language entries included).
    void OnClick(Control control);
    // The check box of the bottom row changed by the user.
    void OnAuthToggle(bool checked);
    // The pointer left the copy link.
    void OnCopyPasswordMouseLeave();
    // Every show of the window; the first applies the saved language.
    void OnShow();
    // The window was minimised (true) or left the minimised state (false).
    void OnWindowStateChange(bool minimised);
    // A click on the tray icon; acts only while the window is minimised.
    void OnTrayClick(bool minimised);
    // The window is about to close: saves the settings, tells the user that the
    // services keep running. False: keep the window open.
    bool OnCloseQuery();

    // Makes code the active language and sets every caption. Raises when the
    // language file cannot be read; nothing changes then.
    void ApplyLanguage(const std::string& code);

    // Long commands run on a worker thread when this is on (the program), or
    // inline on the calling thread (the default: tests of single steps).
    void SetRunWorkOnWorker(bool on);
    // Blocks until no long command runs (used at exit and by tests).
    void WaitForWork();

    // The settings the bottom row shows changed outside this window's
    // commands: the row shows them again.
    void OnSettingsChanged();

    // ILogSink: the activity log's appends (from any thread).
    void OnAppend(const std::string& text) override;

    // UiPrompts tells when a question waits for the user (the hourglass gives
    // way meanwhile).
    void QuestionShown(bool waiting);

private:
    friend class UiPrompts;
    class Work;
    bool OnUiThread() const;
    // Runs task on the user-interface thread: at once when called there.
    void PostOrRun(std::function<void()> task);
    void Run(const std::function<void()>& action);
    void RunStackFlow(StackState during, StackState onTrue, StackState onFalse, const std::function<bool()>& flow);
    void RunLong(const std::function<void()>& action, const std::function<void()>& before = {},
                 const std::function<void(bool ok)>& after = {});
    void Publish();
    void SetLanguage(const std::string& code);
    void SetStack(StackState state);
    void RefreshAuthRow();
    std::string AuthLabel() const;
    std::string T(const std::string& key, const std::string& defaultText) const;

    Context& ctx_;
    StartupProgress progress_;
    UiPrompts* prompts_ = nullptr;
    IMainWindowView* view_ = nullptr;
    MainWindowState state_;
    bool isFirstShow_ = true;
    bool closed_ = false;
    int busyDepth_ = 0;
    int questionDepth_ = 0;
    bool exitAfterWork_ = false;
    bool runOnWorker_ = false;
    std::unique_ptr<Work> work_;
};

}  // namespace tv::model
