#include "ui/win32/MainWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>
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
constexpr UINT_PTR kMemoSubclassId = 2;

bool IsMenuControl(Control control) { return static_cast<int>(control) >= static_cast<int>(C::MenuItemRunCommands); }

bool HighContrastOn() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

COLORREF ColourOf(const design::TextColour& colour) {
    switch (colour.system) {
    case design::SystemColour::WindowText: return GetSysColor(COLOR_WINDOWTEXT);
    case design::SystemColour::GrayText: return GetSysColor(COLOR_GRAYTEXT);
    case design::SystemColour::HotLight: return GetSysColor(COLOR_HOTLIGHT);
    case design::SystemColour::None: break;
    }
    return Colour(colour.rgb);
}

// The window's one tray icon, to be added, changed or removed.
NOTIFYICONDATAW TrayIconData(HWND hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd;
    data.uID = kTrayId;
    return data;
}

// The tooltip of a control of window, showing text.
TOOLINFOW ControlTool(HWND window, HWND control, std::wstring& text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    return tool;
}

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
    CascadeOverOtherPanels();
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
    auto button = [this](Control control, DWORD style) {
        HWND hwnd = CreateControl(hwnd_, L"BUTTON", "", WS_TABSTOP | style, ControlId(control));
        windows_[static_cast<std::size_t>(control)] = hwnd;
        return Button(hwnd);
    };
    ButtonRun = button(C::ButtonRun, BS_PUSHBUTTON);
    ButtonVisit = button(C::ButtonVisit, BS_PUSHBUTTON);
    ButtonStop = button(C::ButtonStop, BS_PUSHBUTTON);
    ButtonTvOffical = button(C::ButtonTvOffical, BS_PUSHBUTTON);

    // The log's label comes right before it: a screen reader names the log by it.
    logLabel = Label(CreateControl(hwnd_, L"STATIC", state_.logName, SS_LEFT | SS_NOPREFIX, kIdLogLabel));
    logLabel.Show(false);
    MemoMessager = Edit(CreateControl(hwnd_, L"EDIT", "",
                                      WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                      kIdMemoMessager, WS_EX_CLIENTEDGE));
    // No limit but memory: the log only grows.
    SendMessageW(MemoMessager.Handle(), EM_SETLIMITTEXT, 0, 0);
    SetWindowSubclass(MemoMessager.Handle(), &MainWindow::MemoProc, kMemoSubclassId, 0);

    apacheAuthToggle = CheckBox(
        CreateControl(hwnd_, L"BUTTON", "", WS_TABSTOP | BS_AUTOCHECKBOX, ControlId(C::apacheAuthToggle)));
    windows_[static_cast<std::size_t>(C::apacheAuthToggle)] = apacheAuthToggle.Handle();
    // The access label gives way on a narrow row: the layout cuts the account
    // with an ellipsis and keeps the password whole; its whole text in a tooltip.
    apacheAuthLabel = Label(
        CreateControl(hwnd_, L"STATIC", "", SS_LEFT | SS_NOTIFY | SS_NOPREFIX, ControlId(C::apacheAuthLabel)));
    windows_[static_cast<std::size_t>(C::apacheAuthLabel)] = apacheAuthLabel.Handle();
    apacheAuthChangeBtn = button(C::apacheAuthChangeBtn, BS_OWNERDRAW);
    copyAuthPassword = button(C::copyAuthPassword, BS_OWNERDRAW);
    // The label and the links: hand cursor (or the hourglass while busy); the
    // copy link learns when the pointer leaves.
    for (const Window* link : {static_cast<const Window*>(&apacheAuthLabel),
                               static_cast<const Window*>(&apacheAuthChangeBtn),
                               static_cast<const Window*>(&copyAuthPassword)})
        SetWindowSubclass(link->Handle(), &MainWindow::LinkProc, kLinkSubclassId, reinterpret_cast<DWORD_PTR>(this));

    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (tooltip_) {
        TOOLINFOW tool = ControlTool(hwnd_, apacheAuthLabel.Handle(), tooltipText_);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    highContrast_ = HighContrastOn();
    // The keyboard starts on Start (WM_ACTIVATE puts it there).
    lastFocus_ = ButtonRun.Handle();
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
    if (tooltip_) SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

void MainWindow::CascadeOverOtherPanels() {
    // Another bundle's panel in the same place (the same size, centred): this
    // one moves down and right so that both can be seen.
    std::vector<design::Point> others;
    for (HWND other = FindWindowExW(nullptr, nullptr, kMainWindowClass, nullptr); other;
         other = FindWindowExW(nullptr, other, kMainWindowClass, nullptr)) {
        if (other == hwnd_ || !IsWindowVisible(other) || IsIconic(other)) continue;
        RECT r{};
        GetWindowRect(other, &r);
        others.push_back({r.left, r.top});
    }
    RECT own{};
    GetWindowRect(hwnd_, &own);
    const design::Point place =
        design::CascadedPlace({own.left, own.top}, others, Scale(design::kCascadeStep, dpi_));
    if (place != design::Point{own.left, own.top})
        SetWindowPos(hwnd_, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The bottom row on one line: the check box and the links keep their whole
// texts, the access label takes the width that is left (its text shortened
// with an ellipsis when it needs more). Places the row above bottom; returns
// its top.
int MainWindow::LayoutFlow(int width, int bottom) {
    using namespace design;
    const int s = dpi_;
    const int flowLeft = Scale(kFlowLeft, s);
    const int checkSize = MulDiv(GetSystemMetrics(SM_CXMENUCHECK), s, std::max(1, DpiOf(nullptr)));
    // The links' windows are a little larger than their texts: room for the focus rectangle.
    const int padX = Scale(2, s), padY = Scale(1, s);
    const int labelMargins = Scale(kLabelLeft + kLabelRight, s);
    auto extent = [this](const Window& control, HFONT font) {
        return TextExtent(hwnd_, font, Wide(control.Text()), true);
    };
    const SIZE toggleText = extent(apacheAuthToggle, font_);
    // The access label's whole text (a password may hold "&": no access keys).
    const std::string& caption = state_[C::apacheAuthLabel].caption;
    auto measure = [this](const std::string& text) {
        return static_cast<int>(TextExtent(hwnd_, boldFont_, Wide(text), false).cx);
    };
    const SIZE labelText = TextExtent(hwnd_, boldFont_, Wide(caption), false);
    const SIZE changeText = extent(apacheAuthChangeBtn, linkFont_);
    const SIZE copyText = extent(copyAuthPassword, linkFont_);
    const int toggleWidth = checkSize + Scale(6, s) + toggleText.cx + Scale(2, s);
    const int toggleHeight = std::max<int>(Scale(kCheckHeight, s), toggleText.cy);
    const int linksWidth = labelMargins * 2 + changeText.cx + copyText.cx;
    const int labelRoom = width - toggleWidth - linksWidth - labelMargins;
    // Never so narrow that the password is cut: the account gives way first.
    const int labelMin = std::max(Scale(kAuthLabelMinWidth, s),
                                  model::AuthLabelMinWidth(caption, state_.authLabelKeep, measure) + Scale(2, s));
    const int labelWidth = std::min<int>(labelText.cx + Scale(2, s), std::max(labelMin, labelRoom));
    const std::string fitted = model::FitAuthLabel(caption, state_.authLabelKeep, labelWidth - Scale(2, s), measure);
    if (apacheAuthLabel.Text() != fitted) apacheAuthLabel.SetText(fitted);
    const int top = Scale(kLabelTop, s);
    const int textHeight = std::max({labelText.cy, changeText.cy, copyText.cy});
    const int height = std::max({Scale(kFlowHeight, s), toggleHeight, top + textHeight + Scale(kLabelBottom, s)});
    const int flowTop = bottom - height;

    int x = 0;
    apacheAuthToggle.Move(RECT{flowLeft, flowTop, flowLeft + toggleWidth, flowTop + toggleHeight});
    x += toggleWidth + Scale(kLabelLeft, s);
    apacheAuthLabel.Move(RECT{flowLeft + x, flowTop + top, flowLeft + x + labelWidth, flowTop + top + labelText.cy});
    x += labelWidth + Scale(kLabelRight, s);
    for (const auto& [link, text] : {std::pair{&apacheAuthChangeBtn, changeText}, std::pair{&copyAuthPassword, copyText}}) {
        const int left = flowLeft + x + Scale(kLabelLeft, s);
        link->Move(RECT{left - padX, flowTop + top - padY, left + text.cx + padX, flowTop + top + text.cy + padY});
        x += labelMargins + text.cx;
    }
    return flowTop;
}

// Anchors: the buttons stay; the memo grows both ways; the bottom row stays at
// the bottom and stretches in width.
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
    const int flowTop = LayoutFlow(flowWidth, client.bottom - Scale(kFlowBottomGap, s));
    const int memoBottom = std::max(Scale(kMemoTop, s), flowTop - Scale(kMemoToFlowGap, s));
    MemoMessager.Move(RECT{Scale(kMemoLeft, s), Scale(kMemoTop, s),
                           std::max(Scale(kMemoLeft, s), static_cast<int>(client.right) - Scale(kMemoRightGap, s)),
                           memoBottom});
    // The row's band is painted anew, its controls included: a text that
    // became shorter leaves nothing of itself behind.
    RECT band{0, std::min(flowTop_, flowTop) - Scale(kMemoToFlowGap, s), client.right, client.bottom};
    if (flowTop_ <= 0) band.top = 0;
    flowTop_ = flowTop;
    RedrawWindow(hwnd_, &band, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---------------------------------------------------------------- the model's state

void MainWindow::Refresh(const model::MainWindowState& state) {
    const model::MainWindowState previous = state_;
    const bool first = !refreshed_;
    state_ = state;
    refreshed_ = true;

    if (first || state.caption != previous.caption) SetText(state.caption);
    if (first || state.logName != previous.logName) logLabel.SetText(state.logName);
    bool menuChanged = first;
    bool layoutChanged = first;
    // A control that has the keyboard and that this state disables or hides
    // keeps it until the keyboard has moved on: a disabled window takes the
    // focus away with it, and the keyboard would reach nothing.
    const HWND focus = GetFocus();
    std::optional<Control> displaced;
    auto enableAndShow = [&layoutChanged](const Window& window, const model::ControlState& now) {
        if (window.IsEnabled() != now.enabled) window.Enable(now.enabled);
        if (window.IsVisible() != now.visible) {
            window.Show(now.visible);
            layoutChanged = true;
        }
    };
    for (std::size_t i = 0; i < model::kControlCount; ++i) {
        const Control control = static_cast<Control>(i);
        const model::ControlState& now = state.controls[i];
        const model::ControlState& before = previous.controls[i];
        const bool changed = first || now.caption != before.caption || now.enabled != before.enabled ||
                             now.visible != before.visible || now.checked != before.checked ||
                             state.accessKeys != previous.accessKeys;
        if (!changed) continue;
        const std::string shown = model::ShownCaption(state, control);
        if (IsMenuControl(control)) {
            MenuEntry& entry = menu_.Entry(MenuId(control));
            entry.caption = shown;
            entry.enabled = now.enabled;
            entry.visible = now.visible;
            entry.checked = now.checked;
            menuChanged = true;
            continue;
        }
        Window window(windows_[i]);
        if (control == C::apacheAuthLabel) {
            // Its text is fitted to the row's width by the layout.
            layoutChanged = layoutChanged || first || now.caption != before.caption;
        } else if (window.Text() != shown) {
            window.SetText(shown);
            layoutChanged = true;
        }
        // BM_SETCHECK sends no click: a change made by the program is no click of the user.
        if (control == C::apacheAuthToggle) apacheAuthToggle.SetChecked(now.checked);
        if (window.Handle() == focus && (!now.enabled || !now.visible)) {
            displaced = control;
            continue;
        }
        enableAndShow(window, now);
    }
    if (first || state.caption != previous.caption || state[C::apacheAuthLabel].caption != previous[C::apacheAuthLabel].caption) {
        // The access label's whole text, also when the row shortens it.
        tooltipText_ = Wide(state[C::apacheAuthLabel].caption);
        TOOLINFOW tool = ControlTool(hwnd_, apacheAuthLabel.Handle(), tooltipText_);
        if (tooltip_) SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    layoutChanged = layoutChanged || state.authLabelKeep != previous.authLabelKeep;
    if (first || state.authLabelMaroon != previous.authLabelMaroon) InvalidateRect(apacheAuthLabel.Handle(), nullptr, TRUE);
    if (menuChanged) menu_.Apply(hwnd_);

    // The keyboard: off a control this state disables, to where the model
    // says it goes back, or meanwhile to the next enabled control; back from
    // there once the model's place is enabled, unless the user moved it on.
    if (displaced) {
        Window window(ControlWindow(*displaced));
        const std::optional<Control> back = model::KeyboardReturn(state, *displaced);
        HWND target = back && *back != *displaced ? ControlWindow(*back) : nullptr;
        parked_ = nullptr;
        if (!target) {
            target = GetNextDlgTabItem(hwnd_, window.Handle(), FALSE);
            if (target == window.Handle()) target = nullptr;
            parked_ = target;
            parkedFrom_ = *displaced;
        }
        SetFocus(target ? target : hwnd_);
        enableAndShow(window, state[*displaced]);
    } else if (parked_) {
        if (GetFocus() != parked_) {
            parked_ = nullptr;  // the user moved it on
        } else if (const std::optional<Control> back = model::KeyboardReturn(state, parkedFrom_)) {
            SetFocus(ControlWindow(*back));
            parked_ = nullptr;
        }
    }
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
    if (trayShown_ && state.trayHint != previous.trayHint) {
        // The hint follows the language.
        NOTIFYICONDATAW data = TrayIconData(hwnd_);
        data.uFlags = NIF_TIP;
        lstrcpynW(data.szTip, Wide(state.trayHint).c_str(), ARRAYSIZE(data.szTip));
        Shell_NotifyIconW(NIM_MODIFY, &data);
    }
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
    NOTIFYICONDATAW data = TrayIconData(hwnd_);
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

void MainWindow::ShowTrayMenu() {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (std::size_t i = 0; i < state_.trayMenu.size(); ++i) {
        const model::TrayEntry& entry = state_.trayMenu[i];
        const std::wstring caption = Wide(model::WithAccessKey(entry.caption, entry.accessKey, state_.accessKeys));
        AppendMenuW(menu, MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED), kIdTrayMenu + i, caption.c_str());
    }
    SetMenuDefaultItem(menu, kIdTrayMenu + static_cast<UINT>(model::TrayCommand::Show), FALSE);
    POINT at{};
    GetCursorPos(&at);
    // The menu closes on a click elsewhere only while its window is in front.
    SetForegroundWindow(hwnd_);
    const UINT chosen =
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, hwnd_, nullptr);
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen >= kIdTrayMenu && chosen < kIdTrayMenu + state_.trayMenu.size())
        model_.OnTrayCommand(state_.trayMenu[chosen - kIdTrayMenu].command, IsIconic(hwnd_));
}

// ---------------------------------------------------------------- input

void MainWindow::DrawLink(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor((item.itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_HOTLIGHT));
    HGDIOBJ old = SelectObject(dc, linkFont_);
    const std::wstring text = Wide(Window(item.hwndItem).Text());
    const UINT format = DT_SINGLELINE | DT_CENTER | DT_VCENTER | ((item.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0);
    DrawTextW(dc, text.c_str(), -1, &r, format);
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) DrawFocusRect(dc, &r);
    SelectObject(dc, old);
}

COLORREF MainWindow::AuthLabelColour() const {
    return ColourOf(design::AuthLabelColour(state_.authLabelMaroon, highContrast_));
}

LRESULT CALLBACK MainWindow::MemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Esc in the log does nothing (a multi-line edit would close the window,
    // as if it were a dialog); Esc closes only dialogs.
    if ((message == WM_KEYDOWN && wParam == VK_ESCAPE) || (message == WM_CHAR && wParam == 0x1B)) return 0;
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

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
    // The keyboard as in a dialog: the log's Tab asks for the next control,
    // an access key of a label for the control after it.
    case WM_NEXTDLGCTL:
        NextDialogControl(hwnd_, wParam, lParam);
        return 0;
    // Enter clicks the button or link that has the keyboard (and nothing else).
    case DM_GETDEFID:
        return DefaultButton(hwnd_, 0);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
        } else if (!HIWORD(wParam)) {
            // Back to the control that had the keyboard, as a dialog does.
            HWND back = lastFocus_;
            if (!back || !IsWindow(back) || !IsWindowEnabled(back) || !IsWindowVisible(back)) {
                const HWND wanted = back;
                back = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
                // Start waits for the startup's checks: the keyboard waits on
                // the next control and goes to the stack command once there is
                // one, unless the user moved it on.
                if (wanted == ButtonRun.Handle() && back) {
                    parked_ = back;
                    parkedFrom_ = C::ButtonRun;
                }
            }
            if (back) {
                SetFocus(back);
                return 0;
            }
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_BUTTON) {
            DrawLink(*item);
            return TRUE;
        }
        break;
    }
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
        // High contrast on or off: the row's colours follow.
        highContrast_ = HighContrastOn();
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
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
        // The read-only log keeps the look of a text box.
        if (control == MemoMessager.Handle()) return TextBoxColours(dc);
        // The background is the window's: the control fills its whole
        // rectangle with it, so no earlier, longer text shows through.
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, control == apacheAuthLabel.Handle() ? AuthLabelColour() : GetSysColor(COLOR_BTNTEXT));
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
        else if (LOWORD(lParam) == WM_RBUTTONUP || LOWORD(lParam) == WM_CONTEXTMENU)
            ShowTrayMenu();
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
