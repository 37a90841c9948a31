// The main window: the four stack buttons, the activity log, the access row
// and the menu. The handlers call the routines of the core; the window shows
// what the core asks of it through IMainView and receives the activity log as
// its sink.
#pragma once

#include <functional>
#include <string>

#include <QMainWindow>

#include "app/Startup.h"
#include "core/ActivityLog.h"
#include "core/Context.h"
#include "core/View.h"

class QAction;
class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;

namespace tv::ui {

class ClickableLabel;
class TConfigPortDialog;
class TAuthConfigDialogForm;

class TMainForm : public QMainWindow, public IMainView, public ILogSink {
    Q_OBJECT
public:
    struct Options {
        // Run the startup sequence during creation (the program always does;
        // tests of the bare window leave it out).
        bool runStartup = true;
        // Whether a notification area exists; empty asks the system.
        std::function<bool()> trayAvailable;
    };

    // Whether the window has a taskbar button: the system's default, never
    // (hidden into the tray) or always.
    enum class TaskBarPresence { Default, Never, Always };

    explicit TMainForm(Context& ctx);
    TMainForm(Context& ctx, Options options);
    ~TMainForm() override;

    // The dialogs are created after the main window; the program hands them over.
    void SetDialogs(TConfigPortDialog* portDialog, TAuthConfigDialogForm* authDialog);

    // The startup sequence ended the application (location or runtime check).
    bool TerminateRequested() const { return terminateRequested_; }
    bool IsFirstShow() const { return isFirstShow_; }
    const StartupProgress& Progress() const { return progress_; }
    TaskBarPresence ShowInTaskBar() const { return taskBarPresence_; }
    QSystemTrayIcon* TrayIcon() const { return TrayIcon1; }

    // Makes code the active language and sets every caption of the window.
    void ApplyLanguage(const std::string& code);
    // Shows the window in front, also when it was hidden into the tray
    // (a second start of the panel asks for it).
    void BringToFront();

    // IMainView
    void ApplyStackButtons(const StackButtons& buttons) override;
    void ApplyAuthRow(const AuthRow& row) override;
    void SetBusy(bool busy) override;
    void SetClipboardText(const std::string& text) override;

    // ILogSink
    void OnAppend(const std::string& text) override;
    // Puts the log texts received so far into the memo (done by the event
    // loop on its own).
    void FlushLog();

public slots:
    void ButtonRunClick();
    void ButtonStopClick();
    void ButtonVisitClick();
    void ButtonTvOfficalClick();
    void MenuItemRunCommandsClick();
    void MenuItem2Click();
    void MenuItemViewServiceClick();
    void MenuItemUninstallServiceClick();
    void MenuItemChangeAuthAccountClick();
    void MenuItemConfirmMysqlPasswordClick();
    void MenuItemProductLogClick();
    void MenuItemProductProLogClick();
    void MenuItemApacheLogClick();
    void MenuItemMysqlLogClick();
    void MenuItemPhpLogClick();
    void MenuItemInitBatClick();
    void MenuItemDatabaseClick();
    void MenuItemBackupClick();
    void ChangeLangMenuItemClick(QAction* item);
    void MenuItemOfficialHelpClick();
    void MenuItemXamppClick();
    void MenuItemFlowChartClick();
    void MenuItemFaqClick();
    void MenuItemForumClick();
    void MenuItemExitClick();
    void apacheAuthToggleChange(bool checked);
    void apacheAuthChangeBtnClick();
    void copyAuthPasswordClick();
    void copyAuthPasswordMouseLeave();
    void TrayIcon1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateMenu();
    void LayoutClient();
    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void FormWindowStateChange();
    void SetShowInTaskBar(TaskBarPresence presence);
    // Runs a handler inside the error guard; long ones show the hourglass.
    void Handle(const std::function<void()>& action, bool longRunning = false);
    void UpdateCursor();
    std::string T(const std::string& key, const std::string& defaultText) const;
    QAction* AddAction(QMenu* menu, const char* name, const QString& caption, void (TMainForm::*slot)());

    Context& ctx_;
    Options options_;
    StartupProgress progress_;
    bool isFirstShow_ = false;
    bool terminateRequested_ = false;
    bool closed_ = false;
    int busyDepth_ = 0;
    bool coreBusy_ = false;
    bool pendingLineFeed_ = false;
    bool flushQueued_ = false;
    QString pendingLog_;
    TaskBarPresence taskBarPresence_ = TaskBarPresence::Default;
    TConfigPortDialog* portDialog_ = nullptr;
    TAuthConfigDialogForm* authDialog_ = nullptr;

    QWidget* client_ = nullptr;

public:
    // Controls, by their names in creation and tab order.
    QPushButton* ButtonRun = nullptr;
    QPushButton* ButtonVisit = nullptr;
    QPushButton* ButtonStop = nullptr;
    QPushButton* ButtonTvOffical = nullptr;
    QPlainTextEdit* MemoMessager = nullptr;
    QWidget* FlowPanel1 = nullptr;
    QCheckBox* apacheAuthToggle = nullptr;
    ClickableLabel* apacheAuthLabel = nullptr;
    ClickableLabel* apacheAuthChangeBtn = nullptr;
    ClickableLabel* copyAuthPassword = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;

    // The menu; entries with sub-entries are menus, their QAction carries the caption.
    QAction* MenuItemRunCommands = nullptr;
    QMenu* MenuItemService = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItemViewService = nullptr;
    QAction* MenuItemUninstallService = nullptr;
    QMenu* MenuItemPassword = nullptr;
    QAction* MenuItemChangeAuthAccount = nullptr;
    QAction* MenuItemConfirmMysqlPassword = nullptr;
    QMenu* MenuItemLog = nullptr;
    QAction* MenuItemProductLog = nullptr;
    QAction* MenuItemProductProLog = nullptr;
    QAction* MenuItemApacheLog = nullptr;
    QAction* MenuItemMysqlLog = nullptr;
    QAction* MenuItemPhpLog = nullptr;
    QMenu* MenuItemTool = nullptr;
    QAction* MenuItemInitBat = nullptr;
    QAction* MenuItemDatabase = nullptr;
    QAction* MenuItemBackup = nullptr;
    QMenu* MenuItemLang = nullptr;
    QAction* MenuItemZhcn = nullptr;
    QAction* MenuItemZhtw = nullptr;
    QAction* MenuItemEn = nullptr;
    QMenu* MenuItemHelp = nullptr;
    QAction* MenuItemOfficialSite = nullptr;
    QAction* MenuItemOfficialHelp = nullptr;
    QAction* MenuItemXampp = nullptr;
    QAction* MenuItem16 = nullptr;
    QAction* MenuItemFlowChart = nullptr;
    QAction* MenuItemFaq = nullptr;
    QAction* MenuItemForum = nullptr;
    QAction* MenuItemExit = nullptr;
};

}  // namespace tv::ui
