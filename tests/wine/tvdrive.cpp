// tvdrive.exe: looks into the control panel's windows from another process in
// the same Wine prefix, for scripts/test-wine-e2e.sh. Clicks and keys go
// through the X server (xdotool), as a user's would; this tool only tells
// where a control is and what it shows.
//   tvdrive.exe wait-main SECONDS        waits for the main window; prints its handle
//   tvdrive.exe center ID                screen position of control ID's centre: "X Y"
//   tvdrive.exe text ID                  the control's text (UTF-8)
//   tvdrive.exe enabled ID               1 or 0
//   tvdrive.exe wait-text ID TEXT SECONDS      until the control's text contains TEXT
//   tvdrive.exe wait-enabled ID 0|1 SECONDS    until the control is (not) enabled
//   tvdrive.exe dialog SECONDS           waits for a dialog box of the panel; prints
//                                        its title and texts, one per line
//   tvdrive.exe dialog-center SECONDS [ID]     the centre of the dialog, or of its
//                                        control ID (1: OK, 2: Cancel): "X Y"
//   tvdrive.exe main-rect                the main window on the screen: "WxH+X+Y"
//   tvdrive.exe close                    asks the main window to close (WM_CLOSE)
//   tvdrive.exe minimize                 minimises the main window (as its title bar button does)
//   tvdrive.exe count-main               how many main windows of the panel exist
//   tvdrive.exe wait-front SECONDS       until the main window is shown, not minimised,
//                                        and the foreground window
// The main window is the top-level window that holds a control with the Start
// button's id and one with the activity log's id (src/ui/win32/Ids.h: the
// model's controls are 1000 + their number, the log is 999).
#include "../../winsim/windows/common.h"

#include <cstdio>

using namespace standin;

namespace {

constexpr int kIdButtonRun = 1000;
constexpr int kIdMemo = 999;

HWND g_found = nullptr;
int g_mainCount = 0;

bool IsMain(HWND hwnd) { return GetDlgItem(hwnd, kIdButtonRun) && GetDlgItem(hwnd, kIdMemo); }

BOOL CALLBACK FindMain(HWND hwnd, LPARAM) {
    if (IsMain(hwnd)) {
        g_found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CountMain(HWND hwnd, LPARAM) {
    if (IsMain(hwnd)) ++g_mainCount;
    return TRUE;
}

HWND MainWindow() {
    g_found = nullptr;
    EnumWindows(FindMain, 0);
    return g_found;
}

HWND Require(HWND main, int id) {
    HWND control = GetDlgItem(main, id);
    if (!control) {
        Err("tvdrive: the main window has no control " + std::to_string(id) + "\n");
        ExitProcess(2);
    }
    return control;
}

std::string Text(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return {};
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                             2000, &got))
        return {};
    buffer.resize(got);
    return Utf8(buffer);
}

HWND WaitMain(double seconds) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(200)) {
        if (HWND main = MainWindow()) {
            if (IsWindowVisible(main)) return main;
        }
    }
    return nullptr;
}

HWND g_dialog = nullptr;
DWORD g_panelProcess = 0;

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // A dialog has a title bar; tooltips and the like, also owned popups, have none.
    const bool captioned = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
    if (pid == g_panelProcess && IsWindowVisible(hwnd) && captioned && GetWindow(hwnd, GW_OWNER) &&
        !GetDlgItem(hwnd, kIdButtonRun)) {
        g_dialog = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND WaitDialog(double seconds) {
    HWND main = WaitMain(seconds);
    if (!main) return nullptr;
    GetWindowThreadProcessId(main, &g_panelProcess);
    for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(200)) {
        g_dialog = nullptr;
        EnumWindows(FindDialog, 0);
        if (g_dialog) return g_dialog;
    }
    return nullptr;
}

BOOL CALLBACK PrintChild(HWND hwnd, LPARAM) {
    std::string text = Text(hwnd);
    if (!text.empty()) Out(text + "\n");
    return TRUE;
}

void PrintCenter(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    Out(std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) + "\n");
}

int Usage() {
    Err("usage: tvdrive.exe wait-main S | center ID | text ID | enabled ID | wait-text ID TEXT S |"
        " wait-enabled ID 0|1 S | dialog S | dialog-center S | close | minimize | count-main | wait-front S\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
    if (args.empty()) return Usage();
    const std::string& verb = args[0];

    if (verb == "wait-main" && args.size() == 2) {
        HWND main = WaitMain(std::atof(args[1].c_str()));
        if (!main) {
            Err("tvdrive: no main window of the panel\n");
            return 1;
        }
        Out(std::to_string(reinterpret_cast<uintptr_t>(main)) + "\n");
        return 0;
    }
    if ((verb == "dialog" && args.size() == 2) || (verb == "dialog-center" && (args.size() == 2 || args.size() == 3))) {
        HWND dialog = WaitDialog(std::atof(args[1].c_str()));
        if (!dialog) {
            Err("tvdrive: no dialog of the panel\n");
            return 1;
        }
        if (verb == "dialog-center") {
            HWND target = args.size() == 3 ? GetDlgItem(dialog, std::atoi(args[2].c_str())) : dialog;
            if (!target) {
                Err("tvdrive: the dialog has no control " + args[2] + "\n");
                return 1;
            }
            PrintCenter(target);
        } else {
            Out(Text(dialog) + "\n");
            EnumChildWindows(dialog, PrintChild, 0);
        }
        return 0;
    }

    if (verb == "count-main" && args.size() == 1) {
        EnumWindows(CountMain, 0);
        Out(std::to_string(g_mainCount) + "\n");
        return 0;
    }

    HWND main = MainWindow();
    if (!main) {
        Err("tvdrive: no main window of the panel\n");
        return 1;
    }
    if (verb == "main-rect" && args.size() == 1) {
        RECT r;
        GetWindowRect(main, &r);
        Out(std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) +
            "+" + std::to_string(r.top) + "\n");
        return 0;
    }
    if (verb == "close" && args.size() == 1) {
        PostMessageW(main, WM_CLOSE, 0, 0);
        return 0;
    }
    if (verb == "minimize" && args.size() == 1) {
        PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(100))
            if (IsIconic(main)) return 0;
        Err("tvdrive: the main window did not minimise\n");
        return 1;
    }
    if (verb == "wait-front" && args.size() == 2) {
        auto state = [main] {
            return std::string("visible ") + (IsWindowVisible(main) ? "1" : "0") + ", minimised " +
                   (IsIconic(main) ? "1" : "0") + ", foreground " + (GetForegroundWindow() == main ? "1" : "0");
        };
        for (DWORD start = GetTickCount(); GetTickCount() - start < std::atof(args[1].c_str()) * 1000; Sleep(200))
            if (IsWindowVisible(main) && !IsIconic(main) && GetForegroundWindow() == main) return 0;
        Err("tvdrive: the main window is not in front (" + state() + ")\n");
        return 1;
    }
    if (args.size() < 2) return Usage();
    HWND control = Require(main, std::atoi(args[1].c_str()));
    if (verb == "center" && args.size() == 2) {
        PrintCenter(control);
        return 0;
    }
    if (verb == "text" && args.size() == 2) {
        Out(Text(control) + "\n");
        return 0;
    }
    if (verb == "enabled" && args.size() == 2) {
        Out(IsWindowEnabled(control) ? "1\n" : "0\n");
        return 0;
    }
    if (verb == "wait-text" && args.size() == 4) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < std::atof(args[3].c_str()) * 1000; Sleep(250))
            if (Text(control).find(args[2]) != std::string::npos) return 0;
        Err("tvdrive: control " + args[1] + " never showed \"" + args[2] + "\"; it shows:\n" + Text(control) + "\n");
        return 1;
    }
    if (verb == "wait-enabled" && args.size() == 4) {
        const bool wanted = args[2] == "1";
        for (DWORD start = GetTickCount(); GetTickCount() - start < std::atof(args[3].c_str()) * 1000; Sleep(250))
            if ((IsWindowEnabled(control) != FALSE) == wanted) return 0;
        Err("tvdrive: control " + args[1] + " did not become " + (wanted ? "enabled" : "disabled") + "\n");
        return 1;
    }
    return Usage();
}
