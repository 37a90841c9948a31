// mysqld.exe of the Windows test bundle: the command line of the Windows MySQL
// server and its service installer, with a small account server behind it.
//   --version | -V                             the version line
//   --install [NAME] [--defaults-file=FILE]    register the service NAME
//   --install-manual ...                       the same, started on demand
//   --remove [NAME]                            remove it
//   [--defaults-file=FILE] [NAME]              run as the service NAME (the
//                                              service manager starts it so)
//   --console [--defaults-file=FILE]           run in the console until Ctrl+C
// The server reads port, bind-address and datadir from [mysqld] of the
// defaults file, keeps the accounts in DATADIR\mysql\user.txt (name and
// PASSWORD() hash) and answers mysql.exe: UPDATE mysql.user SET
// password=PASSWORD('...') WHERE user='...', FLUSH PRIVILEGES (the changed
// table takes effect only then, as in MySQL) and SELECT 1.
#include "common.h"
#include "sqlwire.h"

#include <algorithm>
#include <map>
#include <regex>

using namespace standin;

namespace {

// The parsed command line, shared by the installer and the server. BinaryPath writes these fields
// back into a command line, which wmain parses again when the service manager starts the process.
struct Options {
    std::string defaultsFile;
    std::string name = "MySQL";
    std::vector<std::string> rest;  // further options, kept in the registration
};

std::string LogPath(const std::string& datadir) { return datadir + "\\mysql_error.log"; }

// Appends one line with local time and process id. The data folder has to exist and its path be
// final, which is why Start settles both before its first call.
void Log(const std::string& datadir, const std::string& line) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    AppendFile(LogPath(datadir), std::string(stamp) + " " + std::to_string(GetCurrentProcessId()) + " " + line + "\r\n");
}

using Accounts = std::map<std::string, std::string>;  // user -> stored hash (raw bytes, empty = no password)

std::string TableFile(const std::string& datadir) { return datadir + "\\mysql\\user.txt"; }

// No value means the file couldn't be read, which differs from an empty map: Start then creates
// the root account, and Execute reports a missing table. When a user name occurs twice, the later
// line wins.
std::optional<Accounts> LoadTable(const std::string& datadir) {
    auto text = ReadFile(TableFile(datadir));
    if (!text) return std::nullopt;
    Accounts accounts;
    for (const std::string& line : SplitLines(*text)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string hash = Trim(line.substr(tab + 1));
        std::string raw;
        if (!hash.empty()) {
            // A hash has to be "*" and the hex of exactly 20 bytes, so 40 digits. A line with
            // anything else is skipped, because keeping it with an empty hash would turn it into
            // an account without a password.
            auto bytes = hash[0] == '*' ? FromHex(hash.substr(1)) : std::nullopt;
            if (!bytes || bytes->size() != 20) continue;
            raw = *bytes;
        }
        accounts[line.substr(0, tab)] = raw;
    }
    return accounts;
}

// Writes the whole table in the form LoadTable reads. Lines that LoadTable skipped aren't in the
// map, so they are gone from the file after an UPDATE.
bool SaveTable(const std::string& datadir, const Accounts& accounts) {
    std::string text;
    for (const auto& [user, stored] : accounts)
        text += user + "\t" + (stored.empty() ? "" : "*" + Hex(stored, true)) + "\r\n";
    return WriteFileAtomic(TableFile(datadir), text);
}

// Turns the inside of a quoted SQL literal into its value: it''s and it\'s both become it's, and
// \n becomes a line feed. A backslash before a character without a special meaning is dropped and
// the character kept.
std::string Unescape(const std::string& literal) {
    std::string text;
    for (size_t i = 0; i < literal.size(); ++i) {
        char c = literal[i];
        if (c == '\\' && i + 1 < literal.size()) {
            char n = literal[++i];
            text += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n == '0' ? '\0' : n;
        } else if (c == '\'' && i + 1 < literal.size() && literal[i + 1] == '\'') {
            text += '\'';
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

// The running server. Start has to succeed before Run, since it fills the data folder, the
// accounts and the listener that Run uses. Logins are checked against the accounts in memory,
// while UPDATE changes only the table file; FLUSH PRIVILEGES carries the file's contents over into
// memory.
struct Server {
    Options options;
    std::string datadir;
    std::string address;
    int port = 3306;
    Accounts privileges;  // in effect; the table file may hold newer ones
    Listener listener;

    // Reads the settings, prepares the data folder, loads the accounts and opens the port. On
    // failure it logs the reason, sets exitCode to 1 and returns false.
    bool Start(const std::string& name, DWORD& exitCode) {
        // Both defaults lie one folder above the executable's own: for C:\mysql\bin\mysqld.exe
        // they are C:\mysql\my.ini and C:\mysql\data.
        std::string defaults = options.defaultsFile.empty() ? DirName(DirName(ExePath())) + "\\my.ini" : options.defaultsFile;
        auto text = ReadFile(defaults);
        datadir = DirName(DirName(ExePath())) + "\\data";
        if (text) {
            if (auto v = IniValue(*text, "mysqld", "datadir")) datadir = *v;
            if (auto v = IniValue(*text, "mysqld", "port")) port = std::atoi(v->c_str());
            if (auto v = IniValue(*text, "mysqld", "bind-address")) address = *v;
        }
        // LogPath and TableFile append "\\..." to this path, so "C:/mysql/data/" is brought to
        // "C:\mysql\data" first.
        for (char& c : datadir)
            if (c == '/') c = '\\';
        while (!datadir.empty() && datadir.back() == '\\') datadir.pop_back();
        // CreateDirectoryW makes one level at a time, so the parent comes first. The results are
        // ignored because the folders normally exist already.
        CreateDirectoryW(Wide(datadir).c_str(), nullptr);
        CreateDirectoryW(Wide(datadir + "\\mysql").c_str(), nullptr);
        // The missing defaults file is reported only here, after the data folder is in place,
        // because the message goes to the log inside that folder.
        if (!text) {
            Log(datadir, "[ERROR] Could not open required defaults file: " + defaults);
            exitCode = 1;
            return false;
        }
        auto table = LoadTable(datadir);
        if (!table) {
            // A fresh data folder: root without a password, as an insecure initialisation leaves it.
            table = Accounts{{"root", ""}};
            SaveTable(datadir, *table);
            Log(datadir, "[Warning] root@localhost is created with an empty password !");
        }
        privileges = *table;
        int error = 0;
        // atoi gives 0 for text that isn't a number, so the range test also refuses such a port,
        // and does so before the listener is asked to open it.
        if (port <= 0 || port > 65535 || !listener.Open(address, port, error)) {
            Log(datadir, "[ERROR] Can't start server: Bind on TCP/IP port: " + SystemMessage(error));
            Log(datadir, "[ERROR] Do you already have another mysqld server running on port: " + std::to_string(port) + " ?");
            Log(datadir, "[ERROR] Aborting");
            exitCode = 1;
            return false;
        }
        Log(datadir, std::string("[Note] mysqld.exe: ready for connections.\r\nVersion: '") + sqlwire::kServerVersion +
                         "'  socket: ''  port: " + std::to_string(port) + "  MySQL Community Server (GPL)");
        (void)name;
        return true;
    }

    // Runs one statement and returns the complete reply as mysql.exe expects it: "OK\n" and any
    // rows, or "ERR " and the error line. Whether the user may log in has been decided by Run
    // before this call.
    std::string Execute(const std::string& statement) {
        std::string sql = Trim(statement);
        // The patterns below end at the last word and accept no semicolon. The loop also removes
        // mixed endings, so "SELECT 1; ;" becomes "SELECT 1".
        while (!sql.empty() && (sql.back() == ';' || sql.back() == ' ' || sql.back() == '\n' || sql.back() == '\r'))
            sql.pop_back();
        // Group 1 is the password and group 2 the user, both still escaped. Inside the quotes a
        // backslash pair or a doubled quote counts as content, so it doesn't end the literal;
        // Unescape resolves both afterwards.
        static const std::regex update(
            R"(^\s*update\s+mysql\.user\s+set\s+password\s*=\s*password\s*\(\s*'((?:[^'\\]|\\.|'')*)'\s*\)\s+where\s+user\s*=\s*'((?:[^'\\]|\\.|'')*)'\s*$)",
            std::regex::icase);
        static const std::regex flush(R"(^\s*flush\s+privileges\s*$)", std::regex::icase);
        static const std::regex select1(R"(^\s*select\s+1\s*$)", std::regex::icase);
        std::smatch m;
        if (std::regex_match(sql, m, update)) {
            auto table = LoadTable(datadir);
            if (!table) return "ERR ERROR 1146 (42S02): Table 'mysql.user' doesn't exist\n";
            auto it = table->find(Unescape(m[2].str()));
            // An unknown user still gets OK, as an SQL UPDATE that matches no row is not an error.
            // The file isn't rewritten then.
            if (it != table->end()) {
                // The accounts in memory stay as they are. A connection carries one statement, so
                // the FLUSH PRIVILEGES that follows on a second connection still has to log in
                // with the old password.
                it->second = sqlwire::Stored(Unescape(m[1].str()));
                if (!SaveTable(datadir, *table)) return "ERR ERROR 1036 (HY000): Table 'user' is read only\n";
            }
            return "OK\n";
        }
        if (std::regex_match(sql, flush)) {
            // Rereads the file, so edits made to it by other means take effect too. If it can't be
            // read, the accounts in memory remain in force.
            auto table = LoadTable(datadir);
            if (!table) return "ERR ERROR 1146 (42S02): Table 'mysql.user' doesn't exist\n";
            privileges = *table;
            return "OK\n";
        }
        if (std::regex_match(sql, select1)) return "OK\n1\n1\n";
        return "ERR ERROR 1064 (42000): You have an error in your SQL syntax; check the manual that corresponds to "
               "your MySQL server version for the right syntax to use near '" +
               sql.substr(0, 80) + "' at line 1\n";
    }

    // Serves clients until Serve returns, then logs the shutdown. Each connection gets one
    // greeting, one login with one statement, and one reply.
    void Run(HANDLE stop) {
        listener.Serve(stop, [&](SOCKET client) {
            // A new challenge for each connection, so a scramble recorded from one login doesn't
            // fit the next.
            const std::string challenge = RandomBytes(20);
            SendAll(client, std::string(sqlwire::kServerVersion) + " " + Hex(challenge, false) + "\n");
            std::string login = ReceiveLine(client);
            // Reads until the client has closed its sending side. This comes before the login is
            // judged, so both the refusal and the result are sent after the whole request is in.
            std::string statement = ReceiveAll(client, 1 << 20);
            size_t tab = login.find('\t');
            std::string user = login.substr(0, tab);
            // Without a tab the scramble has no value and the login is refused; the whole line
            // then serves as the user name in the message.
            auto scramble = tab == std::string::npos ? std::optional<std::string>() : FromHex(Trim(login.substr(tab + 1)));
            auto account = privileges.find(user);
            // An unknown user, an undecodable scramble and a wrong password get the same error
            // number and wording. The closing YES or NO tells only whether a non-empty scramble
            // arrived.
            if (!scramble || account == privileges.end() ||
                !sqlwire::ScrambleMatches(account->second, challenge, *scramble)) {
                SendAll(client, "ERR ERROR 1045 (28000): Access denied for user '" + user + "'@'localhost' (using password: " +
                                    (scramble && !scramble->empty() ? "YES" : "NO") + ")\n");
            } else {
                SendAll(client, Execute(statement));
            }
            CloseGracefully(client);
        });
        Log(datadir, "[Note] mysqld.exe: Shutdown complete");
    }
};

// Builds the command line stored with the service, such as "C:\mysql\bin\mysqld.exe"
// --defaults-file="C:\mysql\my.ini" MySQL. The quotes keep paths with spaces in one piece, and the
// bare name at the end is what wmain takes as the service name.
std::string BinaryPath(const Options& options) {
    std::string path = "\"" + ExePath() + "\"";
    if (!options.defaultsFile.empty()) path += " --defaults-file=\"" + options.defaultsFile + "\"";
    for (const std::string& r : options.rest) path += " " + r;
    return path + " " + options.name;
}

int Install(const Options& options, DWORD startType) {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!scm) {
        Out("Install/Remove of the Service Denied!\n");
        return 1;
    }
    // Looks for the service first, so that the message can show the command line already
    // registered. If that can't be read, the text after the colon stays empty.
    if (SC_HANDLE existing = OpenServiceW(scm, Wide(options.name).c_str(), SERVICE_QUERY_CONFIG)) {
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0;
        std::string current;
        if (QueryServiceConfigW(existing, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                                static_cast<DWORD>(buffer.size()), &needed))
            current = Utf8(reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data())->lpBinaryPathName);
        CloseServiceHandle(existing);
        CloseServiceHandle(scm);
        Out("The service already exists!\nThe current server installed: " + current + "\n");
        return 1;
    }
    SC_HANDLE service = CreateServiceW(scm, Wide(options.name).c_str(), Wide(options.name).c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_NORMAL,
                                       Wide(BinaryPath(options)).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!service) {
        CloseServiceHandle(scm);
        Out("Install/Remove of the Service Denied!\n");
        return 1;
    }
    CloseServiceHandle(service);
    CloseServiceHandle(scm);
    Out("Service successfully installed.\n");
    return 0;
}

int Remove(const Options& options) {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!scm) {
        Out("Install/Remove of the Service Denied!\n");
        return 1;
    }
    SC_HANDLE service = OpenServiceW(scm, Wide(options.name).c_str(), DELETE);
    // DeleteService only marks the service. Windows drops the entry once the service has stopped
    // and the open handles to it are closed, so the handle is closed right after.
    bool ok = service && DeleteService(service);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(scm);
    Out(ok ? "Service successfully removed.\n" : "The service doesn't exist!\n");
    return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));

    if (!args.empty() && (args[0] == "--version" || args[0] == "-V")) {
        Out(ExePath() + "  Ver " + sqlwire::kServerVersion + " for Win64 on x86_64 (MySQL Community Server (GPL))\n");
        return 0;
    }
    std::string mode;
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The mode counts only as the first argument; in a later place it ends up among the
        // further options. In "--install MySQL56" the second word becomes the name, but a word
        // that begins with "--" is left for the next round.
        if (i == 0 && (a == "--install" || a == "--install-manual" || a == "--remove")) {
            mode = a;
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) options.name = args[++i];
        } else if (a.rfind("--defaults-file=", 0) == 0) {
            options.defaultsFile = a.substr(16);
        } else if (a.rfind("-", 0) == 0) {
            options.rest.push_back(a);
        } else {
            // The last bare word wins, which is how the name at the end of the registered command
            // line arrives here.
            options.name = a;
        }
    }
    if (mode == "--install") return Install(options, SERVICE_AUTO_START);
    if (mode == "--install-manual") return Install(options, SERVICE_DEMAND_START);
    if (mode == "--remove") return Remove(options);

    Server server;
    const bool console = std::find(options.rest.begin(), options.rest.end(), "--console") != options.rest.end();
    server.options = options;
    ServiceProgram program{
        [&](const std::string& name, DWORD& exitCode) { return server.Start(name, exitCode); },
        [&](HANDLE stop) { server.Run(stop); }};
    // Wine's dispatcher waits instead of failing when no service manager
    // started the process, so the console is asked for, as mysqld's own option.
    if (console) return RunInConsole(program, options.name);
    // A false result means the process wasn't run by a service manager, and the same program then
    // runs in the console.
    if (RunAsService(program)) return 0;
    return RunInConsole(program, options.name);
}
