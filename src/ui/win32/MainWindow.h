// The main window in Win32: the four stack buttons, the activity log, the
// access row, the menu and the tray icon. Handlers call the routines of the
// core; the window shows what the core asks of it through IMainView and
// receives the activity log as its sink.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/Startup.h"
#include "core/ActivityLog.h"
#include "core/Context.h"
#include "core/View.h"
#include "ui/win32/LogMemo.h"
#include "ui/win32/Menu.h"
#include "ui/win32/Win.h"

namespace tv::win {

class PortDialog;
class AuthDialog;

class MainWindow : public Frame, public IMainView, public ILogSink {
public:
    struct Options {
        // Run the startup sequence during creation (the program always does).
        bool runStartup = true;
    };

    MainWindow(Context& ctx, Options options);
    ~MainWindow() override;

    void SetDialogs(PortDialog* portDialog, AuthDialog* authDialog);
    bool TerminateRequested() const { return terminateRequested_; }
    HACCEL Accelerators() const { return accelerators_; }

    // Makes code the active language and sets every caption of the window.
    void ApplyLanguage(const std::string& code);

    // IMainView
    void ApplyStackButtons(const StackButtons& buttons) override;
    void ApplyAuthRow(const AuthRow& row) override;
    void SetBusy(bool busy) override;
    void SetClipboardText(const std::string& text) override;

    // ILogSink
    void OnAppend(const std::string& text) override;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateControls();
    void CreateMenuBar();
    void CreateAccelerators();
    void ApplyDpi(int dpi);
    void Layout();
    int LayoutFlow(int width, bool place);  // the bottom row's height at width
    void Command(int id, int code);

    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void FormWindowStateChange(bool minimised);
    void TrayIcon1Click();
    void ShowTrayIcon(bool shown);
    void ChangeLangMenuItemClick(int id);
    void copyAuthPasswordClick();
    void copyAuthPasswordMouseLeave();

    // Runs a handler inside the error guard; long ones show the hourglass.
    void Guard(const std::function<void()>& action, bool longRunning = false);
    void UpdateCursor();
    std::string T(const std::string& key, const std::string& defaultText) const;
    static LRESULT CALLBACK LinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);

    Context& ctx_;
    Options options_;
    StartupProgress progress_;
    bool isFirstShow_ = false;
    bool terminateRequested_ = false;
    bool closed_ = false;
    int busyDepth_ = 0;
    bool coreBusy_ = false;
    bool trayShown_ = false;
    bool authLabelMaroon_ = false;
    bool linkTracking_ = false;
    int dpi_ = 96;
    HFONT font_ = nullptr, memoFont_ = nullptr, boldFont_ = nullptr, linkFont_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HICON icon_ = nullptr, smallIcon_ = nullptr;
    UINT taskbarCreated_ = 0;
    PortDialog* portDialog_ = nullptr;
    AuthDialog* authDialog_ = nullptr;
    std::unique_ptr<LogMemo> log_;
    MenuBar menu_;

public:
    // Controls, by their names, in creation and tab order.
    Button ButtonRun, ButtonVisit, ButtonStop, ButtonTvOffical;
    Edit MemoMessager;
    CheckBox apacheAuthToggle;
    Label apacheAuthLabel, apacheAuthChangeBtn, copyAuthPassword;
};

}  // namespace tv::win
