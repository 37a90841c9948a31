// Control and command ids of the windows, and the program's own messages.
// Tests find the controls by these ids.
#pragma once

#include <windows.h>

namespace tv::win {

// Main window controls, in creation and tab order.
enum MainControlId : int {
    kIdButtonRun = 1001,
    kIdButtonVisit = 1002,
    kIdButtonStop = 1003,
    kIdButtonTvOffical = 1004,
    kIdMemoMessager = 1005,
    kIdApacheAuthToggle = 1006,
    kIdApacheAuthLabel = 1007,
    kIdApacheAuthChangeBtn = 1008,
    kIdCopyAuthPassword = 1009,
};

// Menu entries (sub-menus carry an id too, so they can be found and renamed).
enum MenuId : int {
    kMenuRunCommands = 2001,
    kMenuService,
    kMenuConfigPort,  // MenuItem2
    kMenuSeparator1,  // MenuItem1
    kMenuViewService,
    kMenuUninstallService,
    kMenuPassword,
    kMenuChangeAuthAccount,
    kMenuConfirmMysqlPassword,
    kMenuLog,
    kMenuProductLog,
    kMenuProductProLog,
    kMenuApacheLog,
    kMenuMysqlLog,
    kMenuPhpLog,
    kMenuTool,
    kMenuInitBat,
    kMenuDatabase,
    kMenuBackup,
    kMenuLang,
    kMenuZhcn,
    kMenuZhtw,
    kMenuEn,
    kMenuHelp,
    kMenuOfficialSite,
    kMenuOfficialHelp,
    kMenuXampp,
    kMenuSeparator16,  // MenuItem16
    kMenuFlowChart,
    kMenuFaq,
    kMenuForum,
    kMenuExit,
};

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
};

// Access account dialog.
enum AuthDialogId : int {
    kIdAccountLabel = 4001,
    kIdAuthAccountInput,
    kIdPasswordLabel,
    kIdAuthPasswordInput,
    kIdConfirmButton = IDOK,
};

// Input box.
enum InputBoxId : int {
    kIdInputPrompt = 5001,
    kIdInputEdit,
};

// Window classes (tests find the windows by them).
inline constexpr wchar_t kMainWindowClass[] = L"TvPanelMainWindow";
inline constexpr wchar_t kPortDialogClass[] = L"TvConfigPortDialog";
inline constexpr wchar_t kAuthDialogClass[] = L"TvAuthConfigDialog";
inline constexpr wchar_t kInputBoxClass[] = L"TvInputBox";

// The program's own messages.
enum : UINT {
    kMsgFlushLog = WM_APP + 1,  // the log's batched append
    kMsgTray = WM_APP + 2,      // notification-area icon events
};

}  // namespace tv::win
