#include "Driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <commctrl.h>
#include <oleacc.h>

#include "ui/win32/Win.h"

namespace tv::test {
namespace {

using Args = std::vector<std::string>;
using Values = std::vector<std::string>;

// A request the driver cannot answer; its text goes back as the error.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

long long Number(const std::string& text) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end) throw Refused("not a number: " + text);
    return value;
}

std::string HandleText(HWND hwnd) { return std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)); }

HWND Window(const std::string& text) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(Number(text)));
    if (!IsWindow(hwnd)) throw Refused("no window " + text);
    return hwnd;
}

// The window of args[0], or its child with the control id of args[1].
HWND Target(const Args& args, std::size_t minimum = 1) {
    if (args.size() < minimum) throw Refused("missing arguments");
    HWND hwnd = Window(args.at(0));
    if (args.size() < 2 || args[1].empty()) return hwnd;
    HWND child = GetDlgItem(hwnd, static_cast<int>(Number(args[1])));
    if (!child) throw Refused("window " + args[0] + " has no control " + args[1]);
    return child;
}

// A window's text; its thread may be busy in a flow, so a send that gets no
// answer within the time-out is refused instead of hanging the driver.
std::string TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    constexpr UINT kFlags = SMTO_NORMAL | SMTO_ABORTIFHUNG;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, kFlags, 5000, &length))
        throw Refused("the window does not answer");
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), kFlags, 5000, &got))
        throw Refused("the window does not answer");
    buffer.resize(got);
    return tv::win::Narrow(buffer);
}

std::string Flag(bool on) { return on ? "1" : "0"; }

struct Search {
    std::wstring className;
    DWORD process;
    Values found;
};

BOOL CALLBACK Collect(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (IsWindowVisible(hwnd) && search->className == name && (search->process == 0 || search->process == process))
        search->found.push_back(HandleText(hwnd));
    return TRUE;
}

HMENU MenuOf(HWND hwnd) {
    HMENU menu = GetMenu(hwnd);
    // Wine keeps a menu inside the process that made it.
    if (!menu || GetMenuItemCount(menu) < 0) throw Refused("the menu can be read only from inside the panel's process");
    return menu;
}

std::string MenuString(HMENU menu, UINT item, UINT flags) {
    wchar_t buffer[256] = {};
    GetMenuStringW(menu, item, buffer, 256, flags);
    return tv::win::Narrow(buffer);
}

int WindowDpi(HWND hwnd) { return tv::win::DpiOf(hwnd); }

// A system metric at a window's DPI, as the window system draws it.
int MetricAt(int index, int dpi) {
    using ForDpi = int(WINAPI*)(int, UINT);
    static const auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    return forDpi ? forDpi(index, static_cast<UINT>(dpi)) : GetSystemMetrics(index);
}

// A text's width and height in a font, as a control draws it on one line.
SIZE Extent(HWND hwnd, HFONT font, const std::wstring& text, bool accessKeys) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    RECT r{0, 0, 0, 0};
    if (text.empty()) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        r.bottom = metrics.tmHeight;
    } else {
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_CALCRECT | DT_SINGLELINE | (accessKeys ? 0 : DT_NOPREFIX));
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

// What the layout checks need of one control: "id,class,style,client width,
// client height,text width,text height".
std::string ControlLayout(HWND control) {
    const std::wstring className = ClassOf(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    DWORD_PTR font = 0;
    SendMessageTimeoutW(control, WM_GETFONT, 0, 0, SMTO_NORMAL, 5000, &font);
    const bool isStatic = lstrcmpiW(className.c_str(), L"Static") == 0;
    const bool isButton = lstrcmpiW(className.c_str(), L"Button") == 0;
    // Statics and buttons take "&" as an access key's mark (unless told not to).
    const bool accessKeys = (isStatic && !(style & SS_NOPREFIX)) || isButton;
    std::wstring text = tv::win::Wide(TextOf(control));
    // An edit's text is measured by its line height: what must fit is one line.
    if (lstrcmpiW(className.c_str(), L"Edit") == 0 && text.empty()) text = L"0";
    const SIZE extent = Extent(control, reinterpret_cast<HFONT>(font), text, accessKeys);
    RECT client{};
    GetClientRect(control, &client);
    return std::to_string(GetDlgCtrlID(control)) + "," + tv::win::Narrow(className) + "," +
           std::to_string(static_cast<unsigned long>(style)) + "," + std::to_string(client.right) + "," +
           std::to_string(client.bottom) + "," + std::to_string(extent.cx) + "," + std::to_string(extent.cy);
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM data) {
    auto* found = reinterpret_cast<std::vector<HWND>*>(data);
    if (IsWindowVisible(hwnd)) found->push_back(hwnd);
    return TRUE;
}

// A window's title against its title bar: "title width,room,title height,bar height".
std::string TitleLayout(HWND hwnd) {
    const int dpi = WindowDpi(hwnd);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
    const bool tool = exStyle & WS_EX_TOOLWINDOW;
    using SpiForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto spiForDpi = reinterpret_cast<SpiForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!spiForDpi || !spiForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi)))
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    HFONT font = CreateFontIndirectW(tool ? &metrics.lfSmCaptionFont : &metrics.lfCaptionFont);
    const SIZE extent = Extent(hwnd, font, tv::win::Wide(TextOf(hwnd)), false);
    DeleteObject(font);
    RECT window{};
    GetWindowRect(hwnd, &window);
    // The caption's buttons (close; minimise and maximise when there), the
    // icon of a window with a system menu, the frame.
    const int buttons = (style & WS_SYSMENU) ? 1 + ((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) ? 2 : 0) : 0;
    const int buttonWidth = MetricAt(tool ? SM_CXSMSIZE : SM_CXSIZE, dpi);
    const bool icon = (style & WS_SYSMENU) && !tool && !(exStyle & WS_EX_DLGMODALFRAME);
    const int frame = MetricAt((style & WS_THICKFRAME) ? SM_CXSIZEFRAME : SM_CXFIXEDFRAME, dpi);
    const int room = (window.right - window.left) - 2 * frame - buttons * buttonWidth -
                     (icon ? MetricAt(SM_CXSMICON, dpi) : 0) - MulDiv(8, dpi, 96);
    const int bar = MetricAt(tool ? SM_CYSMCAPTION : SM_CYCAPTION, dpi);
    return std::to_string(extent.cx) + "," + std::to_string(room) + "," + std::to_string(extent.cy) + "," +
           std::to_string(bar);
}

// The tooltip window owned by owner, among its thread's windows.
struct TooltipSearch {
    HWND owner;
    HWND found;
};
BOOL CALLBACK FindTooltip(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<TooltipSearch*>(data);
    if (lstrcmpiW(ClassOf(hwnd).c_str(), TOOLTIPS_CLASSW) == 0 && GetWindow(hwnd, GW_OWNER) == search->owner)
        search->found = hwnd;
    return search->found ? FALSE : TRUE;
}

// IAccessible's IID (oleacc.h declares it; the library that defines it is
// not one we link).
const GUID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// A window's name and role as a screen reader gets them (oleacc's
// AccessibleObjectFromWindow, loaded from the system folder).
Values Accessible(HWND hwnd) {
    static const HMODULE oleacc = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    const auto fromWindow = oleacc ? reinterpret_cast<FromWindow>(reinterpret_cast<void*>(
                                         GetProcAddress(oleacc, "AccessibleObjectFromWindow")))
                                   : nullptr;
    if (!fromWindow) throw Refused("oleacc.dll has no AccessibleObjectFromWindow here");
    static const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (void)com;
    IAccessible* object = nullptr;
    const HRESULT made = fromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), kIidAccessible, reinterpret_cast<void**>(&object));
    if (FAILED(made) || !object) throw Refused("AccessibleObjectFromWindow failed: " + std::to_string(made));
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::string nameText;
    if (object->get_accName(self, &name) == S_OK && name) nameText = tv::win::Narrow(name);
    if (name) SysFreeString(name);
    VARIANT role{};
    std::string roleText;
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) roleText = std::to_string(role.lVal);
    VariantClear(&role);
    object->Release();
    return Values{nameText, roleText};
}

using Command = std::function<Values(const Args&)>;

const std::map<std::string, Command>& Commands() {
    static const std::map<std::string, Command> commands = {
        // find CLASS [PID]: the visible top-level windows of that class (of one process).
        {"find",
         [](const Args& a) {
             if (a.empty()) throw Refused("missing arguments");
             Search search{tv::win::Wide(a[0]), a.size() > 1 ? static_cast<DWORD>(Number(a[1])) : 0, {}};
             EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
             return search.found;
         }},
        {"exists",
         [](const Args& a) {
             if (a.empty()) throw Refused("missing arguments");
             return Values{Flag(IsWindow(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(Number(a[0])))))};
         }},
        {"pid",
         [](const Args& a) {
             DWORD process = 0;
             GetWindowThreadProcessId(Target(a), &process);
             return Values{std::to_string(process)};
         }},
        {"class",
         [](const Args& a) {
             wchar_t name[256] = {};
             GetClassNameW(Target(a), name, 256);
             return Values{tv::win::Narrow(name)};
         }},
        {"text", [](const Args& a) { return Values{TextOf(Target(a))}; }},
        // settext HWND ID TEXT: as typing it would leave the field.
        {"settext",
         [](const Args& a) {
             if (a.size() != 3) throw Refused("settext HWND ID TEXT");
             const std::wstring text = tv::win::Wide(a[2]);
             DWORD_PTR result = 0;
             if (!SendMessageTimeoutW(Target(a), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 5000,
                                      &result))
                 throw Refused("the window does not answer");
             return Values{};
         }},
        {"enabled", [](const Args& a) { return Values{Flag(IsWindowEnabled(Target(a)))}; }},
        // A window that is gone is not visible: a closing box may go between two questions.
        {"visible",
         [](const Args& a) {
             if (a.empty()) throw Refused("missing arguments");
             const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(Number(a[0])));
             return Values{Flag(IsWindow(hwnd) && IsWindowVisible(Target(a)))};
         }},
        {"iconic", [](const Args& a) { return Values{Flag(IsIconic(Target(a)))}; }},
        {"checked",
         [](const Args& a) {
             DWORD_PTR state = 0;
             if (!SendMessageTimeoutW(Target(a), BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &state))
                 throw Refused("the window does not answer");
             return Values{Flag(state == BST_CHECKED)};
         }},
        {"style", [](const Args& a) { return Values{std::to_string(static_cast<unsigned long>(GetWindowLongW(Target(a), GWL_STYLE)))}; }},
        // rect HWND [ID]: left, top, right, bottom on the screen.
        {"rect",
         [](const Args& a) {
             RECT r{};
             GetWindowRect(Target(a), &r);
             return Values{std::to_string(r.left), std::to_string(r.top), std::to_string(r.right), std::to_string(r.bottom)};
         }},
        // post HWND ID MSG WPARAM LPARAM (ID empty: the window itself).
        {"post",
         [](const Args& a) {
             if (a.size() != 5) throw Refused("post HWND ID MSG WPARAM LPARAM");
             if (!PostMessageW(Target(a), static_cast<UINT>(Number(a[2])), static_cast<WPARAM>(Number(a[3])),
                               static_cast<LPARAM>(Number(a[4]))))
                 throw Refused("PostMessage failed: error " + std::to_string(GetLastError()));
             return Values{};
         }},
        {"foreground", [](const Args&) { return Values{HandleText(GetForegroundWindow())}; }},
        // answers HWND MS: whether the window's thread takes a message within
        // MS milliseconds (a thread that waits on something does not), and
        // how long it took.
        {"answers",
         [](const Args& a) {
             if (a.size() != 3) throw Refused("answers HWND '' MS");
             const HWND hwnd = Target(a);
             const ULONGLONG start = GetTickCount64();
             DWORD_PTR result = 0;
             const bool answered =
                 SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(Number(a[2])), &result) != 0;
             return Values{Flag(answered), std::to_string(GetTickCount64() - start)};
         }},
        // focus HWND: the window with the keyboard focus in HWND's thread and its control id.
        {"focus",
         [](const Args& a) {
             GUITHREADINFO info{};
             info.cbSize = sizeof info;
             if (!GetGUIThreadInfo(GetWindowThreadProcessId(Target(a), nullptr), &info))
                 throw Refused("GetGUIThreadInfo failed: error " + std::to_string(GetLastError()));
             return Values{HandleText(info.hwndFocus), std::to_string(info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : 0)};
         }},
        // menu HWND ID: the caption, ticked and greyed of the menu entry of command ID.
        {"menu",
         [](const Args& a) {
             if (a.size() != 2) throw Refused("menu HWND ID");
             HMENU menu = MenuOf(Window(a[0]));
             const UINT id = static_cast<UINT>(Number(a[1]));
             const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
             if (state == static_cast<UINT>(-1)) throw Refused("no menu entry " + a[1]);
             return Values{MenuString(menu, id, MF_BYCOMMAND), Flag(state & MF_CHECKED), Flag(state & MF_GRAYED)};
         }},
        // layout HWND: the window's title against its title bar, then each
        // visible child (ControlLayout), for the checks that no text is cut.
        {"layout",
         [](const Args& a) {
             HWND hwnd = Target(a);
             std::vector<HWND> children;
             EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&children));
             const int dpi = WindowDpi(hwnd);
             Values values{TitleLayout(hwnd), std::to_string(dpi),
                           std::to_string(MulDiv(GetSystemMetrics(SM_CXMENUCHECK), dpi, std::max(1, WindowDpi(nullptr))))};
             for (HWND child : children)
                 if (GetParent(child) == hwnd) values.push_back(ControlLayout(child));
             return values;
         }},
        // menurows HWND: how many rows the menu bar takes.
        {"menurows",
         [](const Args& a) {
             HWND hwnd = Target(a);
             HMENU menu = MenuOf(hwnd);
             std::vector<LONG> tops;
             for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                 RECT r{};
                 if (GetMenuItemRect(hwnd, menu, static_cast<UINT>(i), &r) &&
                     std::find(tops.begin(), tops.end(), r.top) == tops.end())
                     tops.push_back(r.top);
             }
             return Values{std::to_string(tops.size())};
         }},
        // accessible HWND [ID]: the name and role a screen reader gets.
        {"accessible", [](const Args& a) { return Accessible(Target(a)); }},
        // tooltip HWND ID: the text of the tooltip that HWND's tooltip window
        // shows for its control ID (only from inside the panel's process).
        {"tooltip",
         [](const Args& a) {
             if (a.size() != 2) throw Refused("tooltip HWND ID");
             HWND owner = Window(a[0]);
             HWND control = Target(a);
             TooltipSearch find{owner, nullptr};
             EnumThreadWindows(GetWindowThreadProcessId(owner, nullptr), FindTooltip, reinterpret_cast<LPARAM>(&find));
             if (!find.found) throw Refused("no tooltip window");
             wchar_t text[1024] = {};
             TOOLINFOW tool{};
             tool.cbSize = sizeof(tool);
             tool.hwnd = owner;
             tool.uId = reinterpret_cast<UINT_PTR>(control);
             tool.lpszText = text;
             SendMessageW(find.found, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
             return Values{tv::win::Narrow(text)};
         }},
        // popup PID: the entries of the open pop-up menu of process PID, as
        // caption and greyed in turn (only from inside the panel's process).
        {"popup",
         [](const Args& a) {
             if (a.empty()) throw Refused("popup PID");
             Search search{L"#32768", static_cast<DWORD>(Number(a[0])), {}};
             EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
             if (search.found.empty()) throw Refused("no open pop-up menu");
             constexpr UINT kGetMenu = 0x01E1;  // MN_GETHMENU
             DWORD_PTR handle = 0;
             SendMessageTimeoutW(Window(search.found.front()), kGetMenu, 0, 0, SMTO_NORMAL, 5000, &handle);
             HMENU menu = reinterpret_cast<HMENU>(handle);
             if (!menu || GetMenuItemCount(menu) < 0) throw Refused("the pop-up menu can be read only from inside its process");
             Values values;
             for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                 values.push_back(MenuString(menu, static_cast<UINT>(i), MF_BYPOSITION));
                 values.push_back(Flag(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED));
             }
             return values;
         }},
        // menuhandle HWND: the window's menu bar (the same one while it is changed in place).
        {"menuhandle", [](const Args& a) { return Values{HandleText(reinterpret_cast<HWND>(MenuOf(Target(a))))}; }},
        // menubar HWND POSITION: the caption of a menu-bar entry.
        {"menubar",
         [](const Args& a) {
             if (a.size() != 2) throw Refused("menubar HWND POSITION");
             HMENU menu = MenuOf(Window(a[0]));
             const long long position = Number(a[1]);
             if (position < 0 || position >= GetMenuItemCount(menu)) throw Refused("no menu-bar entry " + a[1]);
             return Values{MenuString(menu, static_cast<UINT>(position), MF_BYPOSITION)};
         }},
    };
    return commands;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(Unescape(line.substr(start, tab - start)));
    fields.push_back(Unescape(line.substr(start)));
    return fields;
}

std::string Answer(const std::string& line) {
    Args args = Split(line);
    const std::string verb = args.front();
    args.erase(args.begin());
    const auto command = Commands().find(verb);
    std::string answer;
    try {
        if (command == Commands().end()) throw Refused("unknown command " + verb);
        answer = "@@ok";
        for (const std::string& value : command->second(args)) answer += "\t" + Escape(value);
    } catch (const std::exception& e) {
        answer = "@@error\t" + Escape(e.what());
    }
    return answer + "\n";
}

bool WriteAll(HANDLE out, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        if (!WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr)) return false;
        done += wrote;
    }
    return true;
}

}  // namespace

void ServeDriver(HANDLE in, HANDLE out) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && !WriteAll(out, Answer(line))) return;
        }
    }
}

}  // namespace tv::test
