// The Win32 view under Wine: the real program (the same composition as
// tvpanel.exe) on a scratch bundle beside this executable, driven from a
// second thread of the process by window messages (BM_CLICK, WM_GETTEXT,
// WM_SETTEXT) the way a user's clicks and typing arrive. One step asks the
// test script to click Start with the real mouse (xdotool) and to take the
// screenshots: the script answers requests written to the folder named by
// TV_VIEWTEST_SYNC.
//
//   tvpanel_viewtest.exe LANGUAGE     (the language config.user.json opens in)
#include <windows.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/win32/Ids.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/Program.h"
#include "ui/win32/Win.h"
#include "stack/Version.h"

using namespace tv::win;
using C = tv::model::Control;

namespace {

// The texts a user sees, per language.
struct Texts {
    std::string title, start, visit, stop, stopped, running, official, toggle, service, configPort, exit, lang;
    std::string portCaption, portLabel1, confirm, autoChange, authCaption, account, password, required;
    std::string weakPasswordCaption, newPasswordTip, cancel, startedFragment, labelPrefix, portRefused;
};

Texts TextsOf(const std::string& language) {
    if (language == "en")
        return {"Tarvo Web Server Environment " TV_VERSION_TEXT, "Start\u00a0" /* the file's no-break space */, "Visit Tarvo", "Stop", "Stopped", "Running",
                "Tarvo Website", "Enable Apache login", "Services", "Port Settings\u2026", "Exit", "Language",
                "Port Settings", "apache Port", "OK", "Change ports automatically", "Apache Login Settings",
                "User name", "Password", "Please enter both a user name and a password.", "Database Password",
                "Enter the new password:", "Cancel", "Service started on port", "Apache login: ",
                "\u201cmysql Port\u201d must be a whole number from 1 to 65535."};
    if (language == "zh_tw")
        return {"塔沃整合執行環境 " TV_VERSION_TEXT, "啟動", "前往塔沃", "停止", "已停止", "執行中", "塔沃官方網站",
                "啟用 Apache 使用者存取驗證", "服務", "設定連接埠", "結束", "語言", "設定連接埠", "apache 連接埠", "確定",
                "自動變更連接埠", "設定存取驗證帳號", "使用者名稱", "密碼", "使用者名稱或密碼不能為空白。", "資料庫密碼",
                "請輸入新密碼：", "取消", "已成功啟動服務，連接埠為：", "使用者名稱：",
                "「mysql 連接埠」必須是 1 到 65535 之間的整數。"};
    return {"塔沃集成运行环境 " TV_VERSION_TEXT, "启动", "访问塔沃", "停止", "已停止", "正在运行", "塔沃官网",
            "启用 Apache 用户访问验证", "服务", "配置端口", "退出", "语言", "配置端口", "apache 端口", "确定",
            "自动更改端口号", "配置访问验证账号", "用户名", "密码", "用户名或密码不能为空。", "数据库密码",
            "请输入新密码:", "取消", "成功启动服务，端口号为：", "用户名:",
            "“mysql 端口”必须是 1 到 65535 之间的整数。"};
}

int g_failures = 0;
DWORD g_uiThread = 0;

void Report(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

void ExpectEq(const std::string& actual, const std::string& expected, const std::string& what) {
    Report(actual == expected, what + ": \"" + actual + "\"" + (actual == expected ? "" : " (expected \"" + expected + "\")"));
}

void ExpectContains(const std::string& text, const std::string& part, const std::string& what) {
    Report(text.find(part) != std::string::npos, what + (text.find(part) != std::string::npos ? "" : ": \"" + part + "\" missing"));
}

// Text of a window of the UI thread; the UI thread may be busy in a flow, so
// the call gives up after a while rather than hang the test.
std::string TextOf(HWND hwnd) {
    wchar_t buffer[65536];
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 65536, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, 5000, &got))
        return "<no answer>";
    return Narrow(std::wstring(buffer, got));
}

void SetTextOf(HWND hwnd, const std::string& text) {
    const std::wstring wide = Wide(text);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_NORMAL, 5000, &result);
}

bool Checked(HWND hwnd) {
    DWORD_PTR state = 0;
    SendMessageTimeoutW(hwnd, BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &state);
    return state == BST_CHECKED;
}

// Clicks are posted: a click that opens a modal box returns only when it closes.
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }
void Menu(HWND main, int id) { PostMessageW(main, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

bool WaitFor(const std::function<bool()>& condition, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// A visible top-level window of the UI thread with this class.
struct Search {
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK FindProc(HWND hwnd, LPARAM data) {
    auto* s = reinterpret_cast<Search*>(data);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (IsWindowVisible(hwnd) && lstrcmpW(name, s->className) == 0) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindShown(const wchar_t* className) {
    Search search{className, nullptr};
    EnumThreadWindows(g_uiThread, FindProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitShown(const wchar_t* className, int seconds = 30) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindShown(className)) != nullptr; }, seconds);
    return found;
}

// The text of an open message box, which is then closed with button id.
std::string AnswerMessageBox(int button, int seconds = 30) {
    HWND box = WaitShown(L"#32770", seconds);
    if (!box) return "<no message box>";
    const std::string text = TextOf(GetDlgItem(box, 0xFFFF));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10);
    return text;
}

std::string MenuText(HMENU menu, UINT position) {
    wchar_t buffer[256] = {};
    GetMenuStringW(menu, position, buffer, 256, MF_BYPOSITION);
    return Narrow(buffer);
}

// The caption of a menu-bar entry (before the tab and its shortcut) found by
// its command id anywhere in the bar.
std::string MenuCaption(HWND main, int id) {
    wchar_t buffer[256] = {};
    GetMenuStringW(GetMenu(main), static_cast<UINT>(id), buffer, 256, MF_BYCOMMAND);
    std::string text = Narrow(buffer);
    return text.substr(0, text.find('\t'));
}

bool MenuChecked(HWND main, int id) { return GetMenuState(GetMenu(main), static_cast<UINT>(id), MF_BYCOMMAND) & MF_CHECKED; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A window's screen rectangle, "left top right bottom", for the script's crop.
std::string RectOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// Asks the test script for something (a screenshot, a mouse click) and waits
// for its answer.
std::string g_syncDir;
bool Request(const std::string& name, const std::string& body = "") {
    if (g_syncDir.empty()) return true;
    const std::string request = g_syncDir + "\\" + name + ".req";
    const std::string answer = g_syncDir + "\\" + name + ".ack";
    {
        std::ofstream(request + ".tmp", std::ios::binary) << body;
    }
    MoveFileExA((request + ".tmp").c_str(), request.c_str(), MOVEFILE_REPLACE_EXISTING);
    return WaitFor([&] { return GetFileAttributesA(answer.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60);
}

std::string Other(const std::string& language) { return language == "en" ? "zh_cn" : "en"; }

// The language menu's entry of a language.
int LanguageEntry(const std::string& language) {
    return MenuId(language == "en" ? C::MenuItemEn : language == "zh_tw" ? C::MenuItemZhtw : C::MenuItemZhcn);
}

void CheckMainTexts(HWND main, const Texts& t, const std::string& language, bool running) {
    const std::string where = " [" + language + "]";
    ExpectEq(TextOf(main), t.title, "window caption" + where);
    ExpectEq(TextOf(GetDlgItem(main, ControlId(C::ButtonRun))), running ? t.running : t.start, "Start button" + where);
    ExpectEq(TextOf(GetDlgItem(main, ControlId(C::ButtonVisit))), t.visit, "Visit button" + where);
    ExpectEq(TextOf(GetDlgItem(main, ControlId(C::ButtonStop))), running ? t.stop : t.stopped, "Stop button" + where);
    ExpectEq(TextOf(GetDlgItem(main, ControlId(C::ButtonTvOffical))), t.official, "official site button" + where);
    ExpectEq(TextOf(GetDlgItem(main, ControlId(C::apacheAuthToggle))), t.toggle, "access check box" + where);
    ExpectContains(TextOf(GetDlgItem(main, ControlId(C::apacheAuthLabel))), t.labelPrefix, "access label" + where);
    Report(IsWindowEnabled(GetDlgItem(main, ControlId(C::copyAuthPassword))) && IsWindowEnabled(GetDlgItem(main, ControlId(C::apacheAuthChangeBtn))),
           "the access row's links are enabled" + where);
    Report(IsWindowEnabled(GetDlgItem(main, ControlId(C::ButtonRun))) == !running, "Start enabled exactly when stopped" + where);
    Report(IsWindowEnabled(GetDlgItem(main, ControlId(C::ButtonStop))) == running, "Stop enabled exactly when running" + where);
    Report(IsWindowEnabled(GetDlgItem(main, ControlId(C::ButtonVisit))) == running, "Visit enabled exactly when running" + where);
    ExpectEq(MenuCaption(main, MenuId(C::MenuItem2)), t.configPort, "menu entry port settings" + where);
    ExpectEq(MenuCaption(main, MenuId(C::MenuItemExit)), t.exit, "menu entry exit" + where);
    // The command entry is hidden at debug mode 0: the bar starts with "Services".
    ExpectEq(MenuText(GetMenu(main), 0), t.service, "first menu of the bar" + where);
    Report(MenuChecked(main, LanguageEntry(language)), "language entry ticked" + where);
    Report(!MenuChecked(main, LanguageEntry(Other(language))), "other language entry unticked" + where);
}

void Drive(HWND main, const std::string& language, const std::string& bundle) {
    const Texts t = TextsOf(language);
    CheckMainTexts(main, t, language, false);
    HWND memo = GetDlgItem(main, kIdMemoMessager);
    ExpectContains(TextOf(memo), "Z:", "the log names the bundle's folder");

    // The real mouse clicks Start (the script runs xdotool at these screen
    // coordinates), after the screenshot of the stopped window.
    Request("shot-main-" + language + "-stopped", RectOf(main));
    RECT start{};
    GetWindowRect(GetDlgItem(main, ControlId(C::ButtonRun)), &start);
    Request("click", std::to_string((start.left + start.right) / 2) + " " + std::to_string((start.top + start.bottom) / 2));

    // The start flow ends with the weak database password check: the plain
    // prompt proposes a new password; cancelling keeps the old one.
    HWND prompt = WaitShown(kInputBoxClass, 90);
    Report(prompt != nullptr, "the mouse click on Start ran the start flow up to the password prompt");
    if (prompt) {
        ExpectEq(TextOf(prompt), t.weakPasswordCaption, "password prompt caption");
        HWND edit = GetDlgItem(prompt, kIdInputEdit);
        Report(!(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD), "the proposal is shown in plain view");
        // Its form only: passwords stay out of the test output.
        const std::string proposal = TextOf(edit);
        bool alphanumeric = proposal.size() >= 10;
        for (char c : proposal) alphanumeric = alphanumeric && std::isalnum(static_cast<unsigned char>(c));
        Report(alphanumeric, "a proposal of at least ten letters and digits");
        ExpectEq(TextOf(GetDlgItem(prompt, IDCANCEL)), t.cancel, "prompt's cancel button");
        Click(GetDlgItem(prompt, IDCANCEL));
    }
    Report(WaitFor([&] { return IsWindowEnabled(GetDlgItem(main, ControlId(C::ButtonStop))); }, 60), "the window reaches the running state");
    const std::string log = TextOf(memo);
    ExpectContains(log, t.startedFragment, "the log shows the started services");
    CheckMainTexts(main, t, language, true);
    Request("shot-main-" + language + "-running", RectOf(main));

    // Port settings: opened from the menu, refuses an empty field with the
    // conversion error, saves good values at once.
    Menu(main, MenuId(C::MenuItem2));
    HWND port = WaitShown(kPortDialogClass);
    Report(port != nullptr, "the port dialog opens");
    if (port) {
        ExpectEq(TextOf(port), t.portCaption, "port dialog caption");
        ExpectEq(TextOf(GetDlgItem(port, kIdLabel1)), t.portLabel1, "port dialog label");
        ExpectEq(TextOf(GetDlgItem(port, kIdButton1)), t.confirm, "port dialog button");
        ExpectEq(TextOf(GetDlgItem(port, kIdCheckBox1)), t.autoChange, "port dialog check box");
        ExpectEq(TextOf(GetDlgItem(port, kIdEdit1)), "18080", "Apache port from the settings");
        Request("shot-port-dialog-" + language, RectOf(port));
        SetTextOf(GetDlgItem(port, kIdEdit2), "");
        Click(GetDlgItem(port, kIdButton1));
        ExpectContains(AnswerMessageBox(IDOK), t.portRefused, "an empty port is refused, the field named");
        Report(IsWindowVisible(port), "the port dialog stays open after the error");
        SetTextOf(GetDlgItem(port, kIdEdit1), "8080");
        SetTextOf(GetDlgItem(port, kIdEdit2), "3307");
        PostMessageW(GetDlgItem(port, kIdCheckBox1), BM_CLICK, 0, 0);
        Report(WaitFor([&] { return Checked(GetDlgItem(port, kIdCheckBox1)); }, 10), "a click ticks the check box");
        Click(GetDlgItem(port, kIdButton1));
        Report(WaitFor([&] { return !IsWindowVisible(port); }, 20), "the port dialog closes on save");
        const std::string settings = ReadFile(bundle + "runner\\config.user.json");
        ExpectContains(settings, "8080", "config.user.json holds the new Apache port");
        ExpectContains(settings, "\"AutoChangePort\" : true", "config.user.json holds the automatic port change");
    }

    // Access account: both fields are needed; saving shows the new pair at once.
    Menu(main, MenuId(C::MenuItemChangeAuthAccount));
    HWND auth = WaitShown(kAuthDialogClass);
    Report(auth != nullptr, "the access account dialog opens");
    if (auth) {
        ExpectEq(TextOf(auth), t.authCaption, "account dialog caption");
        ExpectEq(TextOf(GetDlgItem(auth, kIdAccountLabel)), t.account, "account label");
        ExpectEq(TextOf(GetDlgItem(auth, kIdPasswordLabel)), t.password, "password label");
        ExpectEq(TextOf(GetDlgItem(auth, kIdConfirmButton)), t.confirm, "account dialog button");
        Request("shot-account-dialog-" + language, RectOf(auth));
        SetTextOf(GetDlgItem(auth, kIdAuthAccountInput), "");
        Click(GetDlgItem(auth, kIdConfirmButton));
        ExpectEq(AnswerMessageBox(IDOK), t.required, "an empty account is refused");
        Report(IsWindowVisible(auth), "the account dialog stays open after the refusal");
        SetTextOf(GetDlgItem(auth, kIdAuthAccountInput), "alice");
        SetTextOf(GetDlgItem(auth, kIdAuthPasswordInput), "Secret_42");
        Click(GetDlgItem(auth, kIdConfirmButton));
        Report(WaitFor([&] { return !IsWindowVisible(auth); }, 30), "the account dialog closes on save");
        ExpectContains(TextOf(GetDlgItem(main, ControlId(C::apacheAuthLabel))), "alice", "the access row shows the new account");
        ExpectContains(ReadFile(bundle + "apache\\auth\\.htaccess"), "alice:", "the password file holds the new account");
    }

    // The database password entry asks in a masked prompt.
    Menu(main, MenuId(C::MenuItemConfirmMysqlPassword));
    HWND masked = WaitShown(kInputBoxClass);
    Report(masked != nullptr, "the database password prompt opens");
    if (masked) {
        ExpectEq(TextOf(GetDlgItem(masked, kIdInputPrompt)), t.newPasswordTip, "masked prompt text");
        Report(GetWindowLongW(GetDlgItem(masked, kIdInputEdit), GWL_STYLE) & ES_PASSWORD, "the entry is masked");
        Click(GetDlgItem(masked, IDCANCEL));
        Report(WaitFor([&] { return !IsWindowVisible(masked) || !IsWindow(masked); }, 20), "cancel closes the prompt");
    }

    // Another language recaptions the window, the menu and the dialogs.
    const std::string other = Other(language);
    const Texts o = TextsOf(other);
    // The command behind the prompt ends on the worker; until then the
    // window's commands wait (their entries are greyed).
    const int otherEntry = LanguageEntry(other);
    Report(WaitFor([&] { return !(GetMenuState(GetMenu(main), static_cast<UINT>(otherEntry), MF_BYCOMMAND) & MF_GRAYED); }, 30),
           "the commands are available again after the prompt");
    Menu(main, otherEntry);
    WaitFor([&] { return TextOf(main) == o.title; }, 20);
    ExpectEq(TextOf(GetDlgItem(main, ControlId(C::ButtonStop))), o.stop, "Stop button after the language change");
    ExpectEq(TextOf(main), o.title, "window caption after the language change");
    ExpectEq(MenuCaption(main, MenuId(C::MenuItem2)), o.configPort, "menu after the language change");
    Report(MenuChecked(main, otherEntry), "the new language is ticked");
    Menu(main, MenuId(C::MenuItem2));
    port = WaitShown(kPortDialogClass);
    if (port) {
        ExpectEq(TextOf(port), o.portCaption, "port dialog caption after the language change");
        PostMessageW(port, WM_CLOSE, 0, 0);
        WaitFor([&] { return !IsWindowVisible(port); }, 10);
    }

    // Minimised, the window leaves the taskbar for the tray icon (where the
    // system has a notification area); a click on the icon brings it back in
    // the normal state.
    PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Report(WaitFor([&] { return IsIconic(main); }, 10), "the window minimises");
    const bool inTray = WaitFor([&] { return !IsWindowVisible(main); }, 5);
    std::printf("     (%s)\n", inTray ? "hidden into the tray icon" : "no notification area: the taskbar button stays");
    PostMessageW(main, kMsgTray, 1, WM_LBUTTONUP);
    Report(WaitFor([&] { return !IsIconic(main) && IsWindowVisible(main); }, 10),
           "a click on the tray icon restores the window");

    // Stop returns to the stopped state; then the window closes.
    Click(GetDlgItem(main, ControlId(C::ButtonStop)));
    Report(WaitFor([&] { return IsWindowEnabled(GetDlgItem(main, ControlId(C::ButtonRun))); }, 60), "Stop returns to the stopped state");
    PostMessageW(main, WM_CLOSE, 0, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::string language = argc > 1 ? Narrow(argv[1]) : "zh_cn";
    wchar_t sync[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TV_VIEWTEST_SYNC", sync, MAX_PATH)) g_syncDir = Narrow(sync);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string bundle = Narrow(self);
    bundle.resize(bundle.find_last_of('\\') + 1);

    std::thread driver;
    ProgramHooks hooks;
    hooks.onShown = [&](MainWindow& form) {
        HWND main = form.Handle();
        g_uiThread = GetCurrentThreadId();
        driver = std::thread([main, language, bundle] {
            // Let the first show finish (the language is applied there).
            WaitFor([&] { return IsWindowVisible(main); }, 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Drive(main, language, bundle);
        });
    };
    const int code = ProgramMain(hooks);
    if (driver.joinable()) driver.join();
    std::printf("%s: %d failure(s), program exit code %d\n", language.c_str(), g_failures, code);
    return g_failures == 0 && code == 0 ? 0 : 1;
}
