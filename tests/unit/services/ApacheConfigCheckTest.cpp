/*
 * Checks how httpd's answer to a configuration test is judged, and what the start of Apache does
 * with the verdict. The first part feeds sample output through Judge, which splits it into lines
 * for JudgeApacheConfigTest, and compares the verdict, file and line. The rest runs RestartService
 * in a ConfigWorld, where services.apacheConfigTest scripts httpd's answer or a wrapped spawner
 * handler keeps httpd from running. These scripts must be in place before RestartService is
 * called, because the verdict decides whether "net start apachetv" is run.
 */
#include "services/ApacheConfigCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Text.h"
#include "services/ServiceControl.h"
#include "support/ServiceWorld.h"

namespace tv {
namespace {

using test::ServiceWorld;
using Lines = std::vector<std::string>;

// The views do not own their characters, so output has to stay alive until the judgement is made;
// the caller's string does that for the whole call.
ApacheConfigTest Judge(const std::string& output) {
    const std::vector<std::string_view> lines = SplitLineViews(output);
    return JudgeApacheConfigTest(lines);
}

TEST(JudgeApacheConfigTest, OnlySyntaxOkPassesAndASyntaxErrorIsPlaced) {
    struct Case {
        const char* name;
        std::string output;
        // True needs a "Syntax OK" line. The absence of an error is not enough: empty output gives
        // false.
        bool ok;
        std::string file;
        int line;
    } cases[] = {
        {"the usual answer", "Syntax OK\r\n", true, "", 0},
        {"a warning first (Debian's apache2)",
         "AH00558: apache2: Could not reliably determine the server's fully qualified domain name, using 127.0.1.1. "
         "Set the 'ServerName' directive globally to suppress this message\nSyntax OK\n",
         true, "", 0},
        {"an unknown directive",
         "AH00526: Syntax error on line 52 of C:/tv/apache/conf/httpd.conf:\r\nInvalid command 'Foo', perhaps "
         "misspelled or defined by a module not included in the server configuration\r\n",
         false, "C:/tv/apache/conf/httpd.conf", 52},
        {"in an included file", "AH00526: Syntax error on line 3 of C:/tv/tarvo/www/.tvaccess:\r\nExpected </Files> "
         "but saw end of file\r\n", false, "C:/tv/tarvo/www/.tvaccess", 3},
        {"no configuration file",
         "httpd.exe: Could not open configuration file C:/tv/apache/conf/httpd.conf: The system cannot find the file "
         "specified.\r\n",
         false, "", 0},
        {"nothing at all", "", false, "", 0},
        {"a line that only looks like it", "Syntax error on line x of y\r\n", false, "", 0},
        // httpd counts from 1; a lone carriage return ends a line, as in the fuzz find.
        {"line 0 places nothing", "Syntax error on line 0 of a.conf:\r\r\tSyntax error on line 0 of b.conf\rSyntax OK\r\n",
         true, "", 0},
        {"a real place after a line 0", "Syntax error on line 0 of a.conf:\rAH00526: Syntax error on line 4 of b.conf:\r\n",
         false, "b.conf", 4},
    };
    for (const Case& c : cases) {
        const ApacheConfigTest test = Judge(c.output);
        EXPECT_EQ(test.ok, c.ok) << c.name;
        EXPECT_EQ(test.file, c.file) << c.name;
        EXPECT_EQ(test.line, c.line) << c.name;
    }
}

// Apache's check before the start, in the start flow.
struct ConfigWorld : ServiceWorld {
    // The generated file as httpd names it (forward slashes).
    std::string ConfFileAsHttpdNamesIt() const {
        // Works on a copy, so the path in the context keeps its own separators.
        std::string file = ctx.ApacheConfig.ConfFile;
        for (char& c : file)
            if (c == '\\') c = '/';
        return file;
    }
};

TEST(ApacheConfigCheck, ASyntaxErrorIsNamedWithFileAndLineAndApacheIsNotStarted) {
    ConfigWorld w;
    // The log's last line sends the user to this template, since an edit to the generated file
    // would be lost at the next start.
    w.ctx.ApacheConfig.ConfTemplate = NativePath(w.bundle.Path() + "runner\\res\\apache\\conf\\httpd.conf");
    w.services.apacheConfigTest = {"",
                                   "AH00526: Syntax error on line 7 of " + w.ConfFileAsHttpdNamesIt() +
                                       ":\r\nInvalid command 'Foo', perhaps misspelled or defined by a module not "
                                       "included in the server configuration\r\n",
                                   1};
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Apache, false));
    EXPECT_EQ(w.Count("net start apachetv"), 0);
    // The place comes first, in httpd's spelling of the path, then httpd's own lines indented by
    // four spaces and without their line ends, then the template.
    EXPECT_EQ(w.LogLines(),
              (Lines{"正在启动服务：apachetv(P80)...端口:80...失败。",
                     "Apache 配置文件 " + w.ConfFileAsHttpdNamesIt() + " 第 7 行有语法错误，Apache 未启动：",
                     "    AH00526: Syntax error on line 7 of " + w.ConfFileAsHttpdNamesIt() + ":",
                     "    Invalid command 'Foo', perhaps misspelled or defined by a module not included in the server "
                     "configuration",
                     "该文件在每次启动时由模板 " + w.ctx.ApacheConfig.ConfTemplate + " 生成，请修改模板。"}));
    EXPECT_EQ(w.ctx.ApacheConfig.Status, "stopped");
}

TEST(ApacheConfigCheck, AnotherFailureIsShownWithoutAPlace) {
    ConfigWorld w;
    w.services.apacheConfigTest = {"", "httpd.exe: Could not open configuration file C:/tv/apache/conf/httpd.conf: "
                                       "The system cannot find the file specified.\r\n", 1};
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Apache, false));
    EXPECT_EQ(w.Count("net start apachetv"), 0);
    const Lines lines = w.LogLines();
    // An assertion rather than an expectation, because lines[1] and lines[2] below would read past
    // the end of a shorter log.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Apache 配置检查未通过，Apache 未启动：");
    EXPECT_EQ(lines[2], "    httpd.exe: Could not open configuration file C:/tv/apache/conf/httpd.conf: The system "
                        "cannot find the file specified.");
}

TEST(ApacheConfigCheck, AnHttpdThatCannotBeRunLeavesTheVerdictToTheStart) {
    ConfigWorld w;
    // Copied before the handler is replaced, so that the wrapper can still pass the other commands
    // on to the simulated service manager.
    auto serviceManager = w.spawner.handler;
    w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        // Matches the options of the configuration test; "sc" and "net" commands do not contain
        // them and go through as usual.
        if (request.commandLine.find(" -t -f ") != std::string::npos)
            throw platform::SystemError("Cannot run \"" + request.commandLine + "\" (system error 2)", 2);
        return serviceManager(request, reply);
    };
    // The failed run of httpd is no verdict on the configuration, so the start goes ahead and its
    // outcome counts.
    EXPECT_TRUE(RestartService(w.ctx, ServiceId::Apache, false));
    EXPECT_EQ(w.Count("net start apachetv"), 1);
}

TEST(ApacheConfigCheck, MysqlIsStartedWithoutIt) {
    ConfigWorld w;
    EXPECT_TRUE(RestartService(w.ctx, ServiceId::Mysql, false));
    for (const std::string& line : w.Trace()) EXPECT_EQ(line.find(" -t "), std::string::npos) << line;
}

}  // namespace
}  // namespace tv
