// httpd.exe of the Windows test bundle: the command line of the Windows
// Apache server and its service installer, with a small web server behind it.
//   -v | -V                 the version lines
//   -t                      check the configuration ("Syntax OK")
//   -k install [-n NAME]    register the service NAME (default Apache2.4) with
//                           the service manager, as "<this exe>" -k runservice
//   -k uninstall [-n NAME]  remove it
//   -k runservice           run as the service (started by the service manager)
//   (nothing)               run the server in the console until Ctrl+C
// The server reads conf\httpd.conf beside bin\ (or -f FILE): Listen,
// DocumentRoot, Alias, AccessFileName. It serves files, refuses the access and
// password files, and honours "Require valid-user" in a folder's access file
// against its AuthUserFile ($apr1$ entries, as htpasswd writes them).
#include "common.h"

#include <map>

using namespace standin;

namespace {

// Runs a small web server from an Apache-style configuration file, and can also register or remove
// itself as a Windows service. The command line picks one action; for serving, a Server object is
// handed to the service shell or the console runner, which both drive it through the same start
// and run callbacks. Start loads the configuration and opens the listener, and Run needs both.
// Each accepted connection gives one request head, which is mapped to a file, checked against the
// access rules of the folders above it, and answered with one response before the connection ends.
const char* kVersion = "Apache/2.4.63 (Win64)";

// Settings gathered in one pass over the configuration file. A listenPort of 0 means that no
// Listen line was seen, which LoadConfig accepts and Server::Start turns into a failure.
struct Config {
    std::string file;
    std::string serverRoot;
    std::string listenAddress;
    int listenPort = 0;
    std::string documentRoot;
    std::string accessFileName = ".htaccess";
    std::string errorLog;
    std::vector<std::pair<std::string, std::string>> aliases;  // URL prefix, folder
};

// Splits a directive line into its words, keeping quoted words whole.
std::vector<std::string> Words(const std::string& line) {
    // A quote counts just at the start of a word, and an unclosed one runs to the end of the line.
    // For example, Alias /a "C:\my dir" gives three words, the last being C:\my dir without its
    // quotes. Answer uses the same splitting for the HTTP request line.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) end = line.size();
            word = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// The directives and sections this stand-in takes (all else is refused as
// Apache refuses a directive that no loaded module defines); names compare
// without regard to case.
const char* const kDirectives[] = {
    "AcceptFilter", "AccessFileName", "AddDefaultCharset", "AddHandler", "AddType", "Alias", "Allow",
    "AllowOverride", "AuthName", "AuthType", "AuthUserFile", "CustomLog", "Define", "Deny", "DirectoryIndex",
    "DocumentRoot", "EnableMMAP", "EnableSendfile", "ErrorDocument", "ErrorLog", "Group", "Header",
    "HostnameLookups", "Include", "IncludeOptional", "KeepAlive", "KeepAliveTimeout", "Listen", "LoadModule",
    "LogFormat", "LogLevel", "MaxConnectionsPerChild", "MaxKeepAliveRequests", "Mutex", "Options", "Order",
    "PHPIniDir", "PidFile", "Redirect", "Require", "RewriteCond", "RewriteEngine", "RewriteRule", "Satisfy",
    "ScriptAlias", "ServerAdmin", "ServerName", "ServerRoot", "ServerSignature", "ServerTokens", "SetHandler",
    "ThreadsPerChild", "Timeout", "TypesConfig", "UseCanonicalName", "User", "php_admin_flag", "php_admin_value",
    "php_flag", "php_value"};
const char* const kSections[] = {"Directory", "DirectoryMatch", "Else",     "ElseIf",      "Files",      "FilesMatch",
                                 "If",        "IfDefine",       "IfModule", "IfVersion",   "Limit",      "LimitExcept",
                                 "Location",  "LocationMatch",  "RequireAll", "RequireAny", "RequireNone",
                                 "VirtualHost"};

// Taking the array by reference lets the compiler deduce N, so a name can be added to either table
// without keeping a count in step.
template <size_t N>
bool Known(const char* const (&names)[N], const std::string& name) {
    for (const char* known : names)
        if (Lower(known) == Lower(name)) return true;
    return false;
}

// Why Apache would refuse the directive (empty: it takes it).
std::string DirectiveError(const std::vector<std::string>& words) {
    // The caller must pass at least one word. A section's opening word may come without its
    // closing bracket: <IfModule mod_x.c> arrives as "<IfModule", while </IfModule> arrives whole
    // and loses "</" and ">" here. Both end up as "IfModule" for the lookup.
    std::string name = words[0];
    if (name[0] == '<') {
        std::string section = name.substr(name[1] == '/' ? 2 : 1);
        if (!section.empty() && section.back() == '>') section.pop_back();
        if (Known(kSections, section)) return "";
    } else if (Known(kDirectives, name)) {
        return "";
    }
    // The message keeps the leading bracket but not the closing one, so an unknown <Foo> is
    // reported as '<Foo'.
    if (!name.empty() && name.back() == '>') name.pop_back();
    return "Invalid command '" + name +
           "', perhaps misspelled or defined by a module not included in the server configuration";
}

// Apache names a file in its messages with forward slashes.
std::string ApachePath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Reads the configuration; an empty result with `error` set (Apache's words,
// for standard error or the error log) when Apache would refuse it.
std::optional<Config> LoadConfig(const std::string& file, const std::string& serverRoot, std::string& error) {
    auto text = ReadFile(file);
    if (!text) {
        error = "httpd.exe: Could not open configuration file " + ApachePath(file) + ": " +
                SystemMessage(GetLastError()) + "\n";
        return std::nullopt;
    }
    Config config;
    config.file = file;
    config.serverRoot = serverRoot;
    // The default log path comes from the argument and is set before the lines are read, so an
    // ErrorLog line can replace it but a ServerRoot line does not move it.
    config.errorLog = serverRoot + "\\logs\\error.log";
    const std::vector<std::string> lines = SplitLines(*text);
    // Counting starts at 1 because the number goes straight into the error message; the index is
    // one less.
    for (size_t number = 1; number <= lines.size(); ++number) {
        std::vector<std::string> words = Words(Trim(lines[number - 1]));
        if (words.empty() || words[0][0] == '#') continue;
        // Fills the caller's error text and yields the empty result together, so that "return
        // refuse(...)" is enough to leave with both set.
        auto refuse = [&](const std::string& message) {
            error = "AH00526: Syntax error on line " + std::to_string(number) + " of " + ApachePath(file) + ":\n" +
                    message + "\n";
            return std::nullopt;
        };
        const std::string problem = DirectiveError(words);
        if (!problem.empty()) return refuse(problem);
        // Sections are accepted but not evaluated, so a directive inside one is applied just like
        // one outside. Known directives without a branch below pass silently, and where a
        // directive repeats, the last value stays, except for Listen and Alias.
        const std::string directive = Lower(words[0]);
        if (directive == "serverroot" && words.size() > 1) {
            config.serverRoot = words[1];
        } else if (directive == "listen") {
            if (words.size() < 2) return refuse("Listen requires at least one argument");
            std::string value = words[1];
            size_t colon = value.rfind(':');
            std::string port = colon == std::string::npos ? value : value.substr(colon + 1);
            const bool digits = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::atoi(port.c_str()) == 0) return refuse("Port must be specified");
            // Catches numbers that are well formed but too large: "70000" passes the digit test
            // above and is refused here.
            if (port.size() > 5 || std::atoi(port.c_str()) > 65535) return refuse("Invalid address or port");
            // The first Listen line decides the socket. Later ones are still checked for errors,
            // but their values are not used.
            if (config.listenPort == 0) {
                config.listenAddress = colon == std::string::npos ? "" : value.substr(0, colon);
                config.listenPort = std::atoi(port.c_str());
            }
        } else if (directive == "documentroot" && words.size() > 1) {
            config.documentRoot = words[1];
        } else if (directive == "alias" && words.size() > 2) {
            config.aliases.emplace_back(words[1], words[2]);
        } else if (directive == "accessfilename" && words.size() > 1) {
            config.accessFileName = words[1];
        } else if (directive == "errorlog" && words.size() > 1) {
            config.errorLog = words[1];
        }
    }
    return config;
}

std::string WindowsPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Outcome of reading the access files along one folder path. The default asks for no login; the
// realm and the user file may come from different folders, since one object is carried through all
// of them.
struct AccessRule {
    bool needsLogin = false;
    std::string realm;
    std::string userFile;
};

// The rule of the access files from the served root down to the folder.
AccessRule RuleFor(const Config& config, const std::string& root, const std::string& folder) {
    AccessRule rule;
    // Trailing separators go first so that joining names below adds exactly one.
    std::string dir = WindowsPath(root);
    while (!dir.empty() && dir.back() == '\\') dir.pop_back();
    // Swapping slashes does not change the length, so the root's length is a valid offset into the
    // folder path. The minimum keeps substr from throwing when the folder is shorter than the
    // root, as can happen when an alias names a file; the rest is then empty.
    std::string rest = WindowsPath(folder).substr(std::min(dir.size(), folder.size()));
    std::vector<std::string> chain{dir};
    std::string walk = dir;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        // Empty pieces from leading or doubled separators are skipped. With root C:\www and folder
        // C:\www\a\b the chain becomes C:\www, C:\www\a, C:\www\a\b.
        if (end > start) {
            walk += "\\" + rest.substr(start, end - start);
            chain.push_back(walk);
        }
        start = end + 1;
    }
    // The order from outermost to innermost matters, because later values overwrite earlier ones.
    // A deeper "Require all granted" therefore switches off a login that a parent folder asked
    // for, and a deeper AuthName changes the realm alone.
    for (const std::string& d : chain) {
        auto text = ReadFile(d + "\\" + config.accessFileName);
        if (!text) continue;
        for (const std::string& raw : SplitLines(*text)) {
            std::vector<std::string> words = Words(Trim(raw));
            if (words.empty()) continue;
            const std::string directive = Lower(words[0]);
            if (directive == "authname" && words.size() > 1) rule.realm = words[1];
            if (directive == "authuserfile" && words.size() > 1) rule.userFile = words[1];
            if (directive == "require" && words.size() > 1) rule.needsLogin = Lower(words[1]) == "valid-user";
        }
    }
    return rule;
}

// Meant for rules that need a login. A missing header, credentials without a colon, an unreadable
// user file and an unknown user all give false, so the caller answers each of them with the same
// 401.
bool LoginAccepted(const AccessRule& rule, const std::string& head) {
    std::string credentials;
    for (const std::string& line : SplitLines(head)) {
        if (StartsWithNoCase(line, "Authorization:")) {
            // The offsets are the lengths of the matched prefixes: 14 for "Authorization:" and 6
            // for "Basic ".
            std::string value = Trim(line.substr(14));
            if (StartsWithNoCase(value, "Basic ")) credentials = Base64Decode(Trim(value.substr(6)));
        }
    }
    // Splitting at the first colon lets a password contain colons: "ann:a:b" is user ann with
    // password a:b.
    size_t colon = credentials.find(':');
    if (colon == std::string::npos) return false;
    const std::string user = credentials.substr(0, colon), password = credentials.substr(colon + 1);
    auto file = ReadFile(rule.userFile);
    if (!file) return false;
    for (const std::string& line : SplitLines(*file)) {
        size_t sep = line.find(':');
        // The first entry with this name decides; a later duplicate is not tried.
        if (sep != std::string::npos && line.substr(0, sep) == user) return Apr1Matches(password, line.substr(sep + 1));
    }
    return false;
}

// Each extra header must bring its own CR LF, since the empty line that ends the head follows
// directly. "Connection: close" tells the client what Server::Run does after one answer.
std::string Response(int code, const std::string& reason, const std::string& body,
                     const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nServer: " + kVersion +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

// Turns a request head into a complete response. The order of the checks shapes the status:
// method, path form, reserved file name, login, and last whether the file can be read.
std::string Answer(const Config& config, const std::string& head) {
    std::vector<std::string> request = Words(SplitLines(head).empty() ? "" : SplitLines(head)[0]);
    if (request.size() < 2 || (request[0] != "GET" && request[0] != "HEAD"))
        return Response(405, "Method Not Allowed", "<h1>Method Not Allowed</h1>\n");
    // Cuts off the query: "/a?x=1" becomes "/a". Without a question mark find returns npos and the
    // whole target is kept.
    std::string path = request[1].substr(0, request[1].find('?'));
    // Tested before the path is joined to a folder. Two dots are refused anywhere, so "/a..b" also
    // gets a 400.
    if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos || path.find('\\') != std::string::npos)
        return Response(400, "Bad Request", "<h1>Bad Request</h1>\n");

    std::string root = config.documentRoot, rest = path;
    size_t best = 0;
    for (const auto& [prefix, folder] : config.aliases) {
        std::string p = prefix;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        // A prefix matches just at a path boundary, so /img does not catch /images. The longest
        // match wins whatever the order in the file: with /a and /a/b, a request for /a/b/c.html
        // takes the folder of /a/b and leaves /c.html as the rest.
        if ((path == p || path.rfind(p + "/", 0) == 0) && p.size() > best) {
            best = p.size();
            root = folder;
            rest = path.substr(p.size());
        }
    }
    // The rest is either empty or starts with a slash, so no separator is added between the two
    // parts.
    std::string file = WindowsPath(root) + WindowsPath(rest);
    DWORD attributes = GetFileAttributesW(Wide(file).c_str());
    // The invalid value has all bits set, so without the first comparison a missing file would
    // look like a directory.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!file.empty() && file.back() != '\\') file += '\\';
        file += "index.html";
    }
    // Taken after index.html may have been added, so it is the name of the file that would be
    // read. Without a separator, npos + 1 wraps to 0 and the whole string is used.
    const std::string name = file.substr(file.find_last_of('\\') + 1);
    if (StartsWithNoCase(name, ".ht") || StartsWithNoCase(name, ".tv"))
        return Response(403, "Forbidden", "<h1>Forbidden</h1>\n");

    // This comes before the file is read, so a missing file in a protected folder gives 401 rather
    // than 404 to a client that has not logged in. For an alias, the walk starts at the alias
    // folder, not at the document root.
    AccessRule rule = RuleFor(config, root, DirName(file));
    if (rule.needsLogin && !LoginAccepted(rule, head))
        return Response(401, "Unauthorized", "<h1>Unauthorized</h1>\n",
                        "WWW-Authenticate: Basic realm=\"" + rule.realm + "\"\r\n");
    auto body = ReadFile(file);
    if (!body) return Response(404, "Not Found", "<h1>Not Found</h1>\n");
    std::string full = Response(200, "OK", *body);
    // HEAD drops the body from the end of the finished response, so Content-Length still gives the
    // size a GET would send.
    return request[0] == "HEAD" ? full.substr(0, full.size() - body->size()) : full;
}

void Log(const Config& config, const std::string& line) {
    AppendFile(WindowsPath(config.errorLog), Timestamp() + " " + line + "\r\n");
}

// State shared by the two service callbacks. The paths are set by wmain before Start, which fills
// the configuration and opens the listener; Run relies on both and must follow a successful Start.
struct Server {
    std::string confFile, serverRoot;
    Config config;
    Listener listener;

    bool Start(const std::string& name, DWORD& exitCode) {
        std::string error;
        auto loaded = LoadConfig(confFile, serverRoot, error);
        // Listeners are opened at the start only ("httpd.exe -t" does not mind).
        if (loaded && loaded->listenPort == 0) {
            error = "AH00534: httpd.exe: Configuration error: No listening sockets available, shutting down\n"
                    "AH00015: Unable to open logs\n";
            // Clearing the result sends this case through the same failure branch as a refused
            // file.
            loaded.reset();
        }
        if (!loaded) {
            // No configuration exists at this point, so Log cannot be used and the message goes to
            // the default log under the server root.
            AppendFile(serverRoot + "\\logs\\error.log", Timestamp() + " [mpm_winnt:error] " + name + ": " + error);
            exitCode = 1;
            return false;
        }
        // Stored before the socket is opened so that a bind failure is already logged to the
        // configured ErrorLog.
        config = *loaded;
        int socketError = 0;
        if (!listener.Open(config.listenAddress, config.listenPort, socketError)) {
            Log(config, "[core:error] (OS " + std::to_string(socketError) + ")" + SystemMessage(socketError) +
                            "  : AH00072: make_sock: could not bind to address " +
                            (config.listenAddress.empty() ? "0.0.0.0" : config.listenAddress) + ":" +
                            std::to_string(config.listenPort));
            Log(config, "[mpm_winnt:error] AH00434: " + name + ": no listening sockets available, shutting down");
            exitCode = 1;
            return false;
        }
        Log(config, std::string("[mpm_winnt:notice] AH00455: ") + kVersion + " configured -- resuming normal operations");
        return true;
    }

    void Run(HANDLE stop) {
        listener.Serve(stop, [&](SOCKET client) {
            // One request is served per connection, with at most 16384 bytes of head. If nothing
            // arrives, the connection is ended without a response.
            std::string head = ReceiveHead(client, 16384);
            if (!head.empty()) SendAll(client, Answer(config, head));
            CloseGracefully(client);
        });
        Log(config, "[mpm_winnt:notice] AH00364: Child: All worker threads have exited.");
    }
};

int Install(const std::string& name) {
    Err("Installing the '" + name + "' service\n");
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!scm) {
        DWORD code = GetLastError();
        Err("(OS " + std::to_string(code) + ")" + SystemMessage(code) +
            "  : AH00369: Failed to open the Windows service manager, perhaps you forgot to log in as Adminstrator?\n");
        return 1;
    }
    // The quotes keep a program path with spaces in one piece when the service manager starts it.
    // The service name is not part of this command line; Start receives it as a parameter.
    const std::wstring binary = L"\"" + Wide(ExePath()) + L"\" -k runservice";
    // Apache also names the dependencies Tcpip and Afd; Wine has no such services.
    SC_HANDLE service = CreateServiceW(scm, Wide(name).c_str(), Wide(name).c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!service) {
        // Read at once, because later system calls, including closing the handle, may change the
        // last error.
        DWORD code = GetLastError();
        if (code == ERROR_SERVICE_EXISTS)
            Err(Timestamp() + " [mpm_winnt:error] [pid " + std::to_string(GetCurrentProcessId()) + ":tid " +
                std::to_string(GetCurrentThreadId()) + "] AH00433: " + name + ": Service is already installed.\n");
        else
            Err("(OS " + std::to_string(code) + ")" + SystemMessage(code) + "  : AH00373: Failed to create the " +
                name + " service.\n");
        CloseServiceHandle(scm);
        return 1;
    }
    CloseServiceHandle(service);
    CloseServiceHandle(scm);
    Err("The '" + name + "' service is successfully installed.\n");
    Err("Testing httpd.conf....\n");
    Err("Errors reported here must be corrected before the service can be started.\n");
    return 0;
}

int Uninstall(const std::string& name) {
    Err("Removing the '" + name + "' service\n");
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    // A failed step leaves a null handle and the next call is skipped, so the last error still
    // belongs to the step that failed.
    SC_HANDLE service = scm ? OpenServiceW(scm, Wide(name).c_str(), DELETE) : nullptr;
    bool ok = service && DeleteService(service);
    // Must be taken before the handles are closed, which could overwrite it. It has meaning just
    // when ok is false.
    DWORD code = GetLastError();
    if (service) CloseServiceHandle(service);
    if (scm) CloseServiceHandle(scm);
    if (!ok) {
        Err("(OS " + std::to_string(code) + ")" + SystemMessage(code) + "  : AH00373: " + name +
            ": OpenService failed\n");
        return 1;
    }
    Err("The '" + name + "' service has been removed successfully.\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));

    const std::string bin = DirName(ExePath());
    Server server;
    // Goes two levels up from the program: C:\web\bin\httpd.exe gives root C:\web and
    // C:\web\conf\httpd.conf. Both are defaults; -d replaces the root without moving the
    // configuration path, for which -f is needed.
    server.serverRoot = DirName(bin);
    server.confFile = server.serverRoot + "\\conf\\httpd.conf";
    std::string action, name = "Apache2.4";
    bool version = false, test = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that takes a value matches just when another argument follows, and consumes
        // it. A trailing "-k" therefore falls through to the illegal option message.
        if (a == "-k" && i + 1 < args.size()) action = args[++i];
        else if (a == "-n" && i + 1 < args.size()) name = args[++i];
        else if (a == "-f" && i + 1 < args.size()) server.confFile = args[++i];
        else if (a == "-d" && i + 1 < args.size()) server.serverRoot = args[++i];
        else if (a == "-v" || a == "-V") version = true;
        else if (a == "-t") test = true;
        else {
            Err("httpd.exe: illegal option -- " + a + "\nUsage: httpd.exe [-v] [-t] [-k install|uninstall|runservice] "
                "[-n service_name] [-f file] [-d directory]\n");
            return 1;
        }
    }

    // The checks run in a fixed order, so a version request wins over -t, and -t wins over
    // whatever -k names.
    if (version) {
        Out(std::string("Server version: ") + kVersion + "\nApache Lounge VS17 Server built:   Feb  3 2025 10:10:51\n");
        return 0;
    }
    if (test) {
        std::string error;
        // Loading alone decides the result; no socket is opened, so a busy port or a missing
        // Listen line still reports "Syntax OK".
        if (!LoadConfig(server.confFile, server.serverRoot, error)) {
            Err(error);
            return 1;
        }
        Err("Syntax OK\n");
        return 0;
    }
    if (action == "install") return Install(name);
    if (action == "uninstall") return Uninstall(name);

    // Both callbacks hold the local server by reference, so they can be called just while wmain is
    // running.
    ServiceProgram program{
        [&](const std::string& serviceName, DWORD& exitCode) { return server.Start(serviceName, exitCode); },
        [&](HANDLE stop) { server.Run(stop); }};
    if (action == "runservice") {
        if (RunAsService(program)) return 0;
        Err("httpd.exe: -k runservice is for the service manager\n");
        return 1;
    }
    // A missing -k means console mode, while an unknown action stops here instead of starting the
    // server by accident.
    if (!action.empty()) {
        Err("httpd.exe: unknown -k action: " + action + "\n");
        return 1;
    }
    return RunInConsole(program, name);
}
