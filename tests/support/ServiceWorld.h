// A FakeWorld with the scripted service manager behind the runner (every
// other program is unknown to it), recording one trace of the command lines
// and pauses in their order. A temporary bundle holds the templates and the
// product's database configuration.
#pragma once

#include <string>
#include <vector>

#include "core/Text.h"
#include "support/FakeServiceManager.h"
#include "support/Fakes.h"

namespace tv::test {

class ServiceWorld : public FakeWorld {
public:
    TempDir bundle;
    FakeServiceManager services{ctx};
    std::vector<std::string> trace;  // command lines and "pause N", in order

    ServiceWorld() {
        const std::string& root = bundle.Path();
        ctx.OsEnvironment.Location = root;
        ctx.OsEnvironment.RunnerLocation = root + "runner/";
        ctx.ApacheConfig.Exe = NativePath(root + "apache\\bin\\httpd.exe");
        ctx.ApacheConfig.ConfTemplate = bundle.Write("runner/res/apache/conf/httpd.conf", "Listen %APACHE_PORT%\r\n");
        ctx.ApacheConfig.ConfFile = bundle.Write("apache/conf/httpd.conf", "old\r\n");
        ctx.MysqlConfig.Exe = NativePath(root + "mysql\\bin\\mysqld.exe");
        ctx.MysqlConfig.IniTemplate = bundle.Write("runner/res/mysql/my.ini", "port = %MYSQL_PORT%\r\n");
        ctx.MysqlConfig.IniFile = bundle.Write("mysql/my.ini", "old\r\n");
        ctx.PhpConfig.IniTemplate = bundle.Write("runner/res/php/php.ini", "mysqli.default_port = %MYSQL_PORT%\r\n");
        ctx.PhpConfig.IniFile = bundle.Write("php/php.ini", "old\r\n");
        ctx.ProductSystemConfig.Id = "tarvo";
        ctx.ProductSystemConfig.Title = "塔沃";
        ctx.ProductSystemConfig.MyConfigFile = bundle.Write("tarvo/config/my.php", MyPhp(3306, "Strong_Pw_1"));
        ctx.UserConfiguration.EnableApacheAuth = false;
        probe.serving = [this](int port) { return services.Accepting(port); };
        files.present = [this](const std::string& program) { return services.ProgramPresent(program); };
        Apache().state = SimService::State::Stopped;
        Mysql().state = SimService::State::Stopped;
        spawner.handler = [this](const platform::SpawnRequest& request, ScriptedSpawner::Reply& reply) {
            FlushPauses();
            trace.push_back(request.commandLine);
            if (!services.Answer(request.commandLine, reply))
                reply = {"", "'" + request.commandLine + "' is not recognized as an internal or external command.\r\n", 1};
            return true;
        };
    }

    static std::string MyPhp(int port, const std::string& password) {
        return "<?php\r\n$config->db->port = '" + std::to_string(port) + "';\r\n$config->db->password = '" + password +
               "';\r\n";
    }

    SimService& Apache() { return services[ctx.ApacheConfig.ServiceName]; }
    SimService& Mysql() { return services[ctx.MysqlConfig.ServiceName]; }

    // The trace with the pauses made after the last command.
    const std::vector<std::string>& Trace() {
        FlushPauses();
        return trace;
    }
    // Just the pauses (milliseconds), in order.
    const std::vector<unsigned>& Pauses() const { return clock.pauses; }

    // The activity log's lines (the log starts with a line break, which
    // starts no line of its own).
    std::vector<std::string> LogLines() const {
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

    int Count(const std::string& commandLine) {
        int n = 0;
        for (const auto& line : Trace()) n += line == commandLine;
        return n;
    }

    // The command lines that concern one service.
    std::vector<std::string> CommandsFor(const std::string& serviceName) {
        std::vector<std::string> lines;
        for (const auto& line : Trace())
            if (line.find(serviceName) != std::string::npos) lines.push_back(line);
        return lines;
    }

private:
    std::size_t pausesSeen_ = 0;

    void FlushPauses() {
        for (; pausesSeen_ < clock.pauses.size(); ++pausesSeen_)
            trace.push_back("pause " + std::to_string(clock.pauses[pausesSeen_]));
    }
};

}  // namespace tv::test
