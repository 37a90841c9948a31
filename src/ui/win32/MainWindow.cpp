#include "ui/win32/MainWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "app/Settings.h"
#include "core/Format.h"
#include "database/Backup.h"
#include "database/MySqlPassword.h"
#include "serverconfig/Auth.h"
#include "services/ServiceControl.h"
#include "services/StackFlow.h"
#include "stack/Language.h"
#include "tools/MenuCommands.h"
#include "tools/Scripts.h"
#include "ui/win32/AuthDialog.h"
#include "ui/win32/ErrorBox.h"
#include "ui/win32/Ids.h"
#include "ui/win32/PortDialog.h"
#include "ui/win32/Prompts.h"

namespace tv::win {
namespace {

// Design values of the client area (pixels at 96 DPI).
constexpr int kClientWidth = 551, kClientHeight = 365;
constexpr int kMinWidth = 550, kMinHeight = 130;
constexpr int kButtonTop = 11, kButtonWidth = 112, kButtonHeight = 40;
constexpr int kButtonLefts[] = {15, 151, 287, 423};
constexpr int kMemoLeft = 8, kMemoTop = 64, kMemoRightGap = 12, kMemoToFlowGap = 8;
constexpr int kFlowLeft = 8, kFlowRightGap = 14, kFlowBottomGap = 3, kFlowHeight = 32;
constexpr int kCheckHeight = 21;
// Spacing around the three labels of the bottom row.
constexpr int kLabelLeft = 5, kLabelRight = 5, kLabelTop = 4, kLabelBottom = 2;

constexpr COLORREF kMaroon = RGB(128, 0, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr UINT kTrayId = 1;
constexpr UINT_PTR kLinkSubclassId = 1;

}  // namespace

MainWindow::MainWindow(Context& ctx, Options options) : ctx_(ctx), options_(options) {
    CreateFrame(kMainWindowClass, "塔沃集成运行环境", kStyle, 0, nullptr, nullptr);
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    CreateControls();
    CreateMenuBar();
    CreateAccelerators();
    dpi_ = DpiOf(hwnd_);
    ApplyDpi(dpi_);
    const SIZE frame = FrameForClient(Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_), kStyle, 0, true, dpi_);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreOver(hwnd_, nullptr);
    SetMainWindow(hwnd_);

    // The memo shows the backlog, then every later append.
    log_ = std::make_unique<LogMemo>(MemoMessager.Handle(), [this] { PostMessageW(hwnd_, kMsgFlushLog, 0, 0); });
    OnAppend(ctx_.log.Text());
    ctx_.log.AttachSink(this);
    ctx_.MainView = this;

    if (options_.runStartup) FormCreate();
}

MainWindow::~MainWindow() {
    if (ctx_.MainView == this) ctx_.MainView = nullptr;
    ctx_.log.AttachSink(nullptr);
    ShowTrayIcon(false);
    SetMainWindow(nullptr);
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    for (HFONT font : {font_, memoFont_, boldFont_, linkFont_})
        if (font) DeleteObject(font);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

void MainWindow::SetDialogs(PortDialog* portDialog, AuthDialog* authDialog) {
    portDialog_ = portDialog;
    authDialog_ = authDialog;
}

void MainWindow::CreateControls() {
    ButtonRun = Button(CreateControl(hwnd_, L"BUTTON", "启动", WS_TABSTOP | BS_PUSHBUTTON, kIdButtonRun));
    ButtonVisit = Button(CreateControl(hwnd_, L"BUTTON", "访问", WS_TABSTOP | BS_PUSHBUTTON, kIdButtonVisit));
    ButtonVisit.Enable(false);
    ButtonStop = Button(CreateControl(hwnd_, L"BUTTON", "已停止", WS_TABSTOP | BS_PUSHBUTTON, kIdButtonStop));
    ButtonStop.Enable(false);
    ButtonTvOffical = Button(CreateControl(hwnd_, L"BUTTON", "官网", WS_TABSTOP | BS_PUSHBUTTON, kIdButtonTvOffical));

    MemoMessager = Edit(CreateControl(hwnd_, L"EDIT", "",
                                      WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                      kIdMemoMessager, WS_EX_CLIENTEDGE));
    // No limit but memory: the log only grows.
    SendMessageW(MemoMessager.Handle(), EM_SETLIMITTEXT, 0, 0);

    apacheAuthToggle = CheckBox(
        CreateControl(hwnd_, L"BUTTON", "启用访问验证", WS_TABSTOP | BS_AUTOCHECKBOX, kIdApacheAuthToggle));
    apacheAuthToggle.SetChecked(true);
    apacheAuthLabel = Label(CreateControl(hwnd_, L"STATIC", "", SS_LEFT | SS_NOTIFY | SS_NOPREFIX, kIdApacheAuthLabel));
    apacheAuthChangeBtn =
        Label(CreateControl(hwnd_, L"STATIC", "修改", SS_LEFT | SS_NOTIFY | SS_NOPREFIX, kIdApacheAuthChangeBtn));
    copyAuthPassword =
        Label(CreateControl(hwnd_, L"STATIC", "复制密码", SS_LEFT | SS_NOTIFY | SS_NOPREFIX, kIdCopyAuthPassword));
    // The two links: hand cursor, and the copy link learns when the mouse leaves.
    for (const Label* link : {&apacheAuthChangeBtn, &copyAuthPassword})
        SetWindowSubclass(link->Handle(), &MainWindow::LinkProc, kLinkSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetFocus(ButtonRun.Handle());
}

void MainWindow::CreateMenuBar() {
    auto item = [](int id, const char* caption, const char* shortcut = "") {
        MenuEntry entry;
        entry.id = id;
        entry.caption = caption;
        entry.shortcut = shortcut;
        return entry;
    };
    auto separator = [](int id) {
        MenuEntry entry;
        entry.id = id;
        entry.separator = true;
        return entry;
    };
    auto sub = [](int id, const char* caption, std::vector<MenuEntry> children) {
        MenuEntry entry;
        entry.id = id;
        entry.caption = caption;
        entry.children = std::move(children);
        return entry;
    };
    std::vector<MenuEntry>& bar = menu_.Entries();
    MenuEntry runCommands = item(kMenuRunCommands, "执行命令");
    runCommands.visible = false;
    bar.push_back(runCommands);
    bar.push_back(sub(kMenuService, "服务",
                      {item(kMenuConfigPort, "配置端口"), separator(kMenuSeparator1),
                       item(kMenuViewService, "查看服务", "Ctrl+V"), item(kMenuUninstallService, "卸载服务", "Ctrl+U")}));
    bar.push_back(sub(kMenuPassword, "密码",
                      {item(kMenuChangeAuthAccount, "Apache 访问密码"), item(kMenuConfirmMysqlPassword, "数据库密码")}));
    bar.push_back(sub(kMenuLog, "日志",
                      {item(kMenuProductLog, "日志"), item(kMenuProductProLog, "专业版日志"),
                       item(kMenuApacheLog, "Apache 日志"), item(kMenuMysqlLog, "Mysql 日志"),
                       item(kMenuPhpLog, "PHP 日志")}));
    bar.push_back(sub(kMenuTool, "工具",
                      {item(kMenuInitBat, "生成脚本", "Ctrl+I"), item(kMenuDatabase, "数 据 库", "Ctrl+D"),
                       item(kMenuBackup, "备份", "Ctrl+B")}));
    bar.push_back(sub(kMenuLang, "语言",
                      {item(kMenuZhcn, "中文简体"), item(kMenuZhtw, "中文繁体"), item(kMenuEn, "English")}));
    bar.push_back(sub(kMenuHelp, "帮助",
                      {item(kMenuOfficialSite, "官方网站", "Ctrl+O"), item(kMenuOfficialHelp, "帮助文档"),
                       item(kMenuXampp, "XAMPP"), separator(kMenuSeparator16), item(kMenuFlowChart, "流 程 图"),
                       item(kMenuFaq, "常见问题", "Ctrl+F"), item(kMenuForum, "官方论坛", "Ctrl+T")}));
    bar.push_back(item(kMenuExit, "退出"));
    menu_.Apply(hwnd_);
}

void MainWindow::CreateAccelerators() {
    const std::pair<char, int> keys[] = {{'V', kMenuViewService}, {'U', kMenuUninstallService}, {'I', kMenuInitBat},
                                         {'D', kMenuDatabase},    {'B', kMenuBackup},           {'O', kMenuOfficialSite},
                                         {'F', kMenuFaq},         {'T', kMenuForum}};
    std::vector<ACCEL> table;
    for (const auto& [key, id] : keys)
        table.push_back(ACCEL{FCONTROL | FVIRTKEY, static_cast<WORD>(key), static_cast<WORD>(id)});
    accelerators_ = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

void MainWindow::ApplyDpi(int dpi) {
    dpi_ = dpi;
    for (HFONT font : {font_, memoFont_, boldFont_, linkFont_})
        if (font) DeleteObject(font);
    font_ = CreateMessageFont(dpi);
    FontOptions memo;
    memo.pixelHeight = 15;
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
    const int checkSize = GetSystemMetrics(SM_CXMENUCHECK) * dpi_ / std::max(1, DpiOf(nullptr));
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
    const int flowTop = client.bottom - Scale(kFlowBottomGap, dpi_);  // placed relative to the row's own top below
    (void)flowTop;
    std::vector<std::pair<const Window*, RECT>> placed;
    for (const Child& child : children) {
        const SIZE text = TextExtent(hwnd_, child.font, Widen(child.control->Text()));
        int w, h, left, top, outerW, outerH;
        if (child.label) {
            w = text.cx + Scale(2, dpi_);
            h = text.cy;
            outerW = Scale(kLabelLeft, dpi_) + w + Scale(kLabelRight, dpi_);
            outerH = Scale(kLabelTop, dpi_) + h + Scale(kLabelBottom, dpi_);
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
        left = x + (child.label ? Scale(kLabelLeft, dpi_) : 0);
        top = y + (child.label ? Scale(kLabelTop, dpi_) : 0);
        placed.push_back({child.control, RECT{left, top, left + w, top + h}});
        x += outerW;
        rowHeight = std::max(rowHeight, outerH);
    }
    const int height = y + rowHeight;
    if (place) {
        const int flowHeight = std::max(Scale(kFlowHeight, dpi_), height);
        const int flowTopPx = client.bottom - Scale(kFlowBottomGap, dpi_) - flowHeight;
        const int flowLeft = Scale(kFlowLeft, dpi_);
        for (auto& [control, r] : placed)
            control->Move(RECT{flowLeft + r.left, flowTopPx + r.top, flowLeft + r.right, flowTopPx + r.bottom});
    }
    return height;
}

// Anchors: the buttons stay; the memo grows both ways; the bottom row stays at
// the bottom and stretches in width. When its texts need a second row (long
// captions in a narrow window) the row grows upwards and the memo gives way.
void MainWindow::Layout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int s = dpi_;
    const Button* buttons[] = {&ButtonRun, &ButtonVisit, &ButtonStop, &ButtonTvOffical};
    for (int i = 0; i < 4; ++i) {
        const int left = Scale(kButtonLefts[i], s), top = Scale(kButtonTop, s);
        buttons[i]->Move(RECT{left, top, left + Scale(kButtonWidth, s), top + Scale(kButtonHeight, s)});
    }
    const int flowWidth = std::max(0, static_cast<int>(client.right) - Scale(kFlowLeft + kFlowRightGap, s));
    const int flowHeight = std::max(Scale(kFlowHeight, s), LayoutFlow(flowWidth, true));
    const int flowTop = client.bottom - Scale(kFlowBottomGap, s) - flowHeight;
    const int memoBottom = std::max(Scale(kMemoTop, s), flowTop - Scale(kMemoToFlowGap, s));
    MemoMessager.Move(RECT{Scale(kMemoLeft, s), Scale(kMemoTop, s),
                           std::max(Scale(kMemoLeft, s), static_cast<int>(client.right) - Scale(kMemoRightGap, s)),
                           memoBottom});
    InvalidateRect(hwnd_, nullptr, TRUE);
}

std::string MainWindow::T(const std::string& key, const std::string& defaultText) const {
    return Translate(ctx_, key, defaultText);
}

// ---------------------------------------------------------------- life

void MainWindow::FormCreate() {
    isFirstShow_ = true;
    Guarded([this] {
        if (RunStartupSequence(ctx_, progress_) == StartupOutcome::Terminate) {
            // The program ends without showing the window or saving the settings.
            terminateRequested_ = true;
            return;
        }
        const ProductSystemConfigRecord& product = ctx_.ProductSystemConfig;
        menu_.Entry(kMenuInitBat).enabled = !product.InitBat.empty();
        menu_.Entry(kMenuBackup).enabled = !product.BackFile.empty();
        menu_.Entry(kMenuFlowChart).visible = product.Id == "tarvo";
        if (ctx_.DebugMode > 0) menu_.Entry(kMenuRunCommands).visible = true;
        menu_.Apply(hwnd_);
        if (ctx_.ApacheConfig.Status == "running" && ctx_.MysqlConfig.Status == "running") {
            ShowStackState(ctx_, StackState::Running);
            UpdateApacheAuthInfo(ctx_);
        }
    });
}

void MainWindow::FormShow() {
    if (!isFirstShow_) return;
    isFirstShow_ = false;
    // After a startup that ended before the catalogue was loaded, the window
    // keeps its design texts.
    if (!progress_.languageLoaded) return;
    Guarded([this] { ApplyLanguage(ctx_.UserConfiguration.Language); });
}

void MainWindow::FormCloseQuery() {
    Guarded([this] { Shutdown(ctx_, progress_); });
    if (!ButtonRun.IsEnabled())
        Guarded([this] {
            ctx_.prompts.ShowMessage(
                T("message/exitAppTip", "退出后服务会在后台继续运行，要停止服务请重新打开此程序进行操作。"));
        });
}

// ---------------------------------------------------------------- language

void MainWindow::ApplyLanguage(const std::string& code) {
    LoadLanguage(ctx_, code, false, "");

    const ProductSystemConfigRecord& product = ctx_.ProductSystemConfig;
    const std::string name = T("product/" + product.Id, product.Title);
    auto set = [this](int id, const std::string& key, const std::string& defaultText) {
        menu_.Entry(id).caption = T(key, defaultText);
    };

    SetText(FormatText(T("ui/titleFormat", "%s集成运行环境 %s"), {name, GetAppVersion("auto")}));
    set(kMenuService, "menu/service", "服务");
    set(kMenuConfigPort, "menu/configPort", "配置端口");
    set(kMenuViewService, "menu/viewService", "查看服务");
    set(kMenuUninstallService, "menu/uninstallService", "卸载服务");
    set(kMenuPassword, "menu/password", "密码");
    set(kMenuTool, "menu/tool", "工具");
    set(kMenuInitBat, "menu/initBat", "生成脚本");
    set(kMenuDatabase, "menu/database", "数 据 库");
    menu_.Entry(kMenuBackup).caption = T("menu/backup", "备份") + name;
    set(kMenuLang, "menu/lang", "语言");
    set(kMenuZhcn, "menu/zhcn", "中文简体");
    set(kMenuZhtw, "menu/zhtw", "中文繁体");
    set(kMenuEn, "menu/en", "English");
    set(kMenuHelp, "menu/help", "帮助");
    set(kMenuOfficialSite, "menu/officialSite", "官方网站");
    set(kMenuOfficialHelp, "menu/officialHelp", "帮助文档");
    set(kMenuFlowChart, "menu/flowChart", "流 程 图");
    set(kMenuFaq, "menu/faq", "常见问题");
    set(kMenuForum, "menu/forum", "官方论坛");
    set(kMenuExit, "menu/exit", "退出");
    set(kMenuRunCommands, "menu/runCommands", "执行命令");
    set(kMenuConfirmMysqlPassword, "message/changeMySqlPassword", "数据库密码");
    set(kMenuChangeAuthAccount, "message/changeAuthAccount", "Apache 访问密码");
    menu_.Entry(kMenuProductLog).caption = FormatText(T("menu/productLog", "%s日志"), {name});
    MenuEntry& pro = menu_.Entry(kMenuProductProLog);
    pro.visible = !product.ProVersion.empty();
    if (pro.visible) pro.caption = FormatText(T("menu/productProLog", "%s专业版日志"), {name});
    set(kMenuMysqlLog, "menu/mysqlLog", "Mysql 日志");
    set(kMenuPhpLog, "menu/phpLog", "PHP 日志");
    set(kMenuApacheLog, "menu/apacheLog", "Apache 日志");
    set(kMenuLog, "menu/log", "日志");
    ButtonVisit.SetText(FormatText(T("UI/visitProduct", "访问%s"), {name}));
    ButtonTvOffical.SetText(FormatText(T("UI/productOfficial", "%s官网"), {name}));
    // The stack buttons keep their caption when the catalogue lacks the key.
    ButtonStop.SetText(T(ButtonStop.IsEnabled() ? "UI/stop" : "UI/stopped", ButtonStop.Text()));
    ButtonRun.SetText(T(ButtonRun.IsEnabled() ? "UI/startTarvo" : "UI/runing", ButtonRun.Text()));
    apacheAuthToggle.SetText(T("ui/enableApacheAuth", "启用 Apache 用户访问验证"));
    apacheAuthLabel.SetText(ComputeAuthRow(ctx_).labelText);
    apacheAuthChangeBtn.SetText(T("ui/change", "修改"));
    copyAuthPassword.SetText(T("ui/copyPassword", "复制密码"));

    const std::string& current = ctx_.Language.CurrentLanguage;
    const std::pair<int, const char*> languages[] = {{kMenuZhcn, "zh_cn"}, {kMenuZhtw, "zh_tw"}, {kMenuEn, "en"}};
    for (const auto& [id, languageCode] : languages) menu_.Entry(id).checked = current == languageCode;
    menu_.Apply(hwnd_);
    Layout();
}

void MainWindow::ChangeLangMenuItemClick(int id) {
    const char* code = id == kMenuZhcn ? "zh_cn" : id == kMenuZhtw ? "zh_tw" : "en";
    Guard([this, code] { ApplyLanguage(code); });
}

// ---------------------------------------------------------------- view

void MainWindow::ApplyStackButtons(const StackButtons& buttons) {
    ButtonRun.Enable(buttons.runEnabled);
    ButtonRun.SetText(buttons.runCaption);
    ButtonStop.Enable(buttons.stopEnabled);
    ButtonStop.SetText(buttons.stopCaption);
    ButtonVisit.Enable(buttons.visitEnabled);
}

void MainWindow::ApplyAuthRow(const AuthRow& row) {
    // BM_SETCHECK sends no click: a change made by the program is no click of the user.
    apacheAuthToggle.SetChecked(row.enabled);
    apacheAuthLabel.SetText(row.labelText);
    authLabelMaroon_ = row.maroon;
    apacheAuthChangeBtn.Enable(row.changeEnabled);
    Layout();
}

void MainWindow::SetBusy(bool busy) {
    coreBusy_ = busy;
    UpdateCursor();
}

void MainWindow::UpdateCursor() {
    const bool busy = busyDepth_ > 0 || coreBusy_;
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT window{};
    GetWindowRect(hwnd_, &window);
    // The hourglass shows at once; the arrow returns at the next mouse move.
    if (busy || PtInRect(&window, cursor)) SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void MainWindow::SetClipboardText(const std::string& text) {
    const std::wstring wide = Widen(text);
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

void MainWindow::OnAppend(const std::string& text) { log_->Append(text); }

// ---------------------------------------------------------------- handlers

void MainWindow::Guard(const std::function<void()>& action, bool longRunning) {
    if (longRunning) {
        ++busyDepth_;
        UpdateCursor();
    }
    const bool ok = Guarded(action);
    if (longRunning) --busyDepth_;
    if (!ok) coreBusy_ = false;  // a flow that ended by an error leaves no hourglass behind
    UpdateCursor();
}

void MainWindow::Command(int id, int code) {
    switch (id) {
    // The flows set the busy cursor and the button states themselves, also
    // when they end by an error.
    case kIdButtonRun: Guard([this] { tv::ButtonRunClick(ctx_); }, true); break;
    case kIdButtonStop: Guard([this] { tv::ButtonStopClick(ctx_); }, true); break;
    case kIdButtonVisit: Guard([this] { tv::ButtonVisitClick(ctx_); }); break;
    case kIdButtonTvOffical:
    case kMenuOfficialSite: Guard([this] { OpenLink(ctx_, LinkKind::Official); }); break;
    case kMenuOfficialHelp: Guard([this] { OpenLink(ctx_, LinkKind::HelpDocument); }); break;
    case kMenuXampp: Guard([this] { OpenLink(ctx_, LinkKind::Xampp); }); break;
    case kMenuFlowChart: Guard([this] { OpenLink(ctx_, LinkKind::FlowChart); }); break;
    case kMenuFaq: Guard([this] { OpenLink(ctx_, LinkKind::Faq); }); break;
    case kMenuForum: Guard([this] { OpenLink(ctx_, LinkKind::Forum); }); break;
    case kMenuDatabase: Guard([this] { tv::MenuItemDatabaseClick(ctx_); }); break;
    case kMenuRunCommands: Guard([this] { tv::MenuItemRunCommandsClick(ctx_); }, true); break;
    case kMenuViewService: Guard([this] { tv::MenuItemViewServiceClick(ctx_); }); break;
    case kMenuUninstallService: Guard([this] { UninstallServicesCommand(ctx_); }, true); break;
    case kMenuConfirmMysqlPassword: Guard([this] { ConfirmMySqlPassword(ctx_); }, true); break;
    case kMenuInitBat: Guard([this] { tv::MenuItemInitBatClick(ctx_); }, true); break;
    case kMenuBackup: Guard([this] { tv::MenuItemBackupClick(ctx_); }, true); break;
    case kMenuProductLog: Guard([this] { OpenLogFolder(ctx_, LogFolder::Product); }); break;
    case kMenuProductProLog: Guard([this] { OpenLogFolder(ctx_, LogFolder::ProductPro); }); break;
    case kMenuApacheLog: Guard([this] { OpenLogFolder(ctx_, LogFolder::Apache); }); break;
    case kMenuMysqlLog: Guard([this] { OpenLogFolder(ctx_, LogFolder::Mysql); }); break;
    case kMenuPhpLog: Guard([this] { OpenLogFolder(ctx_, LogFolder::Php); }); break;
    case kMenuConfigPort:
        if (portDialog_) portDialog_->ShowModal();
        break;
    case kMenuChangeAuthAccount:
    case kIdApacheAuthChangeBtn:
    case kIdApacheAuthLabel:
        if (code == BN_CLICKED /* == STN_CLICKED, and 0 for a menu */ && authDialog_) authDialog_->ShowModal();
        break;
    case kIdApacheAuthToggle:
        if (code == BN_CLICKED) {
            const bool checked = apacheAuthToggle.Checked();
            Guard([this, checked] { tv::apacheAuthToggleChange(ctx_, checked); }, true);
        }
        break;
    case kIdCopyAuthPassword:
        if (code == STN_CLICKED) copyAuthPasswordClick();
        break;
    case kMenuZhcn:
    case kMenuZhtw:
    case kMenuEn: ChangeLangMenuItemClick(id); break;
    case kMenuExit: SendMessageW(hwnd_, WM_CLOSE, 0, 0); break;
    default: break;
    }
}

void MainWindow::copyAuthPasswordClick() {
    Guard([this] {
        SetClipboardText(ctx_.UserConfiguration.ApacheAuthPassword);
        copyAuthPassword.SetText(T("ui/copied", "已复制"));
        Layout();
    });
}

void MainWindow::copyAuthPasswordMouseLeave() {
    Guard([this] {
        copyAuthPassword.SetText(T("ui/copyPassword", "复制密码"));
        Layout();
    });
}

LRESULT CALLBACK MainWindow::LinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
    auto* self = reinterpret_cast<MainWindow*>(data);
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, self->busyDepth_ > 0 || self->coreBusy_ ? IDC_WAIT : IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE:
        if (hwnd == self->copyAuthPassword.Handle() && !self->linkTracking_) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
            self->linkTracking_ = TrackMouseEvent(&track);
        }
        break;
    case WM_MOUSELEAVE:
        self->linkTracking_ = false;
        if (hwnd == self->copyAuthPassword.Handle()) self->copyAuthPasswordMouseLeave();
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------- tray

void MainWindow::FormWindowStateChange(bool minimised) {
    if (minimised) {
        // No taskbar button: the window lives in the tray. Without a tray the
        // button stays, so the window can always be reached.
        ShowTrayIcon(true);
        if (trayShown_) ShowWindow(hwnd_, SW_HIDE);
    } else {
        ShowTrayIcon(false);
    }
}

void MainWindow::ShowTrayIcon(bool shown) {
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
        lstrcpynW(data.szTip, L"打开塔沃集成运行环境", ARRAYSIZE(data.szTip));
        trayShown_ = Shell_NotifyIconW(NIM_ADD, &data);
    } else {
        Shell_NotifyIconW(NIM_DELETE, &data);
        trayShown_ = false;
    }
}

void MainWindow::TrayIcon1Click() {
    if (!IsIconic(hwnd_)) return;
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

// ---------------------------------------------------------------- messages

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            FormWindowStateChange(true);
        } else {
            if (trayShown_) FormWindowStateChange(false);
            Layout();
        }
        return 0;
    case WM_SHOWWINDOW:
        if (wParam) FormShow();
        break;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // The minimum counts the menu bar in the height, as the design does.
        const SIZE minimum = FrameForClient(Scale(kMinWidth, dpi_), Scale(kMinHeight, dpi_), kStyle, 0, false, dpi_);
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
            SetTextColor(dc, authLabelMaroon_ ? kMaroon : kGrey);
        else if (control == apacheAuthChangeBtn.Handle() || control == copyAuthPassword.Handle())
            SetTextColor(dc, IsWindowEnabled(control) ? GetSysColor(COLOR_HOTLIGHT) : GetSysColor(COLOR_GRAYTEXT));
        else
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
        if (busyDepth_ > 0 || coreBusy_) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case kMsgFlushLog:
        log_->Flush();
        return 0;
    case kMsgTray:
        if (LOWORD(lParam) == WM_LBUTTONUP || LOWORD(lParam) == NIN_SELECT || LOWORD(lParam) == NIN_KEYSELECT)
            TrayIcon1Click();
        return 0;
    case WM_CLOSE:
        if (!closed_) {
            closed_ = true;
            FormCloseQuery();
        }
        DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        ShowTrayIcon(false);
        PostQuitMessage(0);
        return 0;
    default:
        if (message == taskbarCreated_ && taskbarCreated_ && trayShown_) {
            // The shell restarted: put the icon back.
            trayShown_ = false;
            ShowTrayIcon(true);
            return 0;
        }
        break;
    }
    return Frame::HandleMessage(message, wParam, lParam);
}

}  // namespace tv::win
