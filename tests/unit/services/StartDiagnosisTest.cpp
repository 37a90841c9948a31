#include "services/StartDiagnosis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ServiceWorld.h"
#include "app/StackFlow.h"

namespace tv {
namespace {

using test::ServiceWorld;
using ::testing::HasSubstr;
using ::testing::Not;
using Outcome = platform::HttpProbe::Outcome;
using Lines = std::vector<std::string>;

// A world whose servers keep their logs in the temporary bundle.
struct DiagnosisWorld : ServiceWorld {
    DiagnosisWorld() {
        ctx.ApacheConfig.LogDir = NativePath(bundle.Path() + "apache\\logs\\");
        ctx.MysqlConfig.Dir = NativePath(bundle.Path() + "mysql\\");
        ctx.ConfigIni = std::make_unique<TIniFile>(
            bundle.Write("runner/config.ini", "[product]\r\nid = tarvo\r\nmain = tarvo/\r\n"));
        ctx.UserConfiguration.ApacheAuthPassword = "Web_Secret_7";
    }
    // The log lines from the first one that contains the text on.
    Lines LinesFrom(const std::string& text) const {
        Lines lines = LogLines();
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return Lines(it, lines.end());
    }
};

TEST(StartDiagnosis, TheHolderOfAPortIsNamedByProgramAndPid) {
    struct Case {
        bool found;
        unsigned long pid;
        const char* program;
        const char* text;
    } cases[] = {
        {true, 4, "System", "端口 80 被 System（PID 4）占用。"},
        {true, 4120, "httpd.exe", "端口 80 被 httpd.exe（PID 4120）占用。"},
        // Access denied: the PID alone.
        {true, 912, "", "端口 80 被进程 PID 912 占用（无法读取程序名称）。"},
        {true, 0, "", "端口 80 已被其他程序占用（无法确定是哪个程序）。"},
        {false, 0, "", "端口 80 已被其他程序占用（无法确定是哪个程序）。"},
    };
    for (const Case& c : cases) {
        DiagnosisWorld w;
        w.probe.listeners[80] = {c.found, c.pid, c.program};
        EXPECT_EQ(PortOwnerText(w.ctx, 80), c.text);
    }
    // In the user's language.
    DiagnosisWorld w;
    w.ctx.Language.Catalogue = std::make_unique<NameValueTable>();
    w.ctx.Language.Catalogue->Set("message/portUsedBy", "Port %d is used by %s (PID %d).");
    w.probe.listeners[8080] = {true, 4120, "httpd.exe"};
    EXPECT_EQ(PortOwnerText(w.ctx, 8080), "Port 8080 is used by httpd.exe (PID 4120).");
}

TEST(StartDiagnosis, ATakenPortWithoutAutomaticChangeIsNamedAfterTheFailedStart) {
    DiagnosisWorld w;
    w.ctx.UserConfiguration.AutoChangePort = false;
    w.probe.taken[80] = true;
    w.probe.listeners[80] = {true, 4120, "httpd.exe"};
    w.Apache().startFailures = 2;
    // Yesterday's failure stays out of today's report: only what each
    // attempt of this start wrote is shown.
    w.Apache().logFile = w.bundle.Write("apache/logs/error.log", "[core:error] AH00526: yesterday's syntax error\n");
    w.Apache().logOnStart =
        "(OS 10048)Only one usage of each socket address is normally permitted.  : AH00072: make_sock: "
        "could not bind to address 0.0.0.0:80\n"
        "AH00451: no listening sockets available, shutting down\n";
    EXPECT_FALSE(StartAllServices(w.ctx));
    const std::string bindLine =
        "    (OS 10048)Only one usage of each socket address is normally permitted.  : AH00072: make_sock: "
        "could not bind to address 0.0.0.0:80";
    // Once, after both attempts, before the closing line.
    EXPECT_EQ(w.LinesFrom("端口 80 被"),
              (Lines{"端口 80 被 httpd.exe（PID 4120）占用。",
                     "Apache 错误日志（" + w.ctx.ApacheConfig.LogDir + "error.log）中自启动以来的新内容：", bindLine,
                     "    AH00451: no listening sockets available, shutting down", bindLine,
                     "    AH00451: no listening sockets available, shutting down", "启动失败，请稍后重试。"}));
    EXPECT_EQ(w.probe.lookedUp, (std::vector<int>{80}));
}

TEST(StartDiagnosis, AFailedStartOnAFreePortShowsOnlyTheLog) {
    DiagnosisWorld w;
    w.Mysql().startFailures = 2;
    EXPECT_FALSE(StartAllServices(w.ctx));
    EXPECT_TRUE(w.probe.lookedUp.empty());
    EXPECT_EQ(w.LinesFrom("MySQL"), (Lines{"未找到 MySQL 的错误日志：" + NativePath(w.ctx.MysqlConfig.Dir + "data\\*.err"),
                                           "启动失败，请稍后重试。", "Apache 在运行，MySQL 没有运行：可以停止 Apache，或再次启动。"}));
}

TEST(StartDiagnosis, AStartThatWroteNothingNewSaysSoAndANewLogFileIsAllNew) {
    // Apache's log has only old lines.
    DiagnosisWorld w;
    w.Apache().startFailures = 2;
    w.bundle.Write("apache/logs/error.log", "[core:error] an old failure\r\n");
    EXPECT_FALSE(StartAllServices(w.ctx));
    EXPECT_EQ(w.LinesFrom("Apache 错误日志"),
              (Lines{"Apache 错误日志（" + w.ctx.ApacheConfig.LogDir + "error.log）自启动以来没有新内容。",
                     "启动失败，请稍后重试。"}));

    // MySQL writes its log into a new file at the start: all of it is this start's.
    DiagnosisWorld fresh;
    fresh.bundle.Write("mysql/data/OLD.err", "an old start\n");
    fresh.Mysql().startFailures = 2;
    fresh.Mysql().logFile = NativePath(fresh.ctx.MysqlConfig.Dir + "data\\HOST.err");
    fresh.Mysql().logOnStart = "[ERROR] Can't start server: Bind on TCP/IP port: Address already in use\n";
    namespace fs = std::filesystem;
    fs::last_write_time(fresh.bundle.Path() + "mysql/data/OLD.err", fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_FALSE(StartAllServices(fresh.ctx));
    EXPECT_EQ(fresh.LinesFrom("MySQL 错误日志"),
              (Lines{"MySQL 错误日志（" + fresh.Mysql().logFile + "）中自启动以来的新内容：",
                     "    [ERROR] Can't start server: Bind on TCP/IP port: Address already in use",
                     "    [ERROR] Can't start server: Bind on TCP/IP port: Address already in use",
                     "启动失败，请稍后重试。", "Apache 在运行，MySQL 没有运行：可以停止 Apache，或再次启动。"}));
}

TEST(StartDiagnosis, TheErrorLogTailIsShortDecodedAndFreeOfPasswords) {
    DiagnosisWorld w;
    // The newest *.err of MySQL's data folder is the last start's.
    std::string older = w.bundle.Write("mysql/data/OLDHOST.err", "old start\n");
    std::string text;
    for (int i = 1; i <= 15; ++i) text += "line " + std::to_string(i) + "\n";
    text += "\n   \n";
    text += "[ERROR] Access denied, password 'Web_Secret_7' and Strong_Pw_1\n";
    text += std::string("tab\there, bell\x07 escape\x1b[0m\n");
    text += std::string(2000, 'x') + "\n";
    std::string newest = w.bundle.Write("mysql/data/HOST.err", text);
    w.bundle.Write("mysql/data/HOST.pid", "1\n");
    namespace fs = std::filesystem;
    fs::last_write_time(older, fs::last_write_time(newest) - std::chrono::hours(1));

    LogServerErrorLog(w.ctx, ServiceId::Mysql);
    Lines lines = w.LogLines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "MySQL 错误日志（" + NativePath(w.ctx.MysqlConfig.Dir + "data\\HOST.err") + "）的最后几行：");
    EXPECT_EQ(lines[1], "    line 9");
    EXPECT_EQ(lines[7], "    line 15");
    EXPECT_EQ(lines[8], "    [ERROR] Access denied, password '' and ") << "both passwords removed";
    EXPECT_EQ(lines[9], "    tab\there, bell  escape [0m");
    EXPECT_EQ(lines[10], "    " + std::string(400, 'x') + "...");

    // Only the end of a long log is read; its first, cut line is dropped.
    DiagnosisWorld big;
    std::string log = "\xE4\xB8\xAD" + std::string(200000, 'y') + "\n";
    for (int i = 0; i < 3; ++i) log += "端口 " + std::to_string(i) + "\n";
    big.bundle.Write("apache/logs/error.log", log);
    LogServerErrorLog(big.ctx, ServiceId::Apache);
    EXPECT_EQ(big.LogLines(), (Lines{"Apache 错误日志（" + big.ctx.ApacheConfig.LogDir + "error.log）的最后几行：",
                                     "    端口 0", "    端口 1", "    端口 2"}));

    DiagnosisWorld empty;
    empty.bundle.Write("apache/logs/error.log", "\r\n");
    LogServerErrorLog(empty.ctx, ServiceId::Apache);
    EXPECT_EQ(empty.LogLines(), (Lines{"Apache 的错误日志是空的：" + empty.ctx.ApacheConfig.LogDir + "error.log"}));
}

TEST(StartDiagnosis, TheProductIsAskedOnceAndTheAnswerLogged) {
    struct Case {
        platform::HttpProbe answer;
        std::string line;
    } cases[] = {
        {{Outcome::Answered, 200}, "塔沃已响应（http://127.0.0.1:8080/tarvo/，HTTP 200）。"},
        {{Outcome::Answered, 401}, "塔沃已响应（http://127.0.0.1:8080/tarvo/，HTTP 401）。"},
        {{Outcome::Answered, 500}, "塔沃没有正常响应：http://127.0.0.1:8080/tarvo/ 返回了 HTTP 500。"},
        {{Outcome::Answered, 302}, "塔沃没有正常响应：http://127.0.0.1:8080/tarvo/ 返回了 HTTP 302。"},
        {{Outcome::NoConnection, 0}, "塔沃没有响应：无法连接到 http://127.0.0.1:8080/tarvo/。"},
        {{Outcome::NoAnswer, 0}, "塔沃没有响应：http://127.0.0.1:8080/tarvo/ 在 3 秒内没有应答。"},
        {{Outcome::NotHttp, 0}, "塔沃没有响应：http://127.0.0.1:8080/tarvo/ 的应答不是 HTTP。"},
    };
    for (const Case& c : cases) {
        DiagnosisWorld w;
        w.ctx.ApacheConfig.Port = 8080;
        w.probe.answers[8080] = c.answer;
        LogProductAnswer(w.ctx);
        EXPECT_EQ(w.LogLines(), Lines{c.line});
        EXPECT_EQ(w.probe.requested, Lines{"127.0.0.1:8080/tarvo/"}) << "one request, no retry";
        EXPECT_TRUE(w.prompts.messages.empty());
    }

    // A start page with characters that may not stand in a request line.
    DiagnosisWorld w;
    w.ctx.ConfigIni = std::make_unique<TIniFile>(
        w.bundle.Write("runner/config.ini", "[product]\r\nmain = my shop/index.php?page=1\r\n"));
    LogProductAnswer(w.ctx);
    EXPECT_EQ(w.probe.requested, Lines{"127.0.0.1:80/my%20shop/index.php?page=1"});
}

}  // namespace
}  // namespace tv
