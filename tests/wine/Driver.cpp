#include "Driver.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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
