/*
 * Checks what the panel logs about a server that fails to start (who holds the port, what the
 * error log gained, which cure is offered) and about the product's answer to a request. Each test
 * first arranges a DiagnosisWorld: log files in its bundle, port holders in probe, failures on the
 * simulated Apache or MySQL. It then runs the whole path through StartAllServices, or calls
 * LogServerErrorLog or LogProductAnswer alone, and compares the log text. Files and their write
 * times must be in place before that call, because the choice of a log file and the split between
 * old and new lines depend on them.
 */
#include "services/StartDiagnosis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "stack/Language.h"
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
    // The ServiceWorld base is already built here, so bundle and ctx can be used. The paths lie
    // below the temporary bundle, which lets a test put a log where the code under test looks for
    // it.
    DiagnosisWorld() {
        ctx.ApacheConfig.LogDir = NativePath(bundle.Path() + "apache\\logs\\");
        ctx.MysqlConfig.Dir = NativePath(bundle.Path() + "mysql\\");
        ctx.ConfigIni = std::make_unique<TIniFile>(
            bundle.Write("runner/config.ini", "[product]\r\nid = tarvo\r\nmain = tarvo/\r\n"));
        // The test of the error log's tail writes this same text into a MySQL log and expects it
        // to be cut out, so the two must change together.
        ctx.UserConfiguration.ApacheAuthPassword = "Web_Secret_7";
    }
    // The log lines from the first one that contains the text on.
    Lines LinesFrom(const std::string& text) const {
        Lines lines = LogLines();
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        // Without a match, it is the end of lines and the result is an empty list, so a comparison
        // with expected lines fails. With a match the copy runs to the end of the log, so an
        // unexpected line after the report is noticed too.
        return Lines(it, lines.end());
    }
};

TEST(StartDiagnosis, ATakenPortWithoutAutomaticChangeIsNamedAfterTheFailedStart) {
    DiagnosisWorld w;
    w.ctx.UserConfiguration.AutoChangePort = false;
    w.probe.taken[80] = true;
    w.probe.listeners[80] = {true, 4120, "httpd.exe"};
    // A start makes two attempts, so it takes two failures to make it fail. The server writes
    // logOnStart at each attempt, which is why its two lines appear twice in the expected report.
    w.Apache().startFailures = 2;
    // Yesterday's failure stays out of today's report: only what each
    // attempt of this start wrote is shown.
    w.Apache().logFile = w.bundle.Write("apache/logs/error.log", "[core:error] AH00526: yesterday's syntax error\n");
    w.Apache().logOnStart =
        "(OS 10048)Only one usage of each socket address is normally permitted.  : AH00072: make_sock: "
        "could not bind to address 0.0.0.0:80\n"
        "AH00451: no listening sockets available, shutting down\n";
    EXPECT_FALSE(StartAllServices(w.ctx));
    // Log lines are shown behind four spaces, so this is the first line of logOnStart with that
    // indent.
    const std::string bindLine =
        "    (OS 10048)Only one usage of each socket address is normally permitted.  : AH00072: make_sock: "
        "could not bind to address 0.0.0.0:80";
    // Once, after both attempts, before the closing line.
    EXPECT_EQ(w.LinesFrom("端口 80 被"),
              (Lines{"端口 80 被 httpd.exe（PID 4120）占用。",
                     "Apache 错误日志（" + w.ctx.ApacheConfig.LogDir + "error.log）中自启动以来的新内容：", bindLine,
                     "    AH00451: no listening sockets available, shutting down", bindLine,
                     "    AH00451: no listening sockets available, shutting down",
                     // Trying again later would fail the same way: the cures instead.
                     "Apache（服务 apachetv）无法使用端口 80。解决办法：关闭程序 httpd.exe（PID 4120）；或者在“服务 > "
                     "配置端口”中勾选“自动更改端口号”，启动时会自动换用空闲端口。然后再启动。"}));
    // Two attempts failed, yet the holder of port 80 is looked up once, and no other port is
    // looked up.
    EXPECT_EQ(w.probe.lookedUp, (std::vector<int>{80}));
}

TEST(StartDiagnosis, APortHeldByAWindowsServiceIsNamedWithTheCuresInTheUsersLanguage) {
    // The MySQL of another installation, registered as the service MySQL80.
    for (const char* language : {"zh_cn", "en"}) {
        DiagnosisWorld w;
        // Loads the language files of the source tree, so the sentences expected below must match
        // zh_cn.ini and en.ini word for word.
        LoadLanguage(w.ctx, language, false, std::string(TV_SOURCE_DIR) + "/bundle/runner/");
        w.probe.taken[3306] = true;
        w.probe.listeners[3306] = {true, 2345, "mysqld.exe"};
        // The listener's PID 2345 is that of MySQL80 and not Dnscache's 1400, so the report names
        // the service, with the program and the PID beside it.
        w.probe.running = {{"Dnscache", "DNS Client", 1400}, {"MySQL80", "MySQL80", 2345}};
        w.Mysql().startFailures = 2;
        EXPECT_FALSE(StartAllServices(w.ctx));
        const Lines lines = w.LogLines();
        const bool english = std::string(language) == "en";
        EXPECT_THAT(lines, ::testing::Contains(english ? "Port 3306 is used by the service MySQL80 (mysqld.exe, PID 2345)."
                                                       : "端口 3306 被服务 MySQL80 占用（mysqld.exe，PID 2345）。"));
        // The cure depends on the holder: a service is to be stopped, while the test above asks to
        // close a program. As this is the last line, the general advice to try again later does
        // not follow it.
        EXPECT_EQ(lines.back(),
                  english ? "MySQL (service mysqltv) cannot use port 3306. To solve it: stop the service MySQL80, which "
                            "“Services > View Services” lists; or in “Services > Port Settings”, tick “Change ports "
                            "automatically” and the start moves it to a free port. Then start again."
                          : "MySQL（服务 mysqltv）无法使用端口 3306。解决办法：停止服务 MySQL80，可以在“服务 > 查看服务”中找到它；"
                            "或者在“服务 > 配置端口”中勾选“自动更改端口号”，启动时会自动换用空闲端口。然后再启动。")
            << language;
    }
}

TEST(StartDiagnosis, AServerThatHalfStartedOnItsOwnPortIsNoTakenPort) {
    DiagnosisWorld w;
    w.probe.taken[3306] = true;
    w.probe.listeners[3306] = {true, 2345, "mysqld.exe"};
    // The listener's PID belongs to mysqltv, the very service being started. The port is therefore
    // in its own hands, and neither a holder nor a cure for the port may be reported.
    w.probe.running = {{"mysqltv", "mysqltv", 2345}};
    w.Mysql().startFailures = 2;
    EXPECT_FALSE(StartAllServices(w.ctx));
    EXPECT_THAT(w.Log(), Not(HasSubstr("被服务 mysqltv 占用")));
    EXPECT_EQ(w.LogLines().back(), "启动失败，请稍后重试。");
}

TEST(StartDiagnosis, AFailedStartOnAFreePortShowsOnlyTheLog) {
    DiagnosisWorld w;
    w.Mysql().startFailures = 2;
    EXPECT_FALSE(StartAllServices(w.ctx));
    // Port 3306 is not marked as taken, so there is no holder to look for and the report goes
    // straight to the log.
    EXPECT_TRUE(w.probe.lookedUp.empty());
    // Nothing was written below mysql/data, so one line names the pattern that was searched. The
    // hint after it appears because Apache is running while MySQL is not.
    EXPECT_EQ(w.LinesFrom("MySQL"), (Lines{"未找到 MySQL 的错误日志：" + NativePath(w.ctx.MysqlConfig.Dir + "data\\*.err"),
                                           "Apache 在运行，MySQL 没有运行：可以停止 Apache，或再次启动。", "启动失败，请稍后重试。"}));
}

TEST(StartDiagnosis, AStartThatWroteNothingNewSaysSoAndANewLogFileIsAllNew) {
    // Apache's log has only old lines.
    DiagnosisWorld w;
    w.Apache().startFailures = 2;
    // Neither logFile nor logOnStart is set, so the two attempts add nothing to this file. Its old
    // line must not be shown as if it explained the present failure.
    w.bundle.Write("apache/logs/error.log", "[core:error] an old failure\r\n");
    EXPECT_FALSE(StartAllServices(w.ctx));
    EXPECT_EQ(w.LinesFrom("Apache 错误日志"),
              (Lines{"Apache 错误日志（" + w.ctx.ApacheConfig.LogDir + "error.log）自启动以来没有新内容。",
                     "启动失败，请稍后重试。"}));

    // MySQL writes its log into a new file at the start: all of it is this start's.
    DiagnosisWorld fresh;
    fresh.bundle.Write("mysql/data/OLD.err", "an old start\n");
    fresh.Mysql().startFailures = 2;
    // HOST.err does not exist before the start, so there is no old part to leave out: the lines of
    // both attempts are expected.
    fresh.Mysql().logFile = NativePath(fresh.ctx.MysqlConfig.Dir + "data\\HOST.err");
    fresh.Mysql().logOnStart = "[ERROR] Can't start server: Bind on TCP/IP port: Address already in use\n";
    namespace fs = std::filesystem;
    // Both files match *.err and the newest one is taken. Moving OLD.err back an hour keeps that
    // choice from resting on two write times that might be equal.
    fs::last_write_time(fresh.bundle.Path() + "mysql/data/OLD.err", fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_FALSE(StartAllServices(fresh.ctx));
    EXPECT_EQ(fresh.LinesFrom("MySQL 错误日志"),
              (Lines{"MySQL 错误日志（" + fresh.Mysql().logFile + "）中自启动以来的新内容：",
                     "    [ERROR] Can't start server: Bind on TCP/IP port: Address already in use",
                     "    [ERROR] Can't start server: Bind on TCP/IP port: Address already in use",
                     "Apache 在运行，MySQL 没有运行：可以停止 Apache，或再次启动。", "启动失败，请稍后重试。"}));
}

TEST(StartDiagnosis, MySqlsErrorLogIsTheOneMyIniNames) {
    // The cases cover how the option is read: a full path; a [client] entry and a # line that are
    // ignored, with a section name in mixed case, an underscore for the hyphen and quotes around
    // the value; a repeated option, where the later value wins and "host" without an ending
    // becomes host.err; and a comment behind the section name.
    struct Case {
        const char* ini;  // %D: the data folder, as the server's own path
        const char* log;  // the file the server writes, in its data folder
    } cases[] = {
        {"[mysqld]\r\nport=3306\r\nlog-error=%Dmysql_error.log\r\n", "mysql_error.log"},
        {"[client]\nlog-error=client.log\n[MySQLd]\n# log-error=old.log\nlog_error = \"own.log\"\n", "own.log"},
        {"[mysqld]\nlog-error=first.log\nlog-error=host\n", "host.err"},
        {"[mysqld]  # the server\nlog_error=server.log\n", "server.log"},
    };
    for (const Case& c : cases) {
        DiagnosisWorld w;
        const std::string dataDir = NativePath(w.ctx.MysqlConfig.Dir + "data\\");
        std::string ini = c.ini;
        // Just the first case holds %D. Its two characters give way to the absolute data folder,
        // which is not known before the world exists; the other cases name a file relative to that
        // folder.
        if (const std::size_t at = ini.find("%D"); at != std::string::npos) ini.replace(at, 2, dataDir);
        w.bundle.Write("mysql/my.ini", ini);
        const std::string log = w.bundle.Write(std::string("mysql/data/") + c.log, "[ERROR] Can't start server\n");
        // A newer *.err beside it is not the server's log (another name on a
        // file system that ignores case, too); newer by an hour, not by the
        // order of two writes that a coarse clock may give one time.
        const std::string other = w.bundle.Write("mysql/data/OTHERHOST.err", "[Note] not this one\n");
        namespace fs = std::filesystem;
        fs::last_write_time(other, fs::last_write_time(log) + std::chrono::hours(1));
        // No start came before this call, so the heading speaks of the last lines and not of what
        // is new since the start.
        LogServerErrorLog(w.ctx, ServiceId::Mysql);
        EXPECT_EQ(w.LogLines(), (Lines{"MySQL 错误日志（" + dataDir + c.log + "）的最后几行：",
                                       "    [ERROR] Can't start server"}))
            << c.ini;
    }
}

TEST(StartDiagnosis, TheErrorLogTailIsShortDecodedAndFreeOfPasswords) {
    DiagnosisWorld w;
    // The newest *.err of MySQL's data folder is the last start's.
    std::string older = w.bundle.Write("mysql/data/OLDHOST.err", "old start\n");
    std::string text;
    for (int i = 1; i <= 15; ++i) text += "line " + std::to_string(i) + "\n";
    // An empty line and one of three spaces: neither is shown, nor do they use up places in the
    // tail.
    text += "\n   \n";
    text += "[ERROR] Access denied, password 'Web_Secret_7' and Strong_Pw_1\n";
    // The tab is kept, while the bell and escape characters each become a space. Together with the
    // space already behind the bell, that gives the two spaces expected in lines[9].
    text += std::string("tab\there, bell\x07 escape\x1b[0m\n");
    text += std::string(2000, 'x') + "\n";
    std::string newest = w.bundle.Write("mysql/data/HOST.err", text);
    // Written after HOST.err but without the .err ending, so it must not be taken for the newest
    // log.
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
    // The first line takes 200004 bytes and the three short ones 27, so a read of just the file's
    // end begins inside the run of y.
    std::string log = "\xE4\xB8\xAD" + std::string(200000, 'y') + "\n";
    for (int i = 0; i < 3; ++i) log += "端口 " + std::to_string(i) + "\n";
    big.bundle.Write("apache/logs/error.log", log);
    LogServerErrorLog(big.ctx, ServiceId::Apache);
    EXPECT_EQ(big.LogLines(), (Lines{"Apache 错误日志（" + big.ctx.ApacheConfig.LogDir + "error.log）的最后几行：",
                                     "    端口 0", "    端口 1", "    端口 2"}));

    DiagnosisWorld empty;
    // The file exists but has no line with text, so it is reported as empty and not as missing.
    empty.bundle.Write("apache/logs/error.log", "\r\n");
    LogServerErrorLog(empty.ctx, ServiceId::Apache);
    EXPECT_EQ(empty.LogLines(), (Lines{"Apache 的错误日志是空的：" + empty.ctx.ApacheConfig.LogDir + "error.log"}));
}

TEST(StartDiagnosis, TheProductIsAskedOnceAndTheAnswerLogged) {
    // An answer is not enough: 200 and 401 count as a working product, 500 and 302 do not. The
    // redirect is reported as it came and not followed, as the single request shows.
    struct Case {
        platform::HttpProbe answer;
        std::string line;
    } cases[] = {
        {{Outcome::Answered, 200}, "塔沃已响应（http://127.0.0.1:8080/tarvo/，HTTP 200）。"},
        // The way in asks for the login: no error.
        {{Outcome::Answered, 401}, "塔沃已响应（http://127.0.0.1:8080/tarvo/）：它要求登录，用户名和密码见窗口底部。"},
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
        // A product that does not answer is reported in the log alone, without a message to the
        // user.
        EXPECT_TRUE(w.prompts.messages.empty());
    }

    // A start page with characters that may not stand in a request line.
    DiagnosisWorld w;
    w.ctx.ConfigIni = std::make_unique<TIniFile>(
        w.bundle.Write("runner/config.ini", "[product]\r\nmain = my shop/index.php?page=1\r\n"));
    LogProductAnswer(w.ctx);
    // The space becomes %20, while the slash, question mark and equals sign stay, so path and
    // query keep their meaning.
    EXPECT_EQ(w.probe.requested, Lines{"127.0.0.1:80/my%20shop/index.php?page=1"});
}

}  // namespace
}  // namespace tv
