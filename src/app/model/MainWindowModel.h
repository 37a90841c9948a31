// The main window without a toolkit: every rule the window follows (captions
// per language and state, enabled/visible/checked entries, the bottom row, the
// tray, the hourglass, the long commands and the close) lives here; a view
// builds controls, binds them to this model, forwards clicks and shows the
// state it is given.
//
// Its parts: Controls (the controls, their design state, the caption and
// stack-state tables), Commands.cpp (what each click does, one row per
// control), Worker (the long command's thread and everything posted to the
// user-interface thread), LogFeed (the log's way into the memo), StackWatch
// (services started or stopped outside the panel), WindowDesign.h (geometry
// and colours the views share).
//
// What a view provides (IMainWindowView below):
// - Refresh: copy the whole MainWindowState onto its controls (a change made
//   this way is no click of the user: it must not call back into the model);
// - AppendLog: insert activity-log text at the end of the memo as it is
//   given (line breaks as LogLineBreak asks; a line may go on in the next
//   append);
// - the things only a toolkit can do: the two modal dialogs, the clipboard,
//   the error box, bringing the window back from the tray, closing it;
// - PostToUiThread: run a task on the user-interface thread soon, callable from
//   any thread (Qt: a queued invocation; Win32: PostMessage to the window).
//   The model calls every other view method on the user-interface thread only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/Startup.h"
#include "app/model/Controls.h"
#include "app/model/ErrorReporter.h"
#include "app/model/LogFeed.h"
#include "app/model/StackWatch.h"
#include "app/model/Worker.h"
#include "core/ActivityLog.h"
#include "core/Context.h"

namespace tv::model {

class UiPrompts;

class IMainWindowView : public IErrorReporter {
public:
    virtual void Refresh(const MainWindowState& state) = 0;
    virtual void AppendLog(const std::string& text) = 0;
    // The line break the memo takes: an edit control's CR LF, a text
    // document's LF.
    virtual std::string_view LogLineBreak() const { return "\r\n"; }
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
    // model's UiPrompts (the hourglass gives way to a question). When only
    // the part before the window has run, the stack buttons show that the
    // state is being checked until CompleteStartup has learnt it.
    MainWindowModel(Context& ctx, const StartupProgress& progress, UiPrompts* prompts = nullptr);
    ~MainWindowModel() override;
    MainWindowModel(const MainWindowModel&) = delete;
    MainWindowModel& operator=(const MainWindowModel&) = delete;

    // Binds a view: it receives the state and the log's backlog at once, then
    // every change. nullptr unbinds: from then on nothing reaches the view,
    // from any thread, and a question of a command that still runs fails
    // (as No or Cancel) instead of waiting for a window that is gone.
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
    // Whether the system has a notification area that takes the window's
    // icon (the view tells, at creation and when that changes; assumed until
    // then). Without one, a minimised window keeps its taskbar button, so it
    // can always be reached.
    void SetTrayAvailable(bool available);
    // The window was minimised (true) or left the minimised state (false).
    void OnWindowStateChange(bool minimised);
    // A click on the tray icon; acts only while the window is minimised.
    void OnTrayClick(bool minimised);
    // An entry of the tray icon's menu chosen (State().trayMenu: Show as the
    // icon's click, the others as the window's controls they share).
    void OnTrayCommand(TrayCommand command, bool minimised);
    // The window is about to close: saves the settings, tells the user that the
    // services keep running. False: keep the window open.
    bool OnCloseQuery();
    // Windows is ending the session (shutdown, logoff): whether it may, and
    // the reason shown while it may not (a command runs and must not be cut
    // in two).
    bool MayEndSession() const { return !state_.workRunning; }
    std::string EndSessionBlockReason() const;
    // The session ends now: the settings are saved (no question, no notice).
    void OnEndSession();

    // Makes code the active language and sets every caption. Raises when the
    // language file cannot be read; nothing changes then.
    void ApplyLanguage(const std::string& code);

    // Long commands run on a worker thread when this is on (the program), or
    // inline on the calling thread (the default: tests of single steps).
    void SetRunWorkOnWorker(bool on);
    // The startup's part after the window's first paint (RunStartupAfterPaint),
    // run as a long command: its log lines come as they are written (in the
    // language the startup loaded, whatever the window shows meanwhile), its
    // questions are asked over the window, an error goes to the error box.
    // At its end the menu and the stack buttons take the startup's states and
    // the service watch starts; when it ends the program (the runtime check),
    // the window closes without saving the settings. Nothing when the part
    // before the window did not complete, or the whole sequence has run.
    void CompleteStartup();
    bool StartupPending() const { return startupPending_; }
    // Runs a long command: the hourglass and the commands that could
    // interfere disabled while it runs (on the worker when that is on);
    // before runs first, on this thread; at its end, on the user-interface
    // thread, end(ok) sets the end state, also after an error. An error of
    // the command, or of end, goes to the error box. One at a time: refused
    // while another runs.
    void RunLong(const std::function<void()>& action, const std::function<void()>& before = {},
                 const std::function<void(bool ok)>& end = {});
    // Runs a job the user started (a backup, their own command, the
    // product's scripts) as a long command with no deadline: while it runs,
    // the window's title says which job runs and for how long, and Stop (in
    // the window and in the tray's menu) becomes its Cancel. name: the job's
    // language key and built-in default.
    void RunJob(const char* nameKey, const char* nameDefault, const std::function<void()>& action);
    // Whether a job of the user's runs now.
    bool JobRunning() const { return job_.has_value(); }
    // Cancels the job that runs: its programs end with everything they
    // started; the job's end follows as for any command.
    void CancelJob();
    // The job's time goes on: the title shows it again (the program's job
    // clock calls it every second; tests call it after moving the clock).
    void OnJobTick();
    // Blocks until no long command runs (tests; a question the command asks
    // meanwhile waits for the user-interface thread).
    void WaitForWork();
    // The program's end, after the message loop and before the view goes:
    // nothing more is posted, a question of a command that still runs fails
    // at once, and the command is waited for.
    void CloseWork();

    // The settings the bottom row shows changed outside this window's
    // commands: the row shows them again.
    void OnSettingsChanged();

    // Watches the stack's two services through watch until the window closes
    // (after a complete startup; the view is bound first): a start or stop
    // outside the panel then shows on the stack buttons.
    void WatchServices(IServiceWatch& watch);
    // A service's state (and the command line it is registered with; empty:
    // not told) as the watch saw it, from any thread. While no long command
    // runs it is recorded, and the stack buttons show the real state of this
    // bundle's servers: running when both run, partly running when one does,
    // else stopped (another bundle's service of the name counts as not
    // running). When a server of this bundle stops then, the log says so with
    // the time and what its logs got since it started; another bundle's
    // service is named once. A long command's own end state wins: the watch
    // rests while it runs, and what it first sees afterwards is the command's
    // result. No question or decision follows from it.
    void OnServiceState(const std::string& service, platform::WatchedServiceState state,
                        const std::string& binaryPath = "");

    // ILogSink: the activity log's appends (from any thread).
    void OnAppend(const std::string& text) override;

    // A question from any thread (UiPrompts): shown by the user-interface
    // thread, the hourglass lifted meanwhile; the caller waits for the
    // answer. False without asking once the view is gone.
    bool Ask(const std::function<bool()>& question);

private:
    // What a control does while a long command runs.
    enum class WhileWork { Available, Refused, Disabled };
    // One row of the command table (Commands.cpp).
    struct Command {
        Control control;
        WhileWork whileWork;
        // nullptr: no click of its own (the check box changes through OnAuthToggle).
        std::function<void(MainWindowModel& model, Control control)> handler;
    };
    static const Command* FindCommand(Control control);
    static WhileWork WhileWorkOf(Control control);

    void Run(const std::function<void()>& action);
    // A stack flow: during while it runs, onTrue when it returns true, else
    // what the records say.
    void RunStackFlow(StackState during, StackState onTrue, bool (*flow)(Context&));
    // A report of the service watch while no command runs (StackWatch).
    void OnWatchedService(const std::string& service, const StackWatch::Seen& now,
                          const std::optional<StackWatch::Seen>& before);
    void ShowAuthDialog();
    // A question has been answered: the ones held back and a close that
    // waited for it come now.
    void AfterQuestion();
    void Publish();
    void SetLanguage(const std::string& code);
    void SetStack(StackState state);
    // The state the last status queries recorded (another bundle's service
    // counts as not running).
    StackState RecordedStack() const;
    void ShowRealStack(StackState state);
    // The menu and stack states of a completed startup.
    void ApplyStartupStates();
    // The stack buttons as designed (stopped), in the active language.
    void ShowDesignStack();
    void RefreshAuthRow();
    std::string AuthLabel() const;
    std::size_t AuthLabelKeep() const;
    // The job's name and how long it has run ("1:02:03"), for the title and
    // the close question.
    std::string JobName() const;
    std::string JobElapsed() const;
    void StartJobClock();
    void StopJobClock();
    std::string Caption(const CaptionRule& rule, const std::string& productName) const;
    std::string T(const std::string& key, const std::string& defaultText) const;

    Context& ctx_;
    StartupProgress progress_;
    UiPrompts* prompts_ = nullptr;
    IMainWindowView* view_ = nullptr;  // user-interface thread only
    MainWindowState state_;
    bool isFirstShow_ = true;
    bool closed_ = false;
    // The startup's part after the first paint has not ended yet; the watch
    // asked for meanwhile starts at its end.
    bool startupPending_ = false;
    IServiceWatch* pendingWatch_ = nullptr;
    std::shared_ptr<const NameValueTable> startupCatalogue_;
    // Questions on screen (the close question counted): another waits.
    int questionDepth_ = 0;
    // A close came while a question was on screen: it comes again after it.
    bool closeAfterQuestion_ = false;
    bool exitAfterWork_ = false;
    // The close question (wait for the command?): open while asked; the
    // command's end withdraws it.
    enum class CloseQuestion { None, Open, Withdrawn };
    CloseQuestion closeQuestion_ = CloseQuestion::None;
    bool trayAvailable_ = true;
    bool runOnWorker_ = false;
    // The job of the user's that runs (RunJob), with the tick it began at.
    struct Job {
        const char* nameKey;
        const char* nameDefault;
        std::uint64_t startTick;
        bool cancelling = false;
    };
    std::optional<Job> job_;
    // The job clock's thread: posts OnJobTick every second while a job runs.
    std::thread jobClock_;
    std::mutex jobClockMutex_;
    std::condition_variable jobClockStop_;
    bool jobClockRuns_ = false;  // guarded by jobClockMutex_
    StackState stack_ = StackState::Stopped;  // what the stack buttons show
    Worker worker_;
    LogFeed log_;
    StackWatch watch_;
};

}  // namespace tv::model
