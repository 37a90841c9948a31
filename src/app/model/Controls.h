// The controls of the main window as plain data, the same for every view: an
// id per control (named as the views name their controls), its state (caption,
// enabled, visible, checked) and the menu tree. A view builds one widget per
// id and copies the state onto it; it keeps no rule of its own.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::model {

enum class Control : int {
    // The four stack buttons.
    ButtonRun,
    ButtonVisit,
    ButtonStop,
    ButtonTvOffical,
    // The bottom row.
    apacheAuthToggle,
    apacheAuthLabel,
    apacheAuthChangeBtn,
    copyAuthPassword,
    // The menu, in display order (menu bar entries and their sub-entries).
    MenuItemRunCommands,
    MenuItemService,
    MenuItem2,
    MenuItem1,
    MenuItemViewService,
    MenuItemUninstallService,
    MenuItemPassword,
    MenuItemChangeAuthAccount,
    MenuItemConfirmMysqlPassword,
    MenuItemLog,
    MenuItemProductLog,
    MenuItemProductProLog,
    MenuItemApacheLog,
    MenuItemMysqlLog,
    MenuItemPhpLog,
    MenuItemTool,
    MenuItemInitBat,
    MenuItemDatabase,
    MenuItemBackup,
    MenuItemLang,
    MenuItemZhcn,
    MenuItemZhtw,
    MenuItemEn,
    MenuItemHelp,
    MenuItemOfficialSite,
    MenuItemOfficialHelp,
    MenuItemXampp,
    MenuItem16,
    MenuItemFlowChart,
    MenuItemFaq,
    MenuItemForum,
    MenuItemExit,
};
inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Control::MenuItemExit) + 1;

// The control's name ("ButtonRun", "MenuItem2"...): the views' object names.
const char* ControlName(Control control);
std::optional<Control> ControlByName(std::string_view name);

// One entry of the menu tree.
struct MenuEntry {
    Control id;
    // The menu-bar entry it belongs to; nullopt for the menu bar's own entries.
    std::optional<Control> parent;
    bool separator = false;
    bool checkable = false;      // the language entries: independent check items
    char shortcut = 0;           // Ctrl + this upper-case letter; 0 for none
    const char* languageCode = nullptr;  // the language entries' code ("zh_cn"...)
};
// Every menu entry in display order: a parent comes before its entries.
const std::vector<MenuEntry>& MenuTree();

struct ControlState {
    std::string caption;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
};

// The stack buttons' states. PartlyRunning: one of the two servers of this
// bundle runs (a start that failed half-way, or one stopped outside the
// panel): Stop stops it, Start tries the whole stack again.
enum class StackState { Stopped, Starting, Running, Stopping, PartlyRunning };

// The state the two services of this bundle make while no command runs:
// running when both run, partly running when one does, else stopped.
StackState StackStateOf(bool apacheRunning, bool mysqlRunning);
// Whether a server of this bundle runs in the state (the close tells that
// the services keep running).
bool SomethingRuns(StackState state);

// How one stack button looks in a stack state.
struct ButtonLook {
    bool set = false;              // false: the state leaves the button as it was
    bool enabled = false;
    const char* key = nullptr;     // the caption's language key; nullptr: the caption stays
    const char* defaultText = "";  // its built-in default
    bool titleAfter = false;       // the product's title follows the caption
};

// What the three stack buttons show in one stack state.
struct StackLook {
    StackState state;
    ButtonLook run, visit, stop;
    // The keys a language change gives Start and Stop in this state; a button
    // keeps its caption when the catalogue lacks the key.
    const char* runLanguageKey;
    const char* stopLanguageKey;
};
const StackLook& LookOf(StackState state);

// Where the product's name goes into a caption.
enum class ProductName { None, Format, After };

// How a control's caption follows the language: its key, its built-in
// default and the product's name ("%s" in the text, or after it). The
// window's title, the stack buttons' captions (LookOf) and the access label
// have rules of their own.
struct CaptionRule {
    Control control;
    const char* key;
    const char* defaultText;
    ProductName name = ProductName::None;
};
const std::vector<CaptionRule>& CaptionRules();
const CaptionRule* CaptionRuleOf(Control control);

// Whether the window has a taskbar button: the system's default, never
// (hidden into the tray) or always.
enum class TaskBarPresence { Default, Never, Always };

// Everything the main window shows, as the model decides it.
struct MainWindowState {
    std::string caption;                              // the window's title
    std::string trayHint;                             // the tray icon's hint, never translated
    std::array<ControlState, kControlCount> controls;
    // apacheAuthLabel's colour: maroon (128, 0, 0) while on, grey (128, 128, 128) while off.
    bool authLabelMaroon = false;
    // The hourglass over the whole window: true while work runs, false while
    // a question waits for the user.
    bool busy = false;
    // A long command runs (on the worker): the commands that could interfere
    // are disabled in `controls` meanwhile.
    bool workRunning = false;
    TaskBarPresence taskBar = TaskBarPresence::Default;
    bool trayIconVisible = false;

    ControlState& operator[](Control control) { return controls[static_cast<std::size_t>(control)]; }
    const ControlState& operator[](Control control) const { return controls[static_cast<std::size_t>(control)]; }
};

// The state before startup has run: the design captions and states.
MainWindowState DesignState();

}  // namespace tv::model
