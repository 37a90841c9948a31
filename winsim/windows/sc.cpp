// sc.exe for the Wine test prefix: answers query, queryex, qc and delete from
// the real service manager, in the exact texts of English Windows. Wine's own
// sc prints nothing for a missing service (no 1060) and has no qc.
#include "common.h"

#include <cstdio>

using namespace standin;

namespace {

std::string Format(const char* format, unsigned long a, unsigned long b = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

int Failure(const std::string& prefix, DWORD code) {
    Out("[SC] " + prefix + " FAILED " + std::to_string(code) + ":\n\n" + SystemMessage(code) + "\n\n");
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
    if (type & SERVICE_WIN32_OWN_PROCESS) return Format("%lx  WIN32_OWN_PROCESS", type);
    if (type & SERVICE_WIN32_SHARE_PROCESS) return Format("%lx  WIN32_SHARE_PROCESS", type);
    if (type & SERVICE_KERNEL_DRIVER) return Format("%lx  KERNEL_DRIVER", type);
    return Format("%lx", type);
}

std::string StatusBlock(const std::string& name, const SERVICE_STATUS_PROCESS& s, bool extended) {
    std::string text = "\nSERVICE_NAME: " + name + " \n";
    text += "        TYPE               : " + TypeText(s.dwServiceType) + "  \n";
    text += "        STATE              : " + std::to_string(s.dwCurrentState) + "  " + StateName(s.dwCurrentState) + " \n";
    if (s.dwCurrentState != SERVICE_STOPPED) {
        const DWORD c = s.dwControlsAccepted;
        text += std::string("                                (") + (c & SERVICE_ACCEPT_STOP ? "STOPPABLE" : "NOT_STOPPABLE") +
                ", " + (c & SERVICE_ACCEPT_PAUSE_CONTINUE ? "PAUSABLE" : "NOT_PAUSABLE") + ", " +
                (c & SERVICE_ACCEPT_SHUTDOWN ? "ACCEPTS_SHUTDOWN" : "IGNORES_SHUTDOWN") + ")\n";
    }
    text += Format("        WIN32_EXIT_CODE    : %lu  (0x%lx)\n", s.dwWin32ExitCode, s.dwWin32ExitCode);
    text += Format("        SERVICE_EXIT_CODE  : %lu  (0x%lx)\n", s.dwServiceSpecificExitCode, s.dwServiceSpecificExitCode);
    text += Format("        CHECKPOINT         : 0x%lx\n", s.dwCheckPoint);
    text += Format("        WAIT_HINT          : 0x%lx\n", s.dwWaitHint);
    if (extended) {
        text += Format("        PID                : %lu\n", s.dwProcessId);
        text += "        FLAGS              : \n";
    }
    return text;
}

struct Handles {
    SC_HANDLE scm = nullptr, service = nullptr;
    ~Handles() {
        if (service) CloseServiceHandle(service);
        if (scm) CloseServiceHandle(scm);
    }
};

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
        buffer.resize(needed);
        if (!QueryServiceConfigW(h.service, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                 static_cast<DWORD>(buffer.size()), &needed))
            return Failure("QueryServiceConfig", GetLastError());
    }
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
    auto text = [](const wchar_t* w) { return w ? Utf8(w) : std::string(); };
    std::string out = "[SC] QueryServiceConfig SUCCESS\n\nSERVICE_NAME: " + name + "\n";
    out += "        TYPE               : " + TypeText(c->dwServiceType) + " \n";
    out += "        START_TYPE         : " + std::to_string(c->dwStartType) + "   " + start + "\n";
    out += "        ERROR_CONTROL      : " + std::to_string(c->dwErrorControl) + "   " + error + "\n";
    out += "        BINARY_PATH_NAME   : " + text(c->lpBinaryPathName) + "\n";
    out += "        LOAD_ORDER_GROUP   : " + text(c->lpLoadOrderGroup) + "\n";
    out += "        TAG                : " + std::to_string(c->dwTagId) + "\n";
    out += "        DISPLAY_NAME       : " + text(c->lpDisplayName) + "\n";
    std::string dependencies = "        DEPENDENCIES       : ";
    bool first = true;
    for (const wchar_t* d = c->lpDependencies; d && *d; d += wcslen(d) + 1) {
        out += (first ? dependencies : std::string("                           : ")) + Utf8(d) + "\n";
        first = false;
    }
    if (first) out += dependencies + "\n";
    out += "        SERVICE_START_NAME : " + text(c->lpServiceStartName) + "\n";
    Out(out);
    return 0;
}

int Delete(const std::string& name) {
    Handles h;
    h.scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!h.scm) return Failure("OpenSCManager", GetLastError());
    h.service = OpenServiceW(h.scm, Wide(name).c_str(), DELETE);
    if (!h.service) return Failure("OpenService", GetLastError());
    if (!DeleteService(h.service)) return Failure("DeleteService", GetLastError());
    Out("[SC] DeleteService SUCCESS\n");
    return 0;
}

int Usage() {
    Out("DESCRIPTION:\n        SC is a command line program used for communicating with the\n"
        "        Service Control Manager and services.\n"
        "USAGE:\n        sc <server> [command] [service name] <option1> <option2>...\n\n"
        "        Commands understood here: query, queryex, qc, delete.\n");
    return 1639;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
    if (!args.empty() && args[0].rfind("\\\\", 0) == 0) args.erase(args.begin());  // this machine
    if (args.size() < 2) return Usage();
    const std::string verb = Lower(args[0]);
    if (verb == "query") return Query(args[1], false);
    if (verb == "queryex") return Query(args[1], true);
    if (verb == "qc") return QueryConfig(args[1]);
    if (verb == "delete") return Delete(args[1]);
    Out("[SC] Unrecognized command: " + args[0] + "\n");
    return Usage();
}
