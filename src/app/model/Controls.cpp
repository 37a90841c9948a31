/*
 * Fixed tables describe the main window (control names, access keys, menu tree, button looks,
 * caption rules, tray entries), and small functions work out from them what a view shows. Several
 * tables are read by casting an enum value to an index, so their rows must keep the order of that
 * enum. Captions stay unmarked in MainWindowState; ShownCaption adds the access key only when a
 * view asks for the text. DesignState gives the first state and takes its tray entries from
 * TrayRules, which borrows its Start and Stop texts from LookOf. The functions here keep no
 * changing state: they take a state or a text and return a result.
 */
#include "app/model/Controls.h"

#include <algorithm>
#include <iterator>

namespace tv::model {
namespace {

// Indexed by the value of Control, so a control added to the enum needs its name at the same
// position here and its letter at the same position in kAccessKeys. A name too many does not
// compile, but one too few leaves a null pointer at the end, which ControlByName would then
// compare with.
constexpr const char* kNames[kControlCount] = {
    "ButtonRun",
    "ButtonVisit",
    "ButtonStop",
    "ButtonTvOffical",
    "apacheAuthToggle",
    "apacheAuthLabel",
    "apacheAuthChangeBtn",
    "copyAuthPassword",
    "MenuItemRunCommands",
    "MenuItemService",
    "MenuItem2",
    "MenuItem1",
    "MenuItemViewService",
    "MenuItemUninstallService",
    "MenuItemPassword",
    "MenuItemChangeAuthAccount",
    "MenuItemConfirmMysqlPassword",
    "MenuItemLog",
    "MenuItemProductLog",
    "MenuItemProductProLog",
    "MenuItemApacheLog",
    "MenuItemMysqlLog",
    "MenuItemPhpLog",
    "MenuItemPanelLog",
    "MenuItemTool",
    "MenuItemInitBat",
    "MenuItemDatabase",
    "MenuItemBackup",
    "MenuItemLang",
    "MenuItemZhcn",
    "MenuItemZhtw",
    "MenuItemEn",
    "MenuItemHelp",
    "MenuItemOfficialSite",
    "MenuItemOfficialHelp",
    "MenuItemXampp",
    "MenuItem16",
    "MenuItemFlowChart",
    "MenuItemFaq",
    "MenuItemForum",
    "MenuItemDiagnosticReport",
    "MenuItemExit",
};

// One letter per control, from its English caption. Unique among the
// window's controls and the menu-bar entries together (Alt + the letter
// reaches either), and within each menu.
constexpr char kAccessKeys[kControlCount] = {
    'R',  // ButtonRun: Sta&rt, Sta&rting, &Running
    'V',  // ButtonVisit: &Visit
    'O',  // ButtonStop: St&op, St&opped, St&opping
    'W',  // ButtonTvOffical: ... &Website
    'E',  // apacheAuthToggle: &Enable Apache login
    0,    // apacheAuthLabel: shows the login
    'C',  // apacheAuthChangeBtn: &Change
    'Y',  // copyAuthPassword: Cop&y password
    'M',  // MenuItemRunCommands: Run Co&mmand…
    'S',  // MenuItemService: &Services
    'P',  //   MenuItem2: &Port Settings…
    0,    //   MenuItem1: separator
    'V',  //   MenuItemViewService: &View Services
    'U',  //   MenuItemUninstallService: &Uninstall Services
    'P',  // MenuItemPassword: &Passwords
    'A',  //   MenuItemChangeAuthAccount: &Apache Login Settings…
    'D',  //   MenuItemConfirmMysqlPassword: &Database Password…
    'L',  // MenuItemLog: &Logs
    'L',  //   MenuItemProductLog: ... &Logs
    'R',  //   MenuItemProductProLog: ... P&ro Logs
    'A',  //   MenuItemApacheLog: &Apache Logs
    'M',  //   MenuItemMysqlLog: &MySQL Logs
    'P',  //   MenuItemPhpLog: &PHP Logs
    'C',  //   MenuItemPanelLog: &Control Panel Logs
    'T',  // MenuItemTool: &Tools
    'G',  //   MenuItemInitBat: &Generate Scripts
    'D',  //   MenuItemDatabase: &Database
    'B',  //   MenuItemBackup: &Back Up
    'G',  // MenuItemLang: Lan&guage
    'S',  //   MenuItemZhcn: 简体中文(&S)
    'T',  //   MenuItemZhtw: 繁體中文(&T)
    'E',  //   MenuItemEn: &English
    'H',  // MenuItemHelp: &Help
    'W',  //   MenuItemOfficialSite: Official &Website
    'D',  //   MenuItemOfficialHelp: &Documentation
    'X',  //   MenuItemXampp: &XAMPP
    0,    //   MenuItem16: separator
    'C',  //   MenuItemFlowChart: Flow&chart
    'F',  //   MenuItemFaq: &FAQ
    'O',  //   MenuItemForum: &Official Forum
    'R',  //   MenuItemDiagnosticReport: Copy diagnostic &report
    'X',  // MenuItemExit: E&xit
};

// Folds only a to z, independent of the locale. Bytes of a multi-byte character pass through
// unchanged, so they match only an identical byte; WithAccessKey therefore also asks
// IsAsciiLetter.
bool SameLetter(char a, char b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return upper(a) == upper(b);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// There is no range check: control must be one of the enumerators. The result points to a string
// literal, so a caller may keep it without copying.
const char* ControlName(Control control) { return kNames[static_cast<std::size_t>(control)]; }

// Only the first two characters count, so "zh_cn" and "zh_tw" both give After and "en" gives
// Inline. A code shorter than two characters is no problem, as substr cuts it short instead of
// throwing.
AccessKeyForm AccessKeyFormOf(std::string_view language) {
    // No language loaded: the built-in texts, which are Chinese.
    return language.empty() || language.substr(0, 2) == "zh" ? AccessKeyForm::After : AccessKeyForm::Inline;
}

// Works in two steps: find the letter to mark in caption, then copy caption byte by byte, doubling
// each "&" and putting the mark in on the way. "Start" with 'R' has no word beginning with R, so
// the second pass finds the 'r' at index 3 and the result is "Sta&rt".
std::string WithAccessKey(std::string_view caption, char key, AccessKeyForm form) {
    std::string escaped;
    std::size_t marked = std::string::npos;  // where the "&" goes in escaped
    if (key && form == AccessKeyForm::Inline) {
        // The letter at the start of a word first ("Tarvo &Website"), else anywhere.
        for (int pass = 0; pass < 2 && marked == std::string::npos; ++pass)
            for (std::size_t i = 0; i < caption.size(); ++i) {
                // Anything but an ASCII letter ends a word: a space, a digit, or the last byte of
                // a Chinese character. In "访问Apache" the 'A' therefore counts as the start of a
                // word.
                const bool wordStart = i == 0 || !IsAsciiLetter(caption[i - 1]);
                if (SameLetter(caption[i], key) && IsAsciiLetter(caption[i]) && (pass == 1 || wordStart)) {
                    marked = i;
                    break;
                }
            }
    }
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // marked is compared with i, so it counts bytes of caption; a doubled "&" earlier in the
        // text lengthens escaped without moving the mark. The test stands before the append
        // because the mark must precede its letter.
        if (i == marked) escaped += '&';
        escaped += caption[i];
        if (caption[i] == '&') escaped += '&';
    }
    // Reached with nothing marked in two cases: the After form, which skips the search, and an
    // Inline caption without the letter. "Logs…" with 'X' becomes "Logs(&X)…".
    if (key && marked == std::string::npos) {
        // Before a closing ellipsis, as Windows menus have it: "配置端口(&P)…".
        std::size_t at = escaped.size();
        // The size test comes first because the subtraction is unsigned and would wrap on a
        // caption shorter than the ellipsis. The break lets at move back over one ellipsis at
        // most.
        for (std::string_view ellipsis : {"\u2026", "..."})
            if (escaped.size() >= ellipsis.size() && escaped.compare(at - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
                at -= ellipsis.size();
                break;
            }
        escaped.insert(at, std::string("(&") + key + ')');
    }
    return escaped;
}

// Undoes WithAccessKey in the opposite order: the bracket goes first, while its "&" can still be
// told from a doubled one, then the remaining marks are resolved. "配置端口(&P)…" gives "配置端口…", and
// "Sta&rt" gives "Start".
std::string WithoutAccessKey(std::string_view shown) {
    std::string plain(shown);
    // The bracket form: "(&S)" at the end, or before a closing ellipsis.
    std::size_t end = plain.size();
    // Only end moves back; the ellipsis stays in plain, so erasing the bracket in front of it
    // leaves it closing the caption.
    for (std::string_view ellipsis : {"\u2026", "..."})
        if (end >= ellipsis.size() && plain.compare(end - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
            end -= ellipsis.size();
            break;
        }
    // The last test spares a caption that itself ends in "(&)". Its "&" was doubled to "(&&)",
    // which is also four bytes with "(&" in front, but it is text and not a mark; the loop below
    // turns it back into "(&)".
    if (end >= 4 && plain.compare(end - 4, 2, "(&") == 0 && plain[end - 1] == ')' && plain[end - 2] != '&')
        plain.erase(end - 4, 4);
    std::string out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Skipping the first "&" and copying whatever follows handles both cases at once: "Q&&A"
        // gives "Q&A" and "&Help" gives "Help". The bound keeps a single "&" at the very end as it
        // is, where there is no next byte to read.
        if (plain[i] == '&' && i + 1 < plain.size()) ++i;  // "&&" is one "&", "&x" is x
        out += plain[i];
    }
    return out;
}

char AccessKeyOf(Control control) { return kAccessKeys[static_cast<std::size_t>(control)]; }

// The match is exact, including case and odd spellings such as "ButtonTvOffical". An unknown name
// gives nullopt, so the caller must test the result before using it.
std::optional<Control> ControlByName(std::string_view name) {
    for (std::size_t i = 0; i < kControlCount; ++i)
        if (name == kNames[i]) return static_cast<Control>(i);
    return std::nullopt;
}

const std::vector<MenuEntry>& MenuTree() {
    using C = Control;
    static const std::vector<MenuEntry> tree = {
        {C::MenuItemRunCommands, std::nullopt},
        {C::MenuItemService, std::nullopt},
        {C::MenuItem2, C::MenuItemService},
        {C::MenuItem1, C::MenuItemService, true},
        {C::MenuItemViewService, C::MenuItemService, false, false, 'V'},
        {C::MenuItemUninstallService, C::MenuItemService, false, false, 'U'},
        {C::MenuItemPassword, std::nullopt},
        {C::MenuItemChangeAuthAccount, C::MenuItemPassword},
        {C::MenuItemConfirmMysqlPassword, C::MenuItemPassword},
        {C::MenuItemLog, std::nullopt},
        {C::MenuItemProductLog, C::MenuItemLog},
        {C::MenuItemProductProLog, C::MenuItemLog},
        {C::MenuItemApacheLog, C::MenuItemLog},
        {C::MenuItemMysqlLog, C::MenuItemLog},
        {C::MenuItemPhpLog, C::MenuItemLog},
        {C::MenuItemPanelLog, C::MenuItemLog},
        {C::MenuItemTool, std::nullopt},
        {C::MenuItemInitBat, C::MenuItemTool, false, false, 'I'},
        {C::MenuItemDatabase, C::MenuItemTool, false, false, 'D'},
        {C::MenuItemBackup, C::MenuItemTool, false, false, 'B'},
        {C::MenuItemLang, std::nullopt},
        {C::MenuItemZhcn, C::MenuItemLang, false, true, 0, "zh_cn"},
        {C::MenuItemZhtw, C::MenuItemLang, false, true, 0, "zh_tw"},
        {C::MenuItemEn, C::MenuItemLang, false, true, 0, "en"},
        {C::MenuItemHelp, std::nullopt},
        {C::MenuItemOfficialSite, C::MenuItemHelp, false, false, 'O'},
        {C::MenuItemOfficialHelp, C::MenuItemHelp},
        {C::MenuItemXampp, C::MenuItemHelp},
        {C::MenuItem16, C::MenuItemHelp, true},
        {C::MenuItemFlowChart, C::MenuItemHelp},
        {C::MenuItemFaq, C::MenuItemHelp, false, false, 'F'},
        {C::MenuItemForum, C::MenuItemHelp, false, false, 'T'},
        {C::MenuItemDiagnosticReport, C::MenuItemHelp},
        {C::MenuItemExit, std::nullopt},
    };
    return tree;
}

// Yields only Running, PartlyRunning or Stopped. Starting, Stopping and Checking cannot be derived
// from the two flags, so whoever runs a command or the startup has to set them.
StackState StackStateOf(bool apacheRunning, bool mysqlRunning) {
    if (apacheRunning && mysqlRunning) return StackState::Running;
    return apacheRunning || mysqlRunning ? StackState::PartlyRunning : StackState::Stopped;
}

// Starting, Stopping and Checking count as false, even though a server may already or still be up
// at that moment.
bool SomethingRuns(StackState state) { return state == StackState::Running || state == StackState::PartlyRunning; }

// The table has static storage and is built at compile time, so the returned reference stays
// valid. An empty {} for a button means set is false: that state leaves the button alone. A null
// key with set true, as for visit in Running, changes whether the button is enabled but not its
// caption.
const StackLook& LookOf(StackState state) {
    // One row per state, in the order of StackState.
    static constexpr StackLook looks[] = {
        {StackState::Stopped,
         {.set = true, .enabled = true, .key = "UI/startTarvo", .defaultText = "启动", .titleAfter = true},
         {.set = true, .enabled = false},
         {.set = true, .enabled = false, .key = "UI/stopped", .defaultText = "已停止"},
         "UI/startTarvo", "UI/stopped"},
        // Starting and Stopping last as long as their command, which keeps
        // the language menu disabled; they leave the other buttons as they were.
        {StackState::Starting,
         {.set = true, .enabled = false, .key = "UI/starting", .defaultText = "正在启动"},
         {},
         {},
         "UI/starting", "UI/stopped"},
        // The running Start button takes "UI/runing" on a language change.
        {StackState::Running,
         {.set = true, .enabled = false, .key = "UI/running", .defaultText = "正在运行"},
         {.set = true, .enabled = true},
         {.set = true, .enabled = true, .key = "UI/stop", .defaultText = "停止"},
         "UI/runing", "UI/stop"},
        {StackState::Stopping,
         {},
         {},
         {.set = true, .enabled = false, .key = "UI/stopping", .defaultText = "正在停止"},
         "UI/runing", "UI/stopping"},
        // One server runs: Stop stops it; Start, enabled, tries again. The
        // product does not work without both.
        {StackState::PartlyRunning,
         {.set = true, .enabled = true, .key = "UI/restart", .defaultText = "重新启动"},
         {.set = true, .enabled = false},
         {.set = true, .enabled = true, .key = "UI/stop", .defaultText = "停止"},
         "UI/restart", "UI/stop"},
        // Until the startup knows the services' state: neither Start nor
        // Stop, and no claim either way.
        {StackState::Checking,
         {.set = true, .enabled = false, .key = "UI/checking", .defaultText = "正在检查"},
         {.set = true, .enabled = false},
         {.set = true, .enabled = false, .key = "UI/stop", .defaultText = "停止"},
         "UI/checking", "UI/stop"},
    };
    // The expected size comes from Checking as the last enumerator. A state added to StackState
    // has to go before it, or this line has to name the new last one; otherwise the index in the
    // return below could run past the table.
    static_assert(std::size(looks) == static_cast<std::size_t>(StackState::Checking) + 1,
                  "a row for every state");
    // The return below uses the state as an index and does not look at the state field of the row.
    // This check makes a misplaced row a compile error, where it would otherwise give a button the
    // look of another state.
    static_assert(
        [] {
            for (std::size_t i = 0; i < std::size(looks); ++i)
                if (looks[i].state != static_cast<StackState>(i)) return false;
            return true;
        }(),
        "the rows in the order of StackState");
    return looks[static_cast<std::size_t>(state)];
}

const std::vector<CaptionRule>& CaptionRules() {
    using C = Control;
    using N = ProductName;
    // Order does not matter here, as CaptionRuleOf searches by control. ButtonRun, ButtonStop,
    // apacheAuthLabel, MenuItemXampp and the two separators have no row. A text with "%s" needs
    // N::Format beside it, so the two must be changed together.
    static const std::vector<CaptionRule> rules = {
        {C::MenuItemService, "menu/service", "服务"},
        {C::MenuItem2, "menu/configPortItem", "配置端口"},
        {C::MenuItemViewService, "menu/viewService", "查看服务"},
        {C::MenuItemUninstallService, "menu/uninstallService", "卸载服务"},
        {C::MenuItemPassword, "menu/password", "密码"},
        {C::MenuItemTool, "menu/tool", "工具"},
        {C::MenuItemInitBat, "menu/initBat", "生成脚本"},
        {C::MenuItemDatabase, "menu/database", "数 据 库"},
        {C::MenuItemBackup, "menu/backup", "备份", N::After},
        {C::MenuItemLang, "menu/lang", "语言"},
        {C::MenuItemZhcn, "menu/zhcn", "中文简体"},
        {C::MenuItemZhtw, "menu/zhtw", "中文繁体"},
        {C::MenuItemEn, "menu/en", "English"},
        {C::MenuItemHelp, "menu/help", "帮助"},
        {C::MenuItemOfficialSite, "menu/officialSite", "官方网站"},
        {C::MenuItemOfficialHelp, "menu/officialHelp", "帮助文档"},
        {C::MenuItemFlowChart, "menu/flowChart", "流 程 图"},
        {C::MenuItemFaq, "menu/faq", "常见问题"},
        {C::MenuItemForum, "menu/forum", "官方论坛"},
        {C::MenuItemDiagnosticReport, "menu/diagnosticReport", "复制诊断报告"},
        {C::MenuItemExit, "menu/exit", "退出"},
        {C::MenuItemRunCommands, "menu/runCommands", "执行命令"},
        {C::MenuItemConfirmMysqlPassword, "menu/changeMySqlPassword", "数据库密码"},
        {C::MenuItemChangeAuthAccount, "message/changeAuthAccount", "Apache 访问密码"},
        {C::MenuItemProductLog, "menu/productLog", "%s日志", N::Format},
        {C::MenuItemProductProLog, "menu/productProLog", "%s专业版日志", N::Format},
        {C::MenuItemMysqlLog, "menu/mysqlLog", "Mysql 日志"},
        {C::MenuItemPhpLog, "menu/phpLog", "PHP 日志"},
        {C::MenuItemPanelLog, "menu/panelLog", "控制面板日志"},
        {C::MenuItemApacheLog, "menu/apacheLog", "Apache 日志"},
        {C::MenuItemLog, "menu/log", "日志"},
        {C::ButtonVisit, "UI/visitProduct", "访问%s", N::Format},
        {C::ButtonTvOffical, "UI/productOfficial", "%s官网", N::Format},
        {C::apacheAuthToggle, "ui/enableApacheAuth", "启用 Apache 用户访问验证"},
        {C::apacheAuthChangeBtn, "ui/change", "修改"},
        {C::copyAuthPassword, "ui/copyPassword", "复制密码"},
    };
    return rules;
}

// Returns nullptr for a control without a rule, such as ButtonRun, so callers must check. The
// pointer leads into the static table and stays valid.
const CaptionRule* CaptionRuleOf(Control control) {
    for (const CaptionRule& rule : CaptionRules())
        if (rule.control == control) return &rule;
    return nullptr;
}

const std::array<TrayRule, kTrayEntryCount>& TrayRules() {
    // Start and Stop say what the stack buttons say when they are enabled;
    // the entries keep the window's access keys. In the order of TrayCommand.
    static const std::array<TrayRule, kTrayEntryCount> rules = [] {
        // Start's text comes from the Stopped look and Stop's from the Running look, because in
        // those states the button is enabled and its caption names the command. The Stopped look
        // of the Stop button would give "已停止", which names a state. Only key and default text are
        // taken over, not titleAfter.
        const ButtonLook& start = LookOf(StackState::Stopped).run;
        const ButtonLook& stop = LookOf(StackState::Running).stop;
        return std::array<TrayRule, kTrayEntryCount>{{
            {TrayCommand::Show, std::nullopt, "ui/trayShow", "显示窗口", 'S'},
            {TrayCommand::Start, Control::ButtonRun, start.key, start.defaultText, AccessKeyOf(Control::ButtonRun)},
            {TrayCommand::Stop, Control::ButtonStop, stop.key, stop.defaultText, AccessKeyOf(Control::ButtonStop)},
            {TrayCommand::Exit, Control::MenuItemExit, "menu/exit", "退出", AccessKeyOf(Control::MenuItemExit)},
        }};
    }();
    return rules;
}

// A control with key 0, such as apacheAuthLabel, still passes through WithAccessKey, because an
// "&" in its text has to be doubled or a view would take it for a mark.
std::string ShownCaption(const MainWindowState& state, Control control) {
    return WithAccessKey(state[control].caption, AccessKeyOf(control), state.accessKeys);
}

// Stop is tried first, which decides the case where both are enabled: in PartlyRunning the answer
// is Stop, not the restart.
std::optional<Control> UsefulStackCommand(const MainWindowState& state) {
    for (Control control : {Control::ButtonStop, Control::ButtonRun})
        if (state[control].enabled && state[control].visible) return control;
    return std::nullopt;
}

// Start and Stop are treated as a pair because the button just used is normally disabled
// afterwards: the Running look disables Start, so waiting for that same button would give nullopt
// for as long as the stack runs.
std::optional<Control> KeyboardReturn(const MainWindowState& state, Control displaced) {
    if (displaced == Control::ButtonRun || displaced == Control::ButtonStop) return UsefulStackCommand(state);
    if (state[displaced].enabled && state[displaced].visible) return displaced;
    return std::nullopt;
}

MainWindowState DesignState() {
    using C = Control;
    // Starts from the defaults of the structs: each control enabled, visible and unchecked, with
    // the bracket form of access keys, which suits the Chinese captions below.
    MainWindowState s;
    s.caption = "塔沃集成运行环境";
    s.trayHint = "打开塔沃集成运行环境";
    s.logName = "活动日志";
    // apacheAuthLabel and the two separators are not listed and so keep an empty caption.
    const std::pair<C, const char*> captions[] = {
        {C::ButtonRun, "启动"},
        {C::ButtonVisit, "访问"},
        {C::ButtonStop, "已停止"},
        {C::ButtonTvOffical, "官网"},
        {C::apacheAuthToggle, "启用访问验证"},
        {C::apacheAuthChangeBtn, "修改"},
        {C::copyAuthPassword, "复制密码"},
        {C::MenuItemRunCommands, "执行命令"},
        {C::MenuItemService, "服务"},
        {C::MenuItem2, "配置端口"},
        {C::MenuItemViewService, "查看服务"},
        {C::MenuItemUninstallService, "卸载服务"},
        {C::MenuItemPassword, "密码"},
        {C::MenuItemChangeAuthAccount, "Apache 访问密码"},
        {C::MenuItemConfirmMysqlPassword, "数据库密码"},
        {C::MenuItemLog, "日志"},
        {C::MenuItemProductLog, "日志"},
        {C::MenuItemProductProLog, "专业版日志"},
        {C::MenuItemApacheLog, "Apache 日志"},
        {C::MenuItemMysqlLog, "Mysql 日志"},
        {C::MenuItemPhpLog, "PHP 日志"},
        {C::MenuItemPanelLog, "控制面板日志"},
        {C::MenuItemTool, "工具"},
        {C::MenuItemInitBat, "生成脚本"},
        {C::MenuItemDatabase, "数 据 库"},
        {C::MenuItemBackup, "备份"},
        {C::MenuItemLang, "语言"},
        {C::MenuItemZhcn, "中文简体"},
        {C::MenuItemZhtw, "中文繁体"},
        {C::MenuItemEn, "English"},
        {C::MenuItemHelp, "帮助"},
        {C::MenuItemOfficialSite, "官方网站"},
        {C::MenuItemOfficialHelp, "帮助文档"},
        {C::MenuItemXampp, "XAMPP"},
        {C::MenuItemFlowChart, "流 程 图"},
        {C::MenuItemFaq, "常见问题"},
        {C::MenuItemForum, "官方论坛"},
        {C::MenuItemDiagnosticReport, "复制诊断报告"},
        {C::MenuItemExit, "退出"},
    };
    for (const auto& [control, caption] : captions) s[control].caption = caption;
    // The index serves both arrays, so trayMenu gets the display order of TrayRules, which is also
    // the order of TrayCommand.
    for (std::size_t i = 0; i < kTrayEntryCount; ++i) {
        const TrayRule& rule = TrayRules()[i];
        s.trayMenu[i] = {rule.command, rule.defaultText, rule.accessKey, true};
    }
    // Only departures from the defaults are written here. They come after the caption loop, but
    // neither touches what the other sets.
    s[C::ButtonVisit].enabled = false;
    s[C::ButtonStop].enabled = false;
    s[C::apacheAuthToggle].checked = true;
    s[C::MenuItemRunCommands].visible = false;
    return s;
}

namespace {
constexpr const char* kEllipsis = "\u2026";

// In UTF-8 the bytes after the first one of a character have the form 10xxxxxx. "…" is E2 80 A6:
// E2 starts the character, 80 and A6 continue it.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

// Tries longer and longer starts of the head and keeps the last that fits. With one unit per
// character, a caption of 23, keep 12 and width 21, the tail takes 12 and the "…" 1, which leaves
// 8 characters of the head. keep counts bytes and must begin at the start of a character, as the
// tail is cut there without a check.
std::string FitAuthLabel(const std::string& caption, std::size_t keep, int width,
                         const std::function<int(const std::string&)>& measure) {
    if (measure(caption) <= width) return caption;
    // Without this limit a keep larger than the caption would wrap the unsigned subtraction below,
    // and the second substr would throw.
    keep = std::min(keep, caption.size());
    const std::string head = caption.substr(0, caption.size() - keep);
    const std::string tail = caption.substr(caption.size() - keep);
    // The longest start of the head (whole characters) that fits before "…".
    std::size_t best = 0;
    for (std::size_t end = 1; end <= head.size(); ++end) {
        // A cut at end is allowed only where the next byte starts a character; otherwise half a
        // character would be shown and measured.
        if (end < head.size() && IsContinuationByte(head[end])) continue;
        // Stopping at the first start that is too wide relies on the width growing with the text.
        // measure is called about once per character, so it should be cheap.
        if (measure(head.substr(0, end) + kEllipsis + tail) > width) break;
        best = end;
    }
    // When not even one character fits, best is 0 and the result is "…" and the tail, which may be
    // wider than width. AuthLabelMinWidth tells the caller the width that avoids this.
    return head.substr(0, best) + kEllipsis + tail;
}

int AuthLabelMinWidth(const std::string& caption, std::size_t keep,
                      const std::function<int(const std::string&)>& measure) {
    // The same limit and the same cut as in FitAuthLabel, so that this measures exactly the
    // shortest text it can return. The two must change together.
    keep = std::min(keep, caption.size());
    return measure(kEllipsis + caption.substr(caption.size() - keep));
}

}  // namespace tv::model
