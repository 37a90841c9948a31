// The main window in Win32: the four stack buttons, the activity log, the
// access row, the menu and the tray icon, bound to the window model. The
// window builds one control per model control, copies the model's state onto
// them, and forwards clicks; it keeps no rule of its own.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/model/AuthDialogModel.h"
#include "app/model/MainWindowModel.h"
#include "app/model/PortDialogModel.h"
#include "ui/win32/ErrorBox.h"
#include "ui/win32/Menu.h"
#include "ui/win32/Win.h"

namespace tv::win {

class PortDialog;
class AuthDialog;

class MainWindow : public Frame, public model::IMainWindowView {
public:
    MainWindow(model::MainWindowModel& model, model::PortDialogModel& portModel, model::AuthDialogModel& authModel,
               ErrorBox& errorBox);
    ~MainWindow() override;

    HACCEL Accelerators() const { return accelerators_; }
    // The child control or menu entry's window for a model control (menu
    // entries have none: nullptr).
    HWND ControlWindow(model::Control control) const;

    // IMainWindowView
    void Refresh(const model::MainWindowState& state) override;
    void AppendLog(const std::string& text) override;
    void SetClipboardText(const std::string& text) override;
    void ShowPortDialog() override;
    void ShowAuthDialog() override;
    void RestoreFromTray() override;
    void CloseWindow() override;
    void PostToUiThread(std::function<void()> task) override;
    void ShowError(const std::string& text) override { errorBox_.Show(text); }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateControls();
    void CreateMenuBar();
    void CreateAccelerators();
    void ApplyDpi(int dpi);
    void Layout();
    // Moves the window off another bundle's panel that opened in its place.
    void CascadeOverOtherPanels();
    int LayoutFlow(int width, int bottom);
    void Command(int id, int code);
    void ShowTrayIcon(bool shown, const std::string& hint);
    void ShowTrayMenu();
    void RunTasks();
    bool Busy() const { return state_.busy; }
    void DrawLink(const DRAWITEMSTRUCT& item) const;
    COLORREF AuthLabelColour() const;
    static LRESULT CALLBACK LinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);
    static LRESULT CALLBACK MemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR data);

    model::MainWindowModel& model_;
    ErrorBox& errorBox_;
    model::MainWindowState state_;
    bool refreshed_ = false;
    bool minimised_ = false;
    bool trayShown_ = false;
    bool linkTracking_ = false;
    bool closing_ = false;
    bool highContrast_ = false;
    int dpi_ = 96;
    int flowTop_ = 0;  // where the bottom row was last placed
    // The control that had the keyboard when the window was last active.
    HWND lastFocus_ = nullptr;
    // Where the keyboard was put when a state disabled its control, while no
    // stack command was enabled yet; it goes on once one is.
    HWND parked_ = nullptr;
    model::Control parkedFrom_ = model::Control::ButtonRun;  // the control it came from
    HWND tooltip_ = nullptr;
    std::wstring tooltipText_;
    HFONT font_ = nullptr, memoFont_ = nullptr, boldFont_ = nullptr, linkFont_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HICON smallIcon_ = nullptr;
    UINT taskbarCreated_ = 0;
    std::unique_ptr<PortDialog> portDialog_;
    std::unique_ptr<AuthDialog> authDialog_;
    MenuBar menu_;
    std::array<HWND, model::kControlCount> windows_{};
    std::mutex tasksMutex_;
    std::deque<std::function<void()>> tasks_;

public:
    // Controls, by their names, in creation and tab order.
    Button ButtonRun, ButtonVisit, ButtonStop, ButtonTvOffical;
    Label logLabel;
    Edit MemoMessager;
    CheckBox apacheAuthToggle;
    Label apacheAuthLabel;
    // The two links: buttons drawn as links, so the keyboard reaches them and
    // a screen reader knows them as buttons.
    Button apacheAuthChangeBtn, copyAuthPassword;
};

}  // namespace tv::win
