// The controls of the main window as plain data, the same for every view: an
// id per control (named as the views name their controls), its state (caption,
// enabled, visible, checked) and the menu tree. A view builds one widget per
// id and copies the state onto it; it keeps no rule of its own.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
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
    MenuItemPanelLog,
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
    MenuItemDiagnosticReport,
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
// Checking: the startup has not yet learnt the services' state.
enum class StackState { Stopped, Starting, Running, Stopping, PartlyRunning, Checking };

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

// ---- Access keys (Alt + a letter)
//
// The captions stay the texts of the language files and the defaults; a view
// shows each with its access key marked by "&" (WithAccessKey). A control
// keeps its letter in every language, so the keys a user learnt stay when the
// language changes; the letters are unique among the controls of the window
// and the menu bar, and within each menu.
enum class AccessKeyForm {
    Inline,  // the caption's own letter is marked: "&Services", "Sta&rt"
    After,   // the letter follows in brackets, as Chinese captions have it: "服务(&S)"
};
// The form a language's captions take: Chinese ones the bracket, others
// their own letter.
AccessKeyForm AccessKeyFormOf(std::string_view language);
// caption with its access key marked, an "&" of its own doubled. Inline marks
// the letter's first occurrence at the start of a word, else its first
// occurrence (ignoring case), and takes the bracket when the caption lacks
// it. key 0: none.
std::string WithAccessKey(std::string_view caption, char key, AccessKeyForm form);
// The caption without its marks: what WithAccessKey was given.
std::string WithoutAccessKey(std::string_view shown);
// A control's access key (an upper-case letter), 0 for none (the access
// label, the separators, and XAMPP's fixed name keeps 'X').
char AccessKeyOf(Control control);

// ---- The tray icon's menu (a right-click on the icon): Show, Start, Stop,
// Exit, with the rules of the window: Start and Stop are enabled as the
// window's stack buttons are, Exit as the window's entry.
enum class TrayCommand { Show, Start, Stop, Exit };  // in display order
struct TrayEntry {
    TrayCommand command;
    std::string caption;
    char accessKey = 0;
    bool enabled = true;
};
inline constexpr std::size_t kTrayEntryCount = 4;
// How each entry is captioned and enabled, in display order.
struct TrayRule {
    TrayCommand command;
    // The window's control whose command and enabled state it shares;
    // nullopt: Show, always enabled.
    std::optional<Control> control;
    const char* key;
    const char* defaultText;
    char accessKey;
};
const std::array<TrayRule, kTrayEntryCount>& TrayRules();

// Everything the main window shows, as the model decides it.
struct MainWindowState {
    std::string caption;                              // the window's title
    std::string trayHint;                             // the tray icon's hint, in the active language
    // The activity log's name, as its label gives it to a screen reader.
    std::string logName;
    std::array<ControlState, kControlCount> controls;
    // How the captions show their access keys (the active language's form).
    AccessKeyForm accessKeys = AccessKeyForm::After;
    // The tray icon's menu, in display order.
    std::array<TrayEntry, kTrayEntryCount> trayMenu;
    // apacheAuthLabel's colour: maroon (128, 0, 0) while on, grey (128, 128, 128) while off.
    bool authLabelMaroon = false;
    // The bytes at the end of apacheAuthLabel's caption that always show
    // whole: the password, which the user must read (see FitAuthLabel).
    std::size_t authLabelKeep = 0;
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

// The access label as a width lets it show, measure giving a text's width:
// whole when it fits; else the account's part is cut first ("User: ta…
// Password: x"), the last keep bytes (the password) always whole.
std::string FitAuthLabel(const std::string& caption, std::size_t keep, int width,
                         const std::function<int(const std::string&)>& measure);
// The narrowest width at which the kept part shows whole ("…" before it).
int AuthLabelMinWidth(const std::string& caption, std::size_t keep,
                      const std::function<int(const std::string&)>& measure);

// The state before startup has run: the design captions and states.
MainWindowState DesignState();

// A control's caption as the view shows it: with its access key.
std::string ShownCaption(const MainWindowState& state, Control control);

// The stack command useful next: Stop when it is enabled, else Start;
// nullopt while neither is (a stack command runs).
std::optional<Control> UsefulStackCommand(const MainWindowState& state);
// Where the keyboard goes back to after state disabled the control that had
// it (displaced): for Start and Stop, the stack command useful next (Stop
// after a Start, Start after a Stop); for another control, that control once
// it is enabled again. nullopt: not yet; the view keeps the keyboard on the
// next enabled control meanwhile and asks again at the next state, unless
// the user moved it on.
std::optional<Control> KeyboardReturn(const MainWindowState& state, Control displaced);

}  // namespace tv::model
