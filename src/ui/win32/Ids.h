// Control and command ids of the windows, and the program's own messages.
// Tests find the controls by these ids.
#pragma once

#include <windows.h>

#include "app/model/Controls.h"
#include "platform/Platform.h"

namespace tv::win {

// The main window's controls and menu entries take their ids from the
// model's list: child controls 1000 + n, menu entries 2000 + n.
constexpr int ControlId(model::Control control) { return 1000 + static_cast<int>(control); }
constexpr int MenuId(model::Control control) { return 2000 + static_cast<int>(control); }
constexpr int kIdMemoMessager = 999;
// The activity log's label: not shown, it names the log to a screen reader.
constexpr int kIdLogLabel = 998;

// Port settings dialog.
enum PortDialogId : int {
    kIdLabel1 = 3001,
    kIdEdit1,
    kIdUpDown1,
    kIdLabel2,
    kIdEdit2,
    kIdUpDown2,
    kIdCheckBox1,
    kIdButton1 = IDOK,  // Enter confirms
    kIdPortCancelButton = IDCANCEL,  // Esc closes without saving
};

// Access account dialog.
enum AuthDialogId : int {
    kIdAccountLabel = 4001,
    kIdAuthAccountInput,
    kIdPasswordLabel,
    kIdAuthPasswordInput,
    kIdConfirmButton = IDOK,
    kIdAuthCancelButton = IDCANCEL,
};

// The tray icon's menu: entry n of the model's tray menu.
constexpr int kIdTrayMenu = 6000;

// Input box.
enum InputBoxId : int {
    kIdInputPrompt = 5001,
    kIdInputEdit,
};

// Window classes (tests find the windows by them; a second start of the
// panel finds the running one by the main window's class).
inline constexpr wchar_t kMainWindowClass[] = L"TvPanelMainWindow";
constexpr bool SameAsciiText(const wchar_t* wide, const char* narrow) {
    for (; *wide || *narrow; ++wide, ++narrow)
        if (*wide != static_cast<wchar_t>(*narrow)) return false;
    return true;
}
static_assert(SameAsciiText(kMainWindowClass, platform::MainWindowClass),
              "the main window must register the class a second start looks for");
inline constexpr wchar_t kPortDialogClass[] = L"TvConfigPortDialog";
inline constexpr wchar_t kAuthDialogClass[] = L"TvAuthConfigDialog";
inline constexpr wchar_t kInputBoxClass[] = L"TvInputBox";

// The program's own messages.
enum : UINT {
    kMsgTray = WM_APP + 2,      // notification-area icon events
    kMsgTask = WM_APP + 3,      // tasks posted to the user-interface thread
};

}  // namespace tv::win
