/*
 * Builds a temporary bundle and answers the tools' command lines in memory, so that panel flows
 * need no real servers. The constructor writes the files and hooks the fakes to this object. A
 * spawned command line then reaches Answer, which offers it to the service manager first and
 * otherwise picks a reply by program name. The MySQL branch acts as a small server: its password
 * members are shared with the tests, and an account-table update waits in pendingPasswords_ until
 * a flush or restart.
 */
#include "support/PanelWorld.h"

#include <algorithm>
#include <filesystem>

#include <stdexcept>

#include "app/Startup.h"
#include "database/MySqlPassword.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"

namespace tv::test {

namespace {

// Accepts both separators, since command lines may carry Windows paths; a name without one comes
// back whole.
std::string FileName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> PasswordForms(const std::string& password) {
    std::vector<std::string> forms{password, QuoteWindowsArgument(password), SqlStringLiteral(password)};
    const std::string& quoted = forms[1];
    // A quoted form "a b" adds its inside, a b. The reference points into forms, so substr must
    // copy the text before push_back may move the elements; quoted is not to be used after that.
    if (quoted.size() >= 2 && quoted.front() == '"') forms.push_back(quoted.substr(1, quoted.size() - 2));
    return forms;
}

PanelWorld::PanelWorld() {
    // Names are appended directly to this path, so it has to end in a separator.
    const std::string root = Root();
    ctx.ExecutablePath = root + "tvpanel";
    std::string zhCn;
    // The language file comes from the source tree, so the bundle carries the real texts instead
    // of a copy kept here.
    platform::ReadFile(std::string(TV_SOURCE_DIR) + "/bundle/runner/languages/zh_cn.ini", zhCn);
    dir.Write("runner/languages/zh_cn.ini", zhCn);
    dir.Write("runner/config.ini", "[debug]\nmode = 2\n[product]\nid = tarvo\ntitle = 塔沃\n");
    // The %...% placeholders in these templates are written unexpanded.
    dir.Write("runner/res/mysql/my.ini", "[mysqld]\nport=%MYSQL_PORT%\nbasedir=\"%APP_LOCATION%mysql\"\n");
    dir.Write("runner/res/php/php.ini", "extension_dir=\"%APP_LOCATION%php/ext\"\n");
    dir.Write("runner/res/apache/conf/httpd.conf", "Listen %APACHE_PORT%\nInclude \"%APP_LOCATION%tarvo/www/.tvaccess\"\n");
    for (const char* name : {"default", "adminer", "htdocs", "pro"})
        dir.Write("runner/res/tvaccess/" + std::string(name) + ".tvaccess", "<RequireAll>\n  %AUTH_CONFIG%\n</RequireAll>\n");
    for (const char* folder : {"mysql/bin", "php", "apache/bin", "apache/conf", "apache/auth", "tarvo/www", "adminer",
                               "htdocs"})
        std::filesystem::create_directories(root + folder);
    // The configuration and both server accounts start with the same password. A test makes them
    // disagree by changing one of the three.
    WriteProductConfig("580917");
    serverPassword = "580917";
    productAccountPassword = "580917";
    // The hooks capture this, so the world must stay at its address while they are in use; a
    // copy's hooks would still act on the original.
    spawner.handler = [this](const platform::SpawnRequest& request, ScriptedSpawner::Reply& reply) {
        return Answer(request, reply);
    };
    // The port probe and the program check ask the same service manager that answers the commands,
    // so all three see one state.
    probe.serving = [this](int port) { return services.Accepting(port); };
    files.present = [this](const std::string& program) { return services.ProgramPresent(program); };
}

void PanelWorld::StartPanel() {
    // Any outcome but Continue becomes an exception, so a test cannot go on with a panel that did
    // not start.
    if (RunStartupSequence(ctx) != StartupOutcome::Continue) throw std::runtime_error("the startup ended the program");
}

void PanelWorld::WriteProductConfig(const std::string& password) const {
    // The password goes between the single quotes as given, so it must already be valid inside a
    // PHP single-quoted string. The method can be const because only the file changes.
    dir.Write("tarvo/config/my.php", "<?php\n$config->db->host = '127.0.0.1';\n$config->db->port = '3306';\n"
                                     "$config->db->password = '" + password + "';\n");
}

// Runs come in the order they were requested, each with the program itself as element 0. The name
// must match exactly, including case and extension.
std::vector<std::vector<std::string>> PanelWorld::Runs(const std::string& program) const {
    std::vector<std::vector<std::string>> runs;
    for (const auto& request : spawner.requests) {
        std::vector<std::string> argv = SplitWindowsCommandLine(request.commandLine);
        if (!argv.empty() && FileName(argv[0]) == program) runs.push_back(argv);
    }
    return runs;
}

void PanelWorld::RestartServer() {
    // The condition picks the member to assign to: root sets serverPassword, any other account the
    // product's. With nothing pending, nothing changes.
    for (const auto& [user, password] : pendingPasswords_) (user == "root" ? serverPassword : productAccountPassword) = password;
    pendingPasswords_.clear();
}

// Fills reply and returns true for a known tool; an unknown program ends in an exception, so a
// flow that runs an unexpected tool does not pass unnoticed.
bool PanelWorld::Answer(const platform::SpawnRequest& request, ScriptedSpawner::Reply& reply) {
    const std::vector<std::string> argv = SplitWindowsCommandLine(request.commandLine);
    const std::string program = argv.empty() ? "" : FileName(argv[0]);
    // An index past the end gives an empty string.
    auto arg = [&](std::size_t i) { return i < argv.size() ? argv[i] : std::string(); };
    if (toolsEchoCommandLines) reply.err = request.commandLine + "\n";

    if (services.Answer(request.commandLine, reply)) {
        // Appended, so that an error text the service manager has set stays in place.
        if (toolsEchoCommandLines) reply.err += request.commandLine + "\n";
    } else if (program == "vc_detector_x86.bat") {
        reply.out = vcInstalled ? "INSTALLED\r\n" : "MISSING\r\n";
    } else if (program == "php.exe") {
        reply.out = "PHP 8.3.0 (cli) (built: Nov 21 2023 17:21:42) (NTS Visual C++ 2019 x64)\r\n";
    } else if (program == "httpd.exe") {
        reply.out = "Server version: Apache/2.4.58 (Win64)\r\n";
    } else if (program == "mysqld.exe") {
        reply.out = "mysqld  Ver 8.0.35 for Win64 on x86_64 (MySQL Community Server - GPL)\r\n";
    } else if (program == "htpasswd.exe") {
        // -b file account password: the account with a hash, in the file.
        platform::WriteFile(arg(2), arg(3) + ":$apr1$fake$hash\n");
        reply.out = "Adding password for user " + arg(3) + "\r\n";
    } else if (program == "mysql.exe") {
        // The client must be called with --user= first and --password= second. The prefixes are
        // cut by length, and an argument shorter than its prefix makes substr throw
        // std::out_of_range.
        const std::string user = arg(1).substr(std::string("--user=").size());
        const std::string given = arg(2).substr(std::string("--password=").size());
        // The statement follows "-e", after any further options.
        std::string statement;
        for (std::size_t i = 3; i + 1 < argv.size(); ++i)
            if (argv[i] == "-e") statement = argv[i + 1];
        // Each client run starts its output with this warning, even one that fails, so the panel's
        // parsing has to cope with it.
        reply.out = "mysql: [Warning] Using a password on the command line interface can be insecure.\r\n";
        // The text between the quotes after marker, from position at.
        auto quoted = [&statement](const std::string& marker, std::size_t at) {
            // With the marker WHERE user=' and a statement ending in WHERE user='root', this
            // returns root. The marker must occur at or after at, and the value ends at the next
            // single quote.
            const std::size_t start = statement.find(marker, at) + marker.size();
            return statement.substr(start, statement.find('\'', start) - start);
        };
        // Tested before the password, so an injected error wins even when the login would be
        // refused.
        if (!mysqlAnswer.empty()) {
            reply.err = mysqlAnswer;
            reply.exitCode = 1;
        } else if (given != (user == "root" ? serverPassword : productAccountPassword)) {
            reply.out += "ERROR 1045 (28000): Access denied for user '" + user + "'@'localhost' (using password: YES)\r\n";
            reply.exitCode = 1;
        } else if (statement.starts_with("UPDATE mysql.user SET password=PASSWORD('")) {
            if (alterUserServer) {
                reply.err = "ERROR 1356 (HY000) at line 1: View 'mysql.user' references invalid table(s) or "
                            "column(s) or function(s) or definer/invoker of view lack rights to use them\r\n";
                reply.exitCode = 1;
            } else {
                // Only noted here: the old password keeps passing the login check above until the
                // flush, so the flush itself must still log in with the old one.
                pendingPasswords_[quoted("WHERE user='", 0)] = quoted("PASSWORD('", 0);
            }
        } else if (statement.starts_with("SELECT VERSION();")) {
            reply.out += "10.11.6-MariaDB\r\nroot\tlocalhost\r\ntarvo\tlocalhost\r\n";
        } else if (statement.starts_with("ALTER USER ")) {
            // For 'root'@'localhost' IDENTIFIED BY 'a', 'tarvo'@'localhost' IDENTIFIED BY 'b', the
            // first round reads root and a, then the search for a comma, space and quote lands
            // before tarvo. Unlike the table update, the change holds at once.
            for (std::size_t at = statement.find('\''); at != std::string::npos;
                 at = statement.find(", '", at + 1)) {
                const std::string user = quoted("'", at);
                const std::string password = quoted("IDENTIFIED BY '", at);
                (user == "root" ? serverPassword : productAccountPassword) = password;
                at = statement.find("IDENTIFIED BY '", at);
            }
        } else if (statement == "flush privileges;") {
            RestartServer();
        }
    } else {
        // Error 2 is what Windows reports for a file that cannot be found.
        throw platform::SystemError("Cannot run \"" + request.commandLine + "\": no such program (system error 2)", 2);
    }
    return true;
}

}  // namespace tv::test
