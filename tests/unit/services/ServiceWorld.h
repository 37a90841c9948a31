// A FakeWorld with a small scripted service manager behind the runner: it
// answers "sc query", "sc qc", "sc delete", "net start", "net stop" and the two
// service installers the way the Windows tools do (outputs modelled on the
// real ones in the fixtures), keeps each service's state, and records one
// trace of the command lines and pauses in their order. A temporary bundle
// holds the templates and the product's database configuration.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/Text.h"
#include "support/Fakes.h"

namespace tv::test {

// The script and current state of one service. ServiceWorld::Answer reads it on every command and
// changes it as it goes: the state moves and the failure counters run down, so what a test finds
// here after a call is what remains, not what it set.
struct SimService {
    // Unknown makes "sc query" answer with access denied (5), while "sc qc" still reports a
    // configuration. Missing makes both fail with 1060.
    enum class State { Missing, Stopped, Running, Unknown };
    State state = State::Stopped;
    // Only the path goes here; Answer adds the arguments. A successful installation clears it,
    // after which the bundle's executable is reported again.
    std::string binaryPath;     // what "sc qc" reports; empty: the bundle's own executable
    // With 1, the first "net start" reports error 1067 and leaves the service stopped, and the
    // second one starts it.
    int startFailures = 0;      // "net start" attempts that fail before one succeeds
    bool refusesStop = false;   // "net stop" leaves it running
    // With 2, two deletions answer 1072 and leave the state as it was; the third makes the service
    // Missing.
    int deleteFailures = 0;     // "sc delete" attempts after which it is still listed
    bool installFails = false;  // the installer registers nothing
};

class ServiceWorld : public FakeWorld {
public:
    TempDir bundle;
    // Keyed by the service name as it appears in the command lines. Answer looks a service up when
    // the command arrives, so a test may change an entry at any point before that.
    std::map<std::string, SimService> services;
    // Pauses made since the last command are not in here yet; read it through Trace(), which adds
    // them.
    std::vector<std::string> trace;  // command lines and "pause N", in order

    ServiceWorld() {
        // The subpaths are appended without a separator, so this relies on the bundle's path
        // ending in one.
        const std::string& root = bundle.Path();
        ctx.OsEnvironment.Location = root;
        ctx.OsEnvironment.RunnerLocation = root + "runner/";
        // Only the paths of the two executables are set and no such files are written here; Answer
        // returns these paths for "sc qc".
        ctx.ApacheConfig.Exe = NativePath(root + "apache\\bin\\httpd.exe");
        // Each template holds a single placeholder line and each target starts out as "old", so a
        // test can tell a rewritten file from an untouched one.
        ctx.ApacheConfig.ConfTemplate = bundle.Write("runner/res/apache/conf/httpd.conf", "Listen %APACHE_PORT%\r\n");
        ctx.ApacheConfig.ConfFile = bundle.Write("apache/conf/httpd.conf", "old\r\n");
        ctx.MysqlConfig.Exe = NativePath(root + "mysql\\bin\\mysqld.exe");
        ctx.MysqlConfig.IniTemplate = bundle.Write("runner/res/mysql/my.ini", "port = %MYSQL_PORT%\r\n");
        ctx.MysqlConfig.IniFile = bundle.Write("mysql/my.ini", "old\r\n");
        ctx.PhpConfig.IniTemplate = bundle.Write("runner/res/php/php.ini", "mysqli.default_port = %MYSQL_PORT%\r\n");
        ctx.PhpConfig.IniFile = bundle.Write("php/php.ini", "old\r\n");
        ctx.ProductSystemConfig.Id = "tarvo";
        ctx.ProductSystemConfig.Title = "塔沃";
        // Port and password must match what a test expects the product to use; a test that needs
        // others can write its own file with MyPhp.
        ctx.ProductSystemConfig.MyConfigFile = bundle.Write("tarvo/config/my.php", MyPhp(3306, "Strong_Pw_1"));
        ctx.UserConfiguration.EnableApacheAuth = false;
        // Default entries are Stopped, so both services start out installed but not running.
        services[ctx.ApacheConfig.ServiceName] = {};
        services[ctx.MysqlConfig.ServiceName] = {};
        // The handler holds this object's address, so a copied or moved world would still answer
        // from the old one. Keep a world where it was built.
        spawner.handler = [this](const platform::SpawnRequest& request, ScriptedSpawner::Reply& reply) {
            // Pauses made before this command must enter the trace ahead of it, or the order would
            // be lost.
            FlushPauses();
            trace.push_back(request.commandLine);
            reply = Answer(request.commandLine);
            return true;
        };
    }

    // Both values become single-quoted PHP strings, the port included. The password is inserted as
    // it is, so it must contain no quote or backslash that PHP would read differently.
    static std::string MyPhp(int port, const std::string& password) {
        return "<?php\r\n$config->db->port = '" + std::to_string(port) + "';\r\n$config->db->password = '" + password +
               "';\r\n";
    }

    // The lookup inserts a default entry for a name it does not find. If a test changes
    // ServiceName after construction, this returns a new Stopped service while the entry under the
    // old name remains.
    SimService& Apache() { return services[ctx.ApacheConfig.ServiceName]; }
    SimService& Mysql() { return services[ctx.MysqlConfig.ServiceName]; }

    // The trace with the pauses made after the last command.
    const std::vector<std::string>& Trace() {
        // This makes Trace(), and with it Count and CommandsFor, non-const: reading the trace may
        // first have to extend it.
        FlushPauses();
        return trace;
    }
    // Just the pauses (milliseconds), in order.
    const std::vector<unsigned>& Pauses() const { return clock.pauses; }

    // The activity log's lines (the log starts with a line break, which
    // starts no line of its own).
    std::vector<std::string> LogLines() const {
        // "\r\nA\r\nB" splits into "", "A" and "B", and the leading empty entry is dropped,
        // leaving two lines. An empty log gives no lines at all, while a log that ends in a line
        // break keeps a final empty one.
        std::vector<std::string> lines;
        const std::string& text = Log();
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
        return lines;
    }

    // Counts exact matches of the whole line, so the arguments must be spelled as they were run.
    // "pause 100" can be counted the same way.
    int Count(const std::string& commandLine) {
        int n = 0;
        for (const auto& line : Trace()) n += line == commandLine;
        return n;
    }

    // The command lines that concern one service.
    std::vector<std::string> CommandsFor(const std::string& serviceName) {
        // Matches the name anywhere in the line, which also finds the installer commands; a name
        // that is part of another would bring in both services' lines.
        std::vector<std::string> lines;
        for (const auto& line : Trace())
            if (line.find(serviceName) != std::string::npos) lines.push_back(line);
        return lines;
    }

private:
    // Index of the first pause not yet copied to the trace. It only grows, so clearing
    // clock.pauses in the middle of a test would make later pauses go missing.
    std::size_t pausesSeen_ = 0;

    // Copies just the new pauses: with two recorded and pausesSeen_ at 1, one "pause N" is added
    // and the index becomes 2. A second call right after adds nothing.
    void FlushPauses() {
        for (; pausesSeen_ < clock.pauses.size(); ++pausesSeen_)
            trace.push_back("pause " + std::to_string(clock.pauses[pausesSeen_]));
    }

    static bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

    // Ends every line with a line break, the last one too; an empty string gives a blank line.
    static std::string Crlf(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) text += line + "\r\n";
        return text;
    }

    // stateLine holds the number and the word, such as "4  RUNNING ". Nothing else but the name
    // varies, so the exit codes read 0 even after a scripted failed start.
    static std::string QueryOutput(const std::string& name, const char* stateLine) {
        return Crlf({"", "SERVICE_NAME: " + name, "        TYPE               : 10  WIN32_OWN_PROCESS  ",
                     std::string("        STATE              : ") + stateLine,
                     "        WIN32_EXIT_CODE    : 0  (0x0)", "        SERVICE_EXIT_CODE  : 0  (0x0)",
                     "        CHECKPOINT         : 0x0", "        WAIT_HINT          : 0x0"});
    }

    // prefix is the call that sc names in its message, which differs between "sc query" and "sc
    // qc"; the code 1060 appears in the text and as the exit code.
    static ScriptedSpawner::Reply Missing(const std::string& prefix) {
        return {Crlf({"[SC] " + prefix + " FAILED 1060:", "",
                      "The specified service does not exist as an installed service.", ""}),
                "", 1060};
    }

    // Plays the command against the first service it fits and returns two output texts and an exit
    // code. Apart from the installers, a command must match to the letter. State changes take
    // effect before the reply is returned, so the next query already sees them.
    ScriptedSpawner::Reply Answer(const std::string& line) {
        using State = SimService::State;
        for (auto& [name, service] : services) {
            if (line == "sc query " + name) {
                // Every state returns, so a query never falls through to the comparisons below.
                switch (service.state) {
                    case State::Running: return {QueryOutput(name, "4  RUNNING "), "", 0};
                    case State::Stopped: return {QueryOutput(name, "1  STOPPED "), "", 0};
                    case State::Missing: return Missing("EnumQueryServicesStatus:OpenService");
                    case State::Unknown:
                        return {Crlf({"[SC] EnumQueryServicesStatus:OpenService FAILED 5:", "", "Access is denied.", ""}),
                                "", 5};
                }
            }
            if (line == "sc qc " + name) {
                if (service.state == State::Missing) return Missing("OpenService");
                bool apache = name == ctx.ApacheConfig.ServiceName;
                std::string path = service.binaryPath.empty()
                                       ? (apache ? ctx.ApacheConfig.Exe : ctx.MysqlConfig.Exe)
                                       : service.binaryPath;
                // The two servers register differently: Apache as a quoted path with "-k
                // runservice", MySQL as a bare path followed by the service name. Code that
                // extracts the path has to cope with both.
                std::string binary = apache ? "\"" + path + "\" -k runservice" : path + " " + name;
                return {Crlf({"[SC] QueryServiceConfig SUCCESS", "", "SERVICE_NAME: " + name,
                              "        TYPE               : 10  WIN32_OWN_PROCESS ",
                              "        START_TYPE         : 2   AUTO_START", "        ERROR_CONTROL      : 1   NORMAL",
                              "        BINARY_PATH_NAME   : " + binary, "        LOAD_ORDER_GROUP   : ",
                              "        TAG                : 0", "        DISPLAY_NAME       : " + name,
                              "        SERVICE_START_NAME : LocalSystem"}),
                        "", 0};
            }
            if (line == "net start " + name) {
                if (service.state == State::Missing || service.state == State::Unknown)
                    return {"", Crlf({"The service name is invalid.", "",
                                      "More help is available by typing NET HELPMSG 2185.", ""}),
                            2};
                // Tested before the failure counter, so starting a running service uses up none of
                // its scripted failures. Its exit code is the same 2 as for a real failure; only
                // the text tells them apart.
                if (service.state == State::Running)
                    return {"", Crlf({"The requested service has already been started.", "",
                                      "More help is available by typing NET HELPMSG 2182.", ""}),
                            2};
                if (service.startFailures > 0) {
                    --service.startFailures;
                    return {Crlf({"The " + name + " service is starting.", "The " + name + " service could not be started.",
                                  ""}),
                            Crlf({"A system error has occurred.", "", "System error 1067 has occurred.", ""}), 2};
                }
                service.state = State::Running;
                return {Crlf({"The " + name + " service is starting.", "The " + name + " service was started successfully.",
                              ""}),
                        "", 0};
            }
            if (line == "net stop " + name) {
                // Also covers Missing and Unknown, which get the same "not started" answer.
                if (service.state != State::Running)
                    return {"", Crlf({"The " + name + " service is not started.", "",
                                      "More help is available by typing NET HELPMSG 3521.", ""}),
                            2};
                if (service.refusesStop)
                    return {Crlf({"The " + name + " service is stopping..", "The " + name + " service could not be stopped.",
                                  ""}),
                            "", 2};
                service.state = State::Stopped;
                return {Crlf({"The " + name + " service is stopping..", "The " + name + " service was stopped successfully.",
                              ""}),
                        "", 0};
            }
            if (line == "sc delete " + name) {
                if (service.deleteFailures > 0) {
                    --service.deleteFailures;
                    return {Crlf({"[SC] DeleteService FAILED 1072:", "",
                                  "The specified service has been marked for deletion."}),
                            "", 1072};
                }
                service.state = State::Missing;
                return {Crlf({"[SC] DeleteService SUCCESS"}), "", 0};
            }
            // The installers are found by a part of the line, because the executable's path comes
            // before it and depends on the temporary bundle.
            const bool apacheInstaller = name == ctx.ApacheConfig.ServiceName &&
                                         line.find("httpd.exe -k install -n " + name) != std::string::npos;
            const bool mysqlInstaller =
                name == ctx.MysqlConfig.ServiceName && line.find("mysqld.exe --install " + name) != std::string::npos;
            if (apacheInstaller || mysqlInstaller) {
                if (service.installFails) return {"", Crlf({"OpenSCManager failed: Access is denied."}), 1};
                // The earlier state is not looked at: installing over an existing service leaves
                // it Stopped with the bundle's executable.
                service.state = State::Stopped;
                service.binaryPath.clear();
                // Apache's messages go into the second text although the exit code is 0, so a
                // caller must not take output there for a failure.
                if (apacheInstaller)
                    return {"", Crlf({"Installing the '" + name + "' service", "The '" + name +
                                                                                 "' service is successfully installed.",
                                      "Testing httpd.conf....", "Errors reported here must be corrected before the "
                                                                "service can be started."}),
                            0};
                return {Crlf({"Service successfully installed."}), "", 0};
            }
        }
        // A command that fits no service fails with 1, so a mistyped or unexpected one shows up as
        // an error instead of passing as a success.
        return {"", "'" + line + "' is not recognized as an internal or external command.\r\n", 1};
    }
};

}  // namespace tv::test
