// The main window: the four stack buttons, the activity log, the access row,
// the menu and the tray icon, bound to the MainWindowModel. It builds the
// controls (named as the model names them), forwards clicks to the model and
// shows the state the model gives it; the rules live in the model.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <QMainWindow>

#include "app/model/AuthDialogModel.h"
#include "app/model/MainWindowModel.h"
#include "app/model/PortDialogModel.h"
#include "ui/qt/ErrorBox.h"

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

class TMainForm : public QMainWindow, public model::IMainWindowView {
    Q_OBJECT
public:
    struct Options {
        // Whether a notification area exists; empty asks the system.
        std::function<bool()> trayAvailable;
    };

    // Creates the window and then its two dialogs, and binds them to their models.
    TMainForm(model::MainWindowModel& model, model::PortDialogModel& portModel, model::AuthDialogModel& authModel,
              ErrorBox& errorBox, Options options = {});
    ~TMainForm() override;

    model::MainWindowModel& Model() { return model_; }
    model::TaskBarPresence ShowInTaskBar() const { return taskBarPresence_; }
    QSystemTrayIcon* TrayIcon() const { return TrayIcon1; }
    // The tray icon's click.
    void TrayIcon1Click();
    // Shows the window in front, also when it was hidden into the tray
    // (a second start of the panel asks for it).
    void BringToFront();

    // IMainWindowView
    void Refresh(const model::MainWindowState& state) override;
    void AppendLog(const std::string& text) override;
    // A text document's paragraphs end with LF.
    std::string_view LogLineBreak() const override { return "\n"; }
    void SetClipboardText(const std::string& text) override;
    void ShowPortDialog() override;
    void ShowAuthDialog() override;
    void ShowError(const std::string& text) override;
    void RestoreFromTray() override;
    void CloseWindow() override;
    void PostToUiThread(std::function<void()> task) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateMenu();
    void LayoutClient();
    void Apply(model::Control control, const model::ControlState& state);
    void Click(model::Control control);

    model::MainWindowModel& model_;
    ErrorBox& errorBox_;
    Options options_;
    std::array<QObject*, model::kControlCount> controls_{};
    bool busyShown_ = false;
    model::TaskBarPresence taskBarPresence_ = model::TaskBarPresence::Default;

    QWidget* client_ = nullptr;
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
    // The tray icon's menu: the model's entries in its order (Show, Start, Stop, Exit).
    QMenu* trayMenu_ = nullptr;
    std::array<QAction*, model::kTrayEntryCount> trayActions_{};
    TConfigPortDialog* portDialog_ = nullptr;
    TAuthConfigDialogForm* authDialog_ = nullptr;
};

}  // namespace tv::ui
