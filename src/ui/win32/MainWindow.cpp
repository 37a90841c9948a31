#include "ui/win32/MainWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "ui/win32/AuthDialog.h"
#include "ui/win32/Design.h"
#include "ui/win32/Ids.h"
#include "ui/win32/PortDialog.h"
#include "ui/win32/Prompts.h"

namespace tv::win {
namespace {

using model::Control;
using C = model::Control;

// The check box of the bottom row, at least this high.
constexpr int kCheckHeight = 21;

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr UINT kTrayId = 1;
constexpr UINT_PTR kLinkSubclassId = 1;

bool IsMenuControl(Control control) { return static_cast<int>(control) >= static_cast<int>(C::MenuItemRunCommands); }

}  // namespace

MainWindow::MainWindow(model::MainWindowModel& model, model::PortDialogModel& portModel,
                       model::AuthDialogModel& authModel, ErrorBox& errorBox)
    : model_(model), errorBox_(errorBox), state_(model::DesignState()) {
    CreateFrame(kMainWindowClass, state_.caption, kStyle, 0, nullptr, nullptr);
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    // Explorer runs with the user's rights: without this an elevated window
    // never hears that the taskbar came back, and the tray icon stays gone.
    if (taskbarCreated_) ChangeWindowMessageFilterEx(hwnd_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
    CreateControls();
    CreateMenuBar();
    CreateAccelerators();
    ApplyDpi(DpiOf(hwnd_));
    const SIZE frame =
        FrameForClient(Scale(design::kClientWidth, dpi_), Scale(design::kClientHeight, dpi_), kStyle, 0, true, dpi_);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreOver(hwnd_, nullptr);
    SetMainWindow(hwnd_);

    // The state, the log's backlog, then every change.
    model_.Bind(this);
    // The dialogs are made after the main window, as the program has always done.
    portDialog_ = std::make_unique<PortDialog>(portModel, hwnd_);
    authDialog_ = std::make_unique<AuthDialog>(authModel, hwnd_);
}

MainWindow::~MainWindow() {
    model_.Bind(nullptr);
    ShowTrayIcon(false, "");
    SetMainWindow(nullptr);
    portDialog_.reset();
    authDialog_.reset();
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    for (HFONT font : {font_, memoFont_, boldFont_, linkFont_})
        if (font) DeleteObject(font);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

HWND MainWindow::ControlWindow(Control control) const { return windows_[static_cast<std::size_t>(control)]; }

void MainWindow::CreateControls() {
    auto button = [this](Control control) {
        HWND hwnd = CreateControl(hwnd_, L"BUTTON", "", WS_TABSTOP | BS_PUSHBUTTON, ControlId(control));
        windows_[static_cast<std::size_t>(control)] = hwnd;
        return Button(hwnd);
    };
    ButtonRun = button(C::ButtonRun);
    ButtonVisit = button(C::ButtonVisit);
    ButtonStop = button(C::ButtonStop);
    ButtonTvOffical = button(C::ButtonTvOffical);

    MemoMessager = Edit(CreateControl(hwnd_, L"EDIT", "",
                                      WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                      kIdMemoMessager, WS_EX_CLIENTEDGE));
    // No limit but memory: the log only grows.
    SendMessageW(MemoMessager.Handle(), EM_SETLIMITTEXT, 0, 0);

    apacheAuthToggle = CheckBox(
        CreateControl(hwnd_, L"BUTTON", "", WS_TABSTOP | BS_AUTOCHECKBOX, ControlId(C::apacheAuthToggle)));
    windows_[static_cast<std::size_t>(C::apacheAuthToggle)] = apacheAuthToggle.Handle();
    auto label = [this](Control control) {
        HWND hwnd = CreateControl(hwnd_, L"STATIC", "", SS_LEFT | SS_NOTIFY | SS_NOPREFIX, ControlId(control));
        windows_[static_cast<std::size_t>(control)] = hwnd;
        return Label(hwnd);
    };
    apacheAuthLabel = label(C::apacheAuthLabel);
    apacheAuthChangeBtn = label(C::apacheAuthChangeBtn);
    copyAuthPassword = label(C::copyAuthPassword);
    // The label and the links: hand cursor (or the hourglass while busy); the
    // copy link learns when the pointer leaves.
    for (const Label* link : {&apacheAuthLabel, &apacheAuthChangeBtn, &copyAuthPassword})
        SetWindowSubclass(link->Handle(), &MainWindow::LinkProc, kLinkSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetFocus(ButtonRun.Handle());
}

// The menu bar from the model's tree; captions and states come with Refresh.
void MainWindow::CreateMenuBar() {
    const auto& tree = model::MenuTree();
    std::vector<MenuEntry>& bar = menu_.Entries();
    for (const model::MenuEntry& entry : tree) {
        MenuEntry item;
        item.id = MenuId(entry.id);
        item.separator = entry.separator;
        if (entry.shortcut) item.shortcut = std::string("Ctrl+") + entry.shortcut;
        if (!entry.parent) {
            bar.push_back(item);
        } else {
            menu_.Entry(MenuId(*entry.parent)).children.push_back(item);
        }
    }
}

void MainWindow::CreateAccelerators() {
    std::vector<ACCEL> table;
    for (const model::MenuEntry& entry : model::MenuTree())
        if (entry.shortcut)
            table.push_back(ACCEL{FCONTROL | FVIRTKEY, static_cast<WORD>(entry.shortcut), static_cast<WORD>(MenuId(entry.id))});
    accelerators_ = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

void MainWindow::ApplyDpi(int dpi) {
    dpi_ = dpi;
    for (HFONT font : {font_, memoFont_, boldFont_, linkFont_})
        if (font) DeleteObject(font);
    font_ = CreateMessageFont(dpi);
    FontOptions memo;
    memo.pixelHeight = design::kMemoFontPixels;
    memo.charset = GB2312_CHARSET;
    memo.quality = DRAFT_QUALITY;
    memoFont_ = CreateMessageFont(dpi, memo);
    FontOptions bold;
    bold.bold = true;
    boldFont_ = CreateMessageFont(dpi, bold);
    FontOptions link;
    link.underline = true;
    linkFont_ = CreateMessageFont(dpi, link);
    for (const Window* control : {static_cast<const Window*>(&ButtonRun), static_cast<const Window*>(&ButtonVisit),
                                  static_cast<const Window*>(&ButtonStop), static_cast<const Window*>(&ButtonTvOffical),
                                  static_cast<const Window*>(&apacheAuthToggle)})
        control->SetFont(font_);
    MemoMessager.SetFont(memoFont_);
    apacheAuthLabel.SetFont(boldFont_);
    apacheAuthChangeBtn.SetFont(linkFont_);
    copyAuthPassword.SetFont(linkFont_);
}

// Places the bottom row's children left to right, wrapping to a new row when
// the width is used up; returns the height they need.
int MainWindow::LayoutFlow(int width, bool place) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int checkSize = MulDiv(GetSystemMetrics(SM_CXMENUCHECK), dpi_, std::max(1, DpiOf(nullptr)));
    struct Child {
        const Window* control;
        HFONT font;
        bool label;
    };
    const Child children[] = {{&apacheAuthToggle, font_, false},
                              {&apacheAuthLabel, boldFont_, true},
                              {&apacheAuthChangeBtn, linkFont_, true},
                              {&copyAuthPassword, linkFont_, true}};
    int x = 0, y = 0, rowHeight = 0;
    std::vector<std::pair<const Window*, RECT>> placed;
    for (const Child& child : children) {
        if (!(GetWindowLongW(child.control->Handle(), GWL_STYLE) & WS_VISIBLE)) continue;
        const SIZE text = TextExtent(hwnd_, child.font, Wide(child.control->Text()));
        int w, h, outerW, outerH;
        if (child.label) {
            w = text.cx + Scale(2, dpi_);
            h = text.cy;
            outerW = Scale(design::kLabelLeft + design::kLabelRight, dpi_) + w;
            outerH = Scale(design::kLabelTop + design::kLabelBottom, dpi_) + h;
        } else {
            w = checkSize + Scale(6, dpi_) + text.cx + Scale(2, dpi_);
            h = std::max<int>(Scale(kCheckHeight, dpi_), text.cy);
            outerW = w;
            outerH = h;
        }
        if (x > 0 && x + outerW > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        const int left = x + (child.label ? Scale(design::kLabelLeft, dpi_) : 0);
        const int top = y + (child.label ? Scale(design::kLabelTop, dpi_) : 0);
        placed.push_back({child.control, RECT{left, top, left + w, top + h}});
        x += outerW;
        rowHeight = std::max(rowHeight, outerH);
    }
    const int height = y + rowHeight;
    if (place) {
        const int flowHeight = std::max(Scale(design::kFlowHeight, dpi_), height);
        const int flowTop = client.bottom - Scale(design::kFlowBottomGap, dpi_) - flowHeight;
        const int flowLeft = Scale(design::kFlowLeft, dpi_);
        for (auto& [control, r] : placed)
            control->Move(RECT{flowLeft + r.left, flowTop + r.top, flowLeft + r.right, flowTop + r.bottom});
    }
    return height;
}

// Anchors: the buttons stay; the memo grows both ways; the bottom row stays at
// the bottom and stretches in width. When its texts need a second row (long
// captions in a narrow window) the row grows upwards and the memo gives way.
void MainWindow::Layout() {
    using namespace design;
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int s = dpi_;
    const std::pair<const Button*, Control> buttons[] = {{&ButtonRun, C::ButtonRun},
                                                         {&ButtonVisit, C::ButtonVisit},
                                                         {&ButtonStop, C::ButtonStop},
                                                         {&ButtonTvOffical, C::ButtonTvOffical}};
    for (const auto& [button, control] : buttons) button->Move(Scaled(StackButton(control), s));
    const int flowWidth = std::max(0, static_cast<int>(client.right) - Scale(kFlowLeft + kFlowRightGap, s));
    const int flowHeight = std::max(Scale(kFlowHeight, s), LayoutFlow(flowWidth, true));
    const int flowTop = client.bottom - Scale(kFlowBottomGap, s) - flowHeight;
    const int memoBottom = std::max(Scale(kMemoTop, s), flowTop - Scale(kMemoToFlowGap, s));
    MemoMessager.Move(RECT{Scale(kMemoLeft, s), Scale(kMemoTop, s),
                           std::max(Scale(kMemoLeft, s), static_cast<int>(client.right) - Scale(kMemoRightGap, s)),
                           memoBottom});
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// ---------------------------------------------------------------- the model's state

void MainWindow::Refresh(const model::MainWindowState& state) {
    const model::MainWindowState previous = state_;
    const bool first = !refreshed_;
    state_ = state;
    refreshed_ = true;

    if (first || state.caption != previous.caption) SetText(state.caption);
    bool menuChanged = first;
    bool layoutChanged = first;
    for (std::size_t i = 0; i < model::kControlCount; ++i) {
        const Control control = static_cast<Control>(i);
        const model::ControlState& now = state.controls[i];
        const model::ControlState& before = previous.controls[i];
        const bool changed = first || now.caption != before.caption || now.enabled != before.enabled ||
                             now.visible != before.visible || now.checked != before.checked;
        if (!changed) continue;
        if (IsMenuControl(control)) {
            MenuEntry& entry = menu_.Entry(MenuId(control));
            entry.caption = now.caption;
            entry.enabled = now.enabled;
            entry.visible = now.visible;
            entry.checked = now.checked;
            menuChanged = true;
            continue;
        }
        Window window(windows_[i]);
        if (window.Text() != now.caption) {
            window.SetText(now.caption);
            layoutChanged = true;
        }
        // BM_SETCHECK sends no click: a change made by the program is no click of the user.
        if (control == C::apacheAuthToggle) apacheAuthToggle.SetChecked(now.checked);
        if (window.IsEnabled() != now.enabled) window.Enable(now.enabled);
        if (window.IsVisible() != now.visible) {
            window.Show(now.visible);
            layoutChanged = true;
        }
    }
    if (first || state.authLabelMaroon != previous.authLabelMaroon) InvalidateRect(apacheAuthLabel.Handle(), nullptr, TRUE);
    if (menuChanged) menu_.Apply(hwnd_);
    if (layoutChanged) Layout();

    // The hourglass over the whole window, the log and the links included.
    if (first || state.busy != previous.busy) {
        POINT cursor{};
        GetCursorPos(&cursor);
        RECT window{};
        GetWindowRect(hwnd_, &window);
        if (state.busy || PtInRect(&window, cursor)) SetCursor(LoadCursorW(nullptr, state.busy ? IDC_WAIT : IDC_ARROW));
    }

    // While a command runs, a shutdown or logoff waits, with the reason shown
    // (a service half started, a password half changed are worse than a wait).
    if (first || state.workRunning != previous.workRunning) {
        if (state.workRunning)
            ShutdownBlockReasonCreate(hwnd_, Wide(model_.EndSessionBlockReason()).c_str());
        else
            ShutdownBlockReasonDestroy(hwnd_);
    }

    ShowTrayIcon(state.trayIconVisible, state.trayHint);
    if (state.trayIconVisible && !trayShown_) {
        // The notification area did not take the icon: the model keeps the
        // taskbar button (and shows the state again).
        model_.SetTrayAvailable(false);
        return;
    }
    // Without a taskbar button the window lives in the tray: hidden.
    if (state.taskBar == model::TaskBarPresence::Never && IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_HIDE);
}

void MainWindow::AppendLog(const std::string& text) {
    // At the end only: the cost does not grow with the log's length.
    MemoMessager.Append(Wide(text));
    MemoMessager.ScrollToEnd();
}

void MainWindow::SetClipboardText(const std::string& text) {
    const std::wstring wide = Wide(text);
    if (!OpenClipboard(hwnd_))
        throw std::runtime_error("Cannot open the clipboard (system error " + std::to_string(GetLastError()) + ")");
    EmptyClipboard();
    const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool placed = false;
    if (memory) {
        if (void* target = GlobalLock(memory)) {
            memcpy(target, wide.c_str(), bytes);
            GlobalUnlock(memory);
            placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!placed) GlobalFree(memory);
    }
    const DWORD error = GetLastError();
    CloseClipboard();
    if (!placed) throw std::runtime_error("Cannot put text on the clipboard (system error " + std::to_string(error) + ")");
}

void MainWindow::ShowPortDialog() { portDialog_->ShowModal(); }

void MainWindow::ShowAuthDialog() { authDialog_->ShowModal(); }

void MainWindow::RestoreFromTray() {
    // Back in the normal state, also when it was maximised before, with its
    // taskbar button.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    GetWindowPlacement(hwnd_, &placement);
    placement.flags &= ~WPF_RESTORETOMAXIMIZED;
    placement.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(hwnd_, &placement);
    SetForegroundWindow(hwnd_);
}

void MainWindow::CloseWindow() { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }

void MainWindow::PostToUiThread(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks_.push_back(std::move(task));
    }
    PostMessageW(hwnd_, kMsgTask, 0, 0);
}

void MainWindow::RunTasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(tasksMutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        errorBox_.Guarded(task);
    }
}

void MainWindow::ShowTrayIcon(bool shown, const std::string& hint) {
    if (!hwnd_ || shown == trayShown_) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd_;
    data.uID = kTrayId;
    if (shown) {
        data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
        data.uCallbackMessage = kMsgTray;
        if (!smallIcon_)
            smallIcon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"IDI_ICON1", IMAGE_ICON,
                                                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        data.hIcon = smallIcon_;
        lstrcpynW(data.szTip, Wide(hint).c_str(), ARRAYSIZE(data.szTip));
        trayShown_ = Shell_NotifyIconW(NIM_ADD, &data);
    } else {
        Shell_NotifyIconW(NIM_DELETE, &data);
        trayShown_ = false;
    }
}

// ---------------------------------------------------------------- input

void MainWindow::Command(int id, int code) {
    if (id >= MenuId(C::MenuItemRunCommands) && id <= MenuId(C::MenuItemExit)) {
        model_.OnClick(static_cast<Control>(id - MenuId(static_cast<Control>(0))));
        return;
    }
    if (id == ControlId(C::apacheAuthToggle)) {
        if (code == BN_CLICKED) model_.OnAuthToggle(apacheAuthToggle.Checked());
        return;
    }
    // Buttons (BN_CLICKED) and the labels of the bottom row (STN_CLICKED) are both code 0.
    if (code == BN_CLICKED && id >= ControlId(C::ButtonRun) && id <= ControlId(C::copyAuthPassword))
        model_.OnClick(static_cast<Control>(id - ControlId(C::ButtonRun)));
}

LRESULT CALLBACK MainWindow::LinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
    auto* self = reinterpret_cast<MainWindow*>(data);
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, self->Busy() ? IDC_WAIT : IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE:
        if (hwnd == self->copyAuthPassword.Handle() && !self->linkTracking_) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
            self->linkTracking_ = TrackMouseEvent(&track);
        }
        break;
    case WM_MOUSELEAVE:
        self->linkTracking_ = false;
        if (hwnd == self->copyAuthPassword.Handle()) self->model_.OnCopyPasswordMouseLeave();
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_SIZE: {
        const bool minimised = wParam == SIZE_MINIMIZED;
        if (minimised != minimised_) {
            minimised_ = minimised;
            model_.OnWindowStateChange(minimised);
        }
        if (!minimised) Layout();
        return 0;
    }
    case WM_SHOWWINDOW:
        if (wParam) model_.OnShow();
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // The minimum counts the menu bar in the height, as the design does.
        const SIZE minimum =
            FrameForClient(Scale(design::kMinWidth, dpi_), Scale(design::kMinHeight, dpi_), kStyle, 0, false, dpi_);
        info->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
        return 0;
    }
    case WM_DPICHANGED: {
        ApplyDpi(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        HWND control = reinterpret_cast<HWND>(lParam);
        if (control == MemoMessager.Handle()) {
            // The read-only log keeps the look of a text box.
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        }
        SetBkMode(dc, TRANSPARENT);
        if (control == apacheAuthLabel.Handle())
            SetTextColor(dc, Colour(state_.authLabelMaroon ? design::kAuthOn : design::kAuthOff));
        else if (control == apacheAuthChangeBtn.Handle() || control == copyAuthPassword.Handle())
            SetTextColor(dc, IsWindowEnabled(control) ? GetSysColor(COLOR_HOTLIGHT) : GetSysColor(COLOR_GRAYTEXT));
        else
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
        if (Busy()) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case kMsgTask:
        RunTasks();
        return 0;
    case kMsgTray:
        if (LOWORD(lParam) == WM_LBUTTONUP || LOWORD(lParam) == NIN_SELECT || LOWORD(lParam) == NIN_KEYSELECT)
            model_.OnTrayClick(IsIconic(hwnd_));
        return 0;
    case WM_QUERYENDSESSION:
        return model_.MayEndSession() ? TRUE : FALSE;
    case WM_ENDSESSION:
        if (wParam) model_.OnEndSession();
        return 0;
    case WM_CLOSE:
        if (!closing_ && model_.OnCloseQuery()) {
            closing_ = true;
            DestroyWindow(hwnd_);
        }
        return 0;
    case WM_DESTROY:
        ShowTrayIcon(false, "");
        PostQuitMessage(0);
        return 0;
    default:
        if (message == taskbarCreated_ && taskbarCreated_) {
            // The shell (re)started: a notification area is there again, and
            // an icon that was shown goes back into it.
            model_.SetTrayAvailable(true);
            if (trayShown_) {
                trayShown_ = false;
                ShowTrayIcon(true, state_.trayHint);
            }
            return 0;
        }
        break;
    }
    return Frame::HandleMessage(message, wParam, lParam);
}

}  // namespace tv::win
