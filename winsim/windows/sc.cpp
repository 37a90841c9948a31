// sc.exe for the Wine test prefix: answers query, queryex, qc and delete from
// the real service manager, in the exact texts of English Windows (the texts
// of winsim/sc-texts.txt, which winsim.py prints on Linux). Wine's own sc
// prints nothing for a missing service (no 1060) and has no qc.
#include "common.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "ScTexts.h"

using namespace standin;

namespace {

using Fields = std::map<std::string, std::optional<std::string>>;

// One of sc's texts with its fields filled in; a line with a field that has
// no value is left out.
std::string ScText(std::string_view which, const Fields& fields = {}) {
    // Walks the text table line by line. A line "== name" opens a section, and the lines up to the
    // next such header belong to it; those of the requested section are filled in and collected. A
    // name that has no section gives an empty string.
    std::string out;
    bool inside = false;
    std::string_view texts(kScTexts);
    for (std::size_t start = 0, end; start < texts.size(); start = end + 1) {
        end = texts.find('\n', start);
        // A last line without a line feed ends at the end of the text; start then moves past the
        // size and the loop stops.
        if (end == std::string_view::npos) end = texts.size();
        const std::string_view line = texts.substr(start, end - start);
        if (line.substr(0, 3) == "== ") {
            inside = line.substr(3) == which;
            continue;
        }
        if (!inside) continue;
        std::string filled;
        bool keep = true;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // An opening brace without a closing one in the same line is copied as ordinary text.
            const std::size_t close = line[i] == '{' ? line.find('}', i) : std::string_view::npos;
            if (close == std::string_view::npos) {
                filled += line[i];
                continue;
            }
            // The key is the text between the braces: in "a{name}" i is 1 and close is 6, so 4
            // characters are taken from position 2.
            const auto field = fields.find(std::string(line.substr(i + 1, close - i - 1)));
            // Once false, keep stays false for the rest of the line. A key that isn't in the map
            // drops the line just like a field without a value, and the order of the tests keeps
            // end() from being dereferenced. An empty string is a value, so its line stays.
            keep = keep && field != fields.end() && field->second;
            if (keep) filled += *field->second;
            i = close;
        }
        if (keep) out += filled + "\n";
    }
    return out;
}

// The format has to contain exactly one conversion for an unsigned long, such as %lx. Results
// longer than 127 characters would be cut.
std::string Format(const char* format, unsigned long value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Prints the failure text and hands the Windows error code back as the exit code, so a missing
// service ends the program with 1060. Callers pass GetLastError() at once, before another call can
// change it.
int Failure(const std::string& prefix, DWORD code) {
    Out(ScText("failure", {{"operation", prefix}, {"code", std::to_string(code)}, {"message", SystemMessage(code)}}));
    return static_cast<int>(code);
}

const char* StateName(DWORD state) {
    switch (state) {
        case SERVICE_STOPPED: return "STOPPED";
        case SERVICE_START_PENDING: return "START_PENDING";
        case SERVICE_STOP_PENDING: return "STOP_PENDING";
        case SERVICE_RUNNING: return "RUNNING";
        case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
        case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
        case SERVICE_PAUSED: return "PAUSED";
        default: return "UNKNOWN";
    }
}

// sc shows the type in hexadecimal without a prefix: 10 for an own process.
std::string TypeText(DWORD type) {
    // The types are bit flags, so they are tested by mask: an own process that may also interact
    // with the desktop has type 0x110 and prints as "110  WIN32_OWN_PROCESS".
    if (type & SERVICE_WIN32_OWN_PROCESS) return Format("%lx  WIN32_OWN_PROCESS", type);
    if (type & SERVICE_WIN32_SHARE_PROCESS) return Format("%lx  WIN32_SHARE_PROCESS", type);
    if (type & SERVICE_KERNEL_DRIVER) return Format("%lx  KERNEL_DRIVER", type);
    return Format("%lx", type);
}

std::string HexNumber(unsigned long value) { return Format("0x%lx", value); }

// Fills the "status" section for both query and queryex. What differs is which fields have a
// value, since ScText leaves out the lines of those without one.
std::string StatusBlock(const std::string& name, const SERVICE_STATUS_PROCESS& s, bool extended) {
    std::optional<std::string> controls;
    // A stopped service accepts no controls, so the field stays without a value and its line
    // disappears. For a running service that accepts only stop, the text is "(STOPPABLE,
    // NOT_PAUSABLE, IGNORES_SHUTDOWN)".
    if (s.dwCurrentState != SERVICE_STOPPED) {
        const DWORD c = s.dwControlsAccepted;
        controls = std::string("(") + (c & SERVICE_ACCEPT_STOP ? "STOPPABLE" : "NOT_STOPPABLE") + ", " +
                   (c & SERVICE_ACCEPT_PAUSE_CONTINUE ? "PAUSABLE" : "NOT_PAUSABLE") + ", " +
                   (c & SERVICE_ACCEPT_SHUTDOWN ? "ACCEPTS_SHUTDOWN" : "IGNORES_SHUTDOWN") + ")";
    }
    return ScText("status", {{"name", name},
                             {"type", TypeText(s.dwServiceType)},
                             {"state_code", std::to_string(s.dwCurrentState)},
                             {"state", StateName(s.dwCurrentState)},
                             {"controls", controls},
                             {"exit_code", std::to_string(s.dwWin32ExitCode)},
                             {"exit_code_hex", HexNumber(s.dwWin32ExitCode)},
                             {"service_exit_code", std::to_string(s.dwServiceSpecificExitCode)},
                             {"service_exit_code_hex", HexNumber(s.dwServiceSpecificExitCode)},
                             {"checkpoint", HexNumber(s.dwCheckPoint)},
                             {"wait_hint", HexNumber(s.dwWaitHint)},
                             {"pid", extended ? std::optional<std::string>(std::to_string(s.dwProcessId)) : std::nullopt},
                             {"flags", extended ? std::optional<std::string>("") : std::nullopt}});
}

// Closes whatever was opened on every way out of a function, the service before its manager. The
// destructor runs after the return value is computed, so closing can't disturb the error code that
// Failure reports.
struct Handles {
    SC_HANDLE scm = nullptr, service = nullptr;
    ~Handles() {
        if (service) CloseServiceHandle(service);
        if (scm) CloseServiceHandle(scm);
    }
};

// Opens the manager and the service with query rights only, so that reading a status doesn't need
// an administrator. Each failing step returns its own Windows error code.
int Query(const std::string& name, bool extended) {
    Handles h;
    h.scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    if (!h.scm) return Failure("OpenSCManager", GetLastError());
    h.service = OpenServiceW(h.scm, Wide(name).c_str(), SERVICE_QUERY_STATUS);
    if (!h.service) return Failure("EnumQueryServicesStatus:OpenService", GetLastError());
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(h.service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &needed))
        return Failure("QueryServiceStatusEx", GetLastError());
    Out(StatusBlock(name, status, extended));
    return 0;
}

int QueryConfig(const std::string& name) {
    Handles h;
    h.scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!h.scm) return Failure("OpenSCManager", GetLastError());
    h.service = OpenServiceW(h.scm, Wide(name).c_str(), SERVICE_QUERY_CONFIG);
    if (!h.service) return Failure("OpenService", GetLastError());
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    if (!QueryServiceConfigW(h.service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                             static_cast<DWORD>(buffer.size()), &needed)) {
        // The first call reports the size it needs when the buffer is too small, so a second call
        // with that size can succeed. If it fails as well, its error is the one reported.
        buffer.resize(needed);
        if (!QueryServiceConfigW(h.service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                 static_cast<DWORD>(buffer.size()), &needed))
            return Failure("QueryServiceConfig", GetLastError());
    }
    // The strings in this structure are pointers into buffer, so buffer must stay alive and
    // unchanged until the text is printed.
    const auto* c = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    const char* start = c->dwStartType == SERVICE_BOOT_START     ? "BOOT_START"
                        : c->dwStartType == SERVICE_SYSTEM_START ? "SYSTEM_START"
                        : c->dwStartType == SERVICE_AUTO_START   ? "AUTO_START"
                        : c->dwStartType == SERVICE_DEMAND_START ? "DEMAND_START"
                                                                 : "DISABLED";
    const char* error = c->dwErrorControl == SERVICE_ERROR_IGNORE     ? "IGNORE"
                        : c->dwErrorControl == SERVICE_ERROR_NORMAL   ? "NORMAL"
                        : c->dwErrorControl == SERVICE_ERROR_SEVERE   ? "SEVERE"
                                                                      : "CRITICAL";
    // A null pointer becomes an empty string and not a missing value, so the line is still
    // printed, with nothing after its label.
    auto text = [](const wchar_t* w) { return w ? Utf8(w) : std::string(); };
    std::string dependencies;
    // The dependencies are strings in a row, each ended by a null character, with an empty one
    // closing the list. For "A", "B" the first step moves on by 2 characters to "B". Further names
    // go on lines of their own, with a colon to continue the column.
    for (const wchar_t* d = c->lpDependencies; d && *d; d += wcslen(d) + 1)
        dependencies += (dependencies.empty() ? "" : "\n                           : ") + Utf8(d);
    Out(ScText("config", {{"name", name},
                          {"type", TypeText(c->dwServiceType)},
                          {"start_code", std::to_string(c->dwStartType)},
                          {"start_type", start},
                          {"error_code", std::to_string(c->dwErrorControl)},
                          {"error_control", error},
                          {"binary_path", text(c->lpBinaryPathName)},
                          {"load_order_group", text(c->lpLoadOrderGroup)},
                          {"tag", std::to_string(c->dwTagId)},
                          {"display_name", text(c->lpDisplayName)},
                          {"dependencies", dependencies},
                          {"start_name", text(c->lpServiceStartName)}}));
    return 0;
}

// Asks for the DELETE right only. The service is marked for deletion here, and an entry that is
// still running or held open elsewhere remains until that ends.
int Delete(const std::string& name) {
    Handles h;
    h.scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!h.scm) return Failure("OpenSCManager", GetLastError());
    h.service = OpenServiceW(h.scm, Wide(name).c_str(), DELETE);
    if (!h.service) return Failure("OpenService", GetLastError());
    if (!DeleteService(h.service)) return Failure("DeleteService", GetLastError());
    Out(ScText("deleted"));
    return 0;
}

// Ends both a call with too few arguments and one with an unknown command; both return the same
// exit code.
int Usage() {
    Out(ScText("usage", {{"commands", "query, queryex, qc, delete"}}));
    return 1639;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
    // Has to come before the count is checked: "\\host query MySQL" then has exactly the two
    // arguments it needs, while "\\host query" gets the usage text.
    if (!args.empty() && args[0].rfind("\\\\", 0) == 0) args.erase(args.begin());  // this machine
    if (args.size() < 2) return Usage();
    // Commands match in either case, so "QUERY" works; the message for an unknown one repeats it
    // as typed.
    const std::string verb = Lower(args[0]);
    if (verb == "query") return Query(args[1], false);
    if (verb == "queryex") return Query(args[1], true);
    if (verb == "qc") return QueryConfig(args[1]);
    if (verb == "delete") return Delete(args[1]);
    Out(ScText("unrecognized", {{"command", args[0]}}));
    return Usage();
}
