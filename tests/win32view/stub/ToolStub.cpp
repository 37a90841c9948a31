// A scripted stand-in for the Windows tools the panel runs (sc, net, httpd,
// mysqld, php, mysql, htpasswd), for the view tests under Wine. The program's
// own file name says which tool it plays. The services' states live as small
// files in the folder named by TV_STUB_STATE, and every run appends its
// command line to calls.log there, so a test can tell what a click caused.
// "net start" runs the service's registered command line as a process of its
// own that listens on the port of the generated configuration (the panel
// waits for that port); "net stop" ends it.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string StateDir() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"TV_STUB_STATE", buffer, MAX_PATH);
    std::string dir = n ? Narrow(buffer) : std::string("C:\\tvstub");
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir + "\\";
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void Out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void Err(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

std::string ScQuery(const std::string& name, const std::string& state) {
    const std::string code = state == "RUNNING" ? "4  RUNNING" : "1  STOPPED";
    return "\r\nSERVICE_NAME: " + name + " \r\n        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
           "        STATE              : " + code + " \r\n"
           "        WIN32_EXIT_CODE    : 0  (0x0)\r\n        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
           "        CHECKPOINT         : 0x0\r\n        WAIT_HINT          : 0x0\r\n";
}

// The first "NAME VALUE" or "NAME=VALUE" line of a configuration file, as a number.
int PortIn(const std::string& file, const std::string& name) {
    std::istringstream lines(Read(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t at = Lower(line).find(Lower(name));
        if (at != 0) continue;
        std::string rest = line.substr(name.size());
        std::size_t digit = rest.find_first_of("0123456789");
        if (digit != std::string::npos && rest.find_first_not_of(" \t=") == digit) return std::atoi(rest.c_str() + digit);
    }
    return 0;
}

// The server a service runs: accepts on 127.0.0.1 and closes each
// connection, until the process is ended.
int Serve(int port) {
    WSADATA data;
    if (port <= 0 || WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(s, 16) != 0)
        return 1;
    for (;;) {
        SOCKET client = accept(s, nullptr, nullptr);
        if (client != INVALID_SOCKET) closesocket(client);
    }
}

// Runs the service's command line as a detached process; its id, or 0.
DWORD StartServiceProcess(const std::string& commandLine) {
    std::wstring line(commandLine.begin(), commandLine.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &process))
        return 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

void EndServiceProcess(const std::string& pidFile) {
    const DWORD pid = static_cast<DWORD>(std::strtoul(Read(pidFile).c_str(), nullptr, 10));
    DeleteFileA(pidFile.c_str());
    HANDLE process = pid ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid) : nullptr;
    if (!process) return;
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
}

}  // namespace

int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(Narrow(wargv[i]));
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };

    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string exe = Narrow(self);
    std::string tool = Lower(exe.substr(exe.find_last_of("\\/") + 1));
    if (tool.size() > 4 && tool.ends_with(".exe")) tool.resize(tool.size() - 4);

    const std::string state = StateDir();
    {
        // Passwords stay out of the record: htpasswd's last argument, the
        // MySQL client's --password.
        std::string line = tool;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (tool == "htpasswd" && i == 4) line += " ***";
            else if (tool == "mysql" && args[i].rfind("--password=", 0) == 0) line += " --password=***";
            else line += " " + args[i];
        }
        std::ofstream(state + "calls.log", std::ios::app | std::ios::binary) << line << "\n";
    }
    const std::string service = state + "service-";

    if (tool == "sc" && arg(1) == "query") {
        if (!Exists(service + arg(2))) {
            Out("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                "The specified service does not exist as an installed service.\r\n\r\n");
            return 1060;
        }
        Out(ScQuery(arg(2), Read(service + arg(2))));
    } else if (tool == "sc" && arg(1) == "qc") {
        if (!Exists(service + arg(2))) {
            Out("[SC] OpenService FAILED 1060:\r\n\r\nThe specified service does not exist as an installed service.\r\n\r\n");
            return 1060;
        }
        Out("[SC] QueryServiceConfig SUCCESS\r\n\r\nSERVICE_NAME: " + arg(2) +
            "\r\n        BINARY_PATH_NAME   : " + Read(service + arg(2) + ".path") + "\r\n");
    } else if (tool == "sc" && arg(1) == "delete") {
        DeleteFileA((service + arg(2)).c_str());
        DeleteFileA((service + arg(2) + ".path").c_str());
        Out("[SC] DeleteService SUCCESS\r\n");
    } else if (tool == "net" && (arg(1) == "start" || arg(1) == "stop")) {
        if (!Exists(service + arg(2))) {
            Out("The service name is invalid.\r\n\r\nMore help is available by typing NET HELPMSG 2185.\r\n\r\n");
            return 2;
        }
        const bool start = arg(1) == "start";
        EndServiceProcess(service + arg(2) + ".pid");
        if (start) Write(service + arg(2) + ".pid", std::to_string(StartServiceProcess(Read(service + arg(2) + ".path"))));
        Write(service + arg(2), start ? "RUNNING" : "STOPPED");
        Out("The " + arg(2) + " service " + (start ? "was started" : "was stopped") + " successfully.\r\n\r\n");
    } else if (tool == "httpd" && arg(1) == "-k" && arg(2) == "install") {
        Write(service + arg(4), "STOPPED");
        Write(service + arg(4) + ".path", "\"" + exe + "\" -k runservice");
        Err("Installing the '" + arg(4) + "' service\r\nThe '" + arg(4) + "' service is successfully installed.\r\n");
    } else if (tool == "httpd" && arg(1) == "-t") {
        Err("Syntax OK\r\n");
    } else if (tool == "httpd" && arg(1) == "-k" && arg(2) == "runservice") {
        return Serve(PortIn(exe.substr(0, exe.find_last_of('\\')) + "\\..\\conf\\httpd.conf", "Listen"));
    } else if (tool == "httpd") {
        Out("Server version: Apache/2.4.58 (Win64)\r\nServer built:   Oct 16 2023 12:12:12\r\n");
    } else if (tool == "mysqld" && arg(1) == "--install") {
        Write(service + arg(2), "STOPPED");
        Write(service + arg(2) + ".path", "\"" + exe + "\" " + arg(3) + " " + arg(2));
        Out("Service successfully installed.\r\n");
    } else if (tool == "mysqld" && arg(1).rfind("--defaults-file=", 0) == 0) {
        return Serve(PortIn(arg(1).substr(std::string("--defaults-file=").size()), "port"));
    } else if (tool == "mysqld") {
        Out(exe + "  Ver 5.7.44 for Win64 on x86_64 (MySQL Community Server (GPL))\r\n");
    } else if (tool == "php") {
        Out("PHP 7.4.33 (cli) (built: Nov  2 2022 16:00:55) ( ZTS Visual C++ 2017 x64 )\r\n");
    } else if (tool == "htpasswd") {
        // -b file account password: the account with a hash, in the file.
        Write(arg(2), arg(3) + ":$apr1$stub$0000000000000000000000\n");
        Out("Adding password for user " + arg(3) + "\r\n");
    } else if (tool == "mysql") {
        Out("mysql: [Warning] Using a password on the command line interface can be insecure.\r\n");
    } else {
        Err("tool stand-in: nothing scripted for " + tool + "\r\n");
        return 1;
    }
    return 0;
}
