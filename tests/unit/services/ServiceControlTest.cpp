/*
 * Checks how a service is started, stopped and removed, including the commands run, their order,
 * the log and the result. ServiceWorld simulates the service manager: a test sets a service's
 * state and the failures it should meet, calls one of the operations, and compares the recorded
 * commands and log lines. The operations build on one another, as RestartService may stop, remove
 * and install a service before starting it, and UninstallService stops it first. After a change of
 * state the service is queried again until the new state is seen, and waiting runs on a virtual
 * clock. Most expectations are exact lists, so an added query or a reordered step fails a test.
 */
#include "services/ServiceControl.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ServiceWorld.h"
#include "core/Text.h"

namespace tv {
namespace {

using test::ServiceWorld;
using test::SimService;
using State = SimService::State;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

using Lines = std::vector<std::string>;

// The command expected for installing Apache as a service. The path is built from the bundle's
// location, which can differ from one world to the next.
std::string ApacheInstaller(ServiceWorld& w) {
    return NativePath(w.ctx.OsEnvironment.Location + "apache\\bin\\httpd.exe") + " -k install -n apachetv";
}

// Apache's check of the generated configuration, before each start.
std::string ConfigTestCommand(ServiceWorld& w) {
    // The executable, the configuration file and the server root all have to be those of this
    // bundle, so the command is put together from the context instead of being a fixed text.
    const std::string& root = w.ctx.OsEnvironment.Location;
    return NativePath(root + "apache\\bin\\httpd.exe") + " -t -f " + w.ctx.ApacheConfig.ConfFile + " -d " +
           NativePath(root + "apache");
}

// ---- RestartService ----

TEST(RestartService, StoppedServiceOnAFreePortIsCheckedStartedAndFoundReadyWithoutAPause) {
    ServiceWorld w;
    w.ctx.UserConfiguration.AutoChangePort = true;
    w.ctx.DebugMode = 1;
    EXPECT_TRUE(RestartService(w.ctx, ServiceId::Apache, false));
    // The state is read first, then "sc qc" tells whose registration it is, and the configuration
    // is tested before the start. The last query confirms that the service is running.
    EXPECT_EQ(w.Trace(), (Lines{"sc query apachetv", "sc qc apachetv", ConfigTestCommand(w), "net start apachetv",
                                "sc query apachetv"}));
    // One probe of port 80 was enough, as the simulated service answers at once.
    EXPECT_EQ(w.probe.readinessProbes, (std::vector<int>{80}));
    EXPECT_EQ(w.LogLines(), (Lines{"正在启动服务：apachetv(P80)...端口:80...", "成功启动服务，端口号为：80"}));
    EXPECT_EQ(w.ctx.ApacheConfig.Status, "running");
    EXPECT_THAT(w.console.Text(), HasSubstr("\r\n> RestartService: apachetv:force "));
    EXPECT_THAT(w.console.Text(), HasSubstr("\r\n  RestartService Result: true"));
}

TEST(RestartService, MovedPortShowsTheOldPortInTheStartTextAndTheNewOneOnSuccess) {
    // From 3306 the search starts at 3308; from any other port at 3307.
    // After the outcome, who held the port that was left.
    struct Case {
        // The port in effect before the start. It also appears in the start line, which is begun
        // before the port is resolved.
        int current;
        int moved;
        // Whether the probe can name the program on the old port. If not, the line says that the
        // holder could not be determined.
        bool held;
        std::string holderLine;
    };
    const std::vector<Case> cases{{3306, 3308, true, "端口 3306 被 mysqld.exe（PID 4120）占用。"},
                                  {3310, 3307, false, "端口 3310 已被其他程序占用（无法确定是哪个程序）。"}};
    for (const auto& c : cases) {
        ServiceWorld w;
        w.ctx.UserConfiguration.AutoChangePort = true;
        w.ctx.MysqlConfig.Port = w.ctx.UserConfiguration.MysqlPort = c.current;
        // This makes the port check fail. The listener below is set separately, because it is what
        // gives the holder a name.
        w.probe.taken[c.current] = true;
        if (c.held) w.probe.listeners[c.current] = {true, 4120, "mysqld.exe"};
        EXPECT_TRUE(RestartService(w.ctx, ServiceId::Mysql, false));
        const std::string current = std::to_string(c.current), moved = std::to_string(c.moved);
        // The holder's line comes after the success line, so that the outcome of the start is not
        // delayed by the explanation.
        EXPECT_EQ(w.LogLines(), (Lines{"正在启动服务：mysqltv(P" + current + ")...端口 " + current +
                                           " 已被占用（已有程序在接受连接）...已更换端口...",
                                       "成功启动服务，端口号为：" + moved, c.holderLine}));
        EXPECT_EQ(w.ctx.MysqlConfig.Port, c.moved);
        EXPECT_EQ(w.bundle.Read("mysql/my.ini"), "port = " + moved + "\r\n");
        // The product's own configuration must follow the move, or it would go on connecting to
        // the old port.
        EXPECT_THAT(w.bundle.Read("tarvo/config/my.php"), HasSubstr("'" + moved + "'"));
    }
}

TEST(RestartService, APortMovedOnTheSecondAttemptNamesOnlyARealHolder) {
    // A second attempt moves a free port too: nobody to name then.
    for (bool held : {false, true}) {
        ServiceWorld w;
        w.ctx.UserConfiguration.AutoChangePort = true;
        // The listener is set but the port is not marked as taken: a second attempt leaves 80
        // without checking it, and the holder is looked up separately.
        if (held) w.probe.listeners[80] = {true, 5312, "skype.exe"};
        // One failed start, so that the log also shows the holder's line after the service
        // manager's reason and not before it.
        w.Apache().startFailures = 1;
        EXPECT_FALSE(RestartService(w.ctx, ServiceId::Apache, true));
        // No line about an unknown holder is expected for the free port, unlike in the test above,
        // where the port had been found taken.
        Lines expected{"再次尝试启动服务：apachetv(P80)...更换端口...失败。", "net start apachetv 失败：The process terminated unexpectedly（错误 1067）。"};
        if (held) expected.push_back("端口 80 被 skype.exe（PID 5312）占用。");
        EXPECT_EQ(w.LogLines(), expected) << held;
    }
}

TEST(RestartService, MissingServiceIsInstalledThenStarted) {
    ServiceWorld w;
    w.Apache().state = State::Missing;
    EXPECT_TRUE(RestartService(w.ctx, ServiceId::Apache, false));
    // The first query finds the service missing and the second is the installation's own. The
    // third, after the installer, confirms that the service is there, and from "sc qc" on the
    // start takes its usual course.
    EXPECT_EQ(w.Trace(), (Lines{"sc query apachetv", "sc query apachetv", ApacheInstaller(w), "sc query apachetv",
                                "sc qc apachetv", ConfigTestCommand(w), "net start apachetv", "sc query apachetv"}));
    EXPECT_EQ(w.LogLines(), (Lines{"正在安装服务：apachetv...成功安装服务。", "正在启动服务：apachetv(P80)...端口:80...",
                                   "成功启动服务，端口号为：80"}));
}

TEST(RestartService, ServiceThatCannotBeInstalledIsNotStarted) {
    ServiceWorld w;
    w.Mysql().state = State::Missing;
    // The installer runs but fails, so the service is still missing afterwards and there is
    // nothing to start.
    w.Mysql().installFails = true;
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Mysql, false));
    EXPECT_EQ(w.Count("net start mysqltv"), 0);
    // Only the installation's own outcome with the installer's words, no
    // start text and no "失败。" of a start.
    EXPECT_EQ(w.LogLines(), (Lines{"正在安装服务：mysqltv...安装失败。", "    OpenSCManager failed: Access is denied.",
                                   "控制面板需要管理员权限：请关闭它，然后右键点击 tvpanel.exe，选择“以管理员身份运行”。"}));
}

TEST(RestartService, RunningServiceIsStoppedAndStartedAgain) {
    ServiceWorld w;
    // The simulated services are stopped unless a test says otherwise, so a running one has to be
    // asked for.
    w.Apache().state = State::Running;
    EXPECT_TRUE(RestartService(w.ctx, ServiceId::Apache, false));
    // The stop's wait finds it stopped with the port free at once; no pause anywhere.
    // Whose it is is asked before it is stopped.
    EXPECT_EQ(w.Trace(), (Lines{"sc query apachetv", "sc qc apachetv", "net stop apachetv", "sc query apachetv",
                                ConfigTestCommand(w), "net start apachetv", "sc query apachetv"}));
    EXPECT_EQ(w.LogLines(), (Lines{"正在停止服务：apachetv...服务已停止。", "正在启动服务：apachetv(P80)...端口:80...",
                                   "成功启动服务，端口号为：80"}));
}

TEST(RestartService, RunningServiceThatRefusesToStopCountsAsRunningWithoutAStart) {
    ServiceWorld w;
    w.Apache().state = State::Running;
    w.Apache().refusesStop = true;
    // True because the service is still running, though not restarted. A false here would report a
    // working service as failed.
    EXPECT_TRUE(RestartService(w.ctx, ServiceId::Apache, false));
    EXPECT_EQ(w.Count("net start apachetv"), 0);
    EXPECT_EQ(w.LogLines(), (Lines{"正在停止服务：apachetv...", "无法停止服务，当前状态为：running..."}));
    EXPECT_TRUE(w.Pauses().empty()) << "a refusal is not waited out";
}

TEST(RestartService, ForeignRegistrationDeclinedEndsWithFalseAndNothingMore) {
    ServiceWorld w;
    w.ctx.DebugMode = 1;
    // A path outside this bundle marks the registration as belonging to another one, and that
    // brings up the question.
    w.Apache().binaryPath = "C:\\other\\apache\\bin\\httpd.exe";
    // Answers are scripted ahead of the call, one for each question; this one declines.
    w.prompts.confirmAnswers = {false};
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Apache, false));
    // The specified question, then the service and both folders; nothing of
    // the other bundle's runs, so Yes stays the default.
    EXPECT_EQ(w.prompts.confirms,
              (Lines{"服务安装路径不正确。是否重新安装？\n服务 apachetv 是从 C:\\other\\ 中的程序包注册的，不是本程序包（" +
                     w.ctx.OsEnvironment.Location + "）的。"}));
    EXPECT_EQ(w.prompts.confirmDefaults, (std::vector<DefaultAnswer>{DefaultAnswer::Yes}));
    // After "No" the service of the other bundle is left as it is: nothing is stopped, deleted or
    // started.
    EXPECT_EQ(w.Trace(), (Lines{"sc query apachetv", "sc qc apachetv"}));
    EXPECT_EQ(w.LogLines(), (Lines{"apachetv 由 C:\\other\\ 中的程序包注册，在那里运行。", "服务安装路径不正确。"}));
    // The closing debug line belongs to the end of the normal course, which this early return does
    // not reach.
    EXPECT_THAT(w.console.Text(), Not(HasSubstr("RestartService Result")));
}

TEST(RestartService, ForeignRegistrationAcceptedIsReplacedEachStepAwaitedThenStarted) {
    ServiceWorld w;
    w.Mysql().binaryPath = "C:\\other\\mysql\\bin\\mysqld.exe";
    w.prompts.confirmAnswers = {true};
    EXPECT_TRUE(RestartService(w.ctx, ServiceId::Mysql, false));
    const Lines trace = w.Trace();
    // A second deletion would mean that the first one had not been seen to succeed.
    EXPECT_EQ(w.Count("sc delete mysqltv"), 1);
    EXPECT_TRUE(w.Pauses().empty()) << "each state was there at the first query";
    // Removal, the query that finds it gone, installation, the query that finds it there, then the start.
    auto at = [&](const std::string& line) { return std::find(trace.begin(), trace.end(), line) - trace.begin(); };
    const auto del = at("sc delete mysqltv");
    // std::find gives the end when the line is missing, so del would equal the size of the trace
    // and the test stops here instead of indexing past it. The cast avoids comparing a signed with
    // an unsigned value.
    ASSERT_LT(del + 5, static_cast<long>(trace.size()));
    EXPECT_EQ(trace[del + 1], "sc query mysqltv");
    EXPECT_EQ(trace[del + 2], "sc query mysqltv");  // InstallService asks first
    EXPECT_THAT(trace[del + 3], HasSubstr("mysqld.exe --install mysqltv"));
    EXPECT_EQ(trace[del + 4], "sc query mysqltv");
    EXPECT_EQ(trace[del + 5], "net start mysqltv");
    EXPECT_EQ(w.LogLines(),
              (Lines{"mysqltv 由 C:\\other\\ 中的程序包注册，在那里运行。", "服务安装路径不正确。",
                     "正在停止服务：mysqltv...服务已停止。", "正在卸载服务：mysqltv...成功卸载。",
                     "正在安装服务：mysqltv...成功安装服务。", "正在启动服务：mysqltv(P3306)...端口:3306...",
                     "成功启动服务，端口号为：3306"}));
}

TEST(RestartService, UnknownStatusGivesFalseWithoutAStartAndSaysWhy) {
    ServiceWorld w;
    w.Apache().state = State::Unknown;  // the query is refused: access denied
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Apache, false));
    // Even the registration is still asked about, but with the state unknown neither a stop nor a
    // start is attempted.
    EXPECT_EQ(w.Trace(), (Lines{"sc query apachetv", "sc qc apachetv"}));
    EXPECT_EQ(w.LogLines(), (Lines{"无法获取服务 apachetv 的状态。",
                                   "sc query apachetv 被拒绝：Access is denied（错误 5）。控制面板需要管理员权限：请关闭它，"
                                   "然后右键点击 tvpanel.exe，选择“以管理员身份运行”。"}));
}

TEST(RestartService, FailedStartAppendsFailedAndSecondAttemptSaysAgain) {
    ServiceWorld w;
    // Counts failures to come: the first start uses it up and the second succeeds.
    w.Apache().startFailures = 1;
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Apache, false));
    EXPECT_TRUE(RestartService(w.ctx, ServiceId::Apache, true));
    // The service manager's reason follows the failed attempt.
    EXPECT_EQ(w.LogLines(), (Lines{"正在启动服务：apachetv(P80)...端口:80...失败。", "net start apachetv 失败：The process terminated unexpectedly（错误 1067）。",
                                   "再次尝试启动服务：apachetv(P80)...端口:80...", "成功启动服务，端口号为：80"}));
}

TEST(RestartService, AStartRefusedForWantOfRightsSaysThatThePanelNeedsThem) {
    ServiceWorld w;
    // Unlike a start that merely fails, this one is refused with error 5, and the line goes on to
    // tell the user how to run the panel as administrator.
    w.Apache().startDenied = true;
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Apache, false));
    EXPECT_EQ(w.LogLines(), (Lines{"正在启动服务：apachetv(P80)...端口:80...失败。",
                                   "net start apachetv 被拒绝：Access is denied（错误 5）。控制面板需要管理员权限：请关闭它，"
                                   "然后右键点击 tvpanel.exe，选择“以管理员身份运行”。"}));
}

TEST(RestartService, EachStartLineSaysWhyItsPortIsTaken) {
    // Without the automatic change the port stays; the start lines say why the
    // start fails, and the advice is the start flow's last line, not theirs.
    for (bool taken : {true, false}) {
        ServiceWorld w;
        // Set to 3307 rather than the default, so that the log shows the port in effect.
        w.ctx.MysqlConfig.Port = 3307;
        if (taken) w.probe.checks[3307] = {true, platform::PortBlock::InUse, "0.0.0.0", 10048, "in use"};
        // Enough for both attempts below; with 1 the second would succeed and write no failure
        // line.
        w.Mysql().startFailures = 2;
        EXPECT_FALSE(RestartService(w.ctx, ServiceId::Mysql, false));
        EXPECT_FALSE(RestartService(w.ctx, ServiceId::Mysql, true));
        const std::string port = taken ? "端口 3307 已被占用（本机上已有程序使用此端口）..." : "端口:3307...";
        EXPECT_EQ(w.LogLines(), (Lines{"正在启动服务：mysqltv(P3307)..." + port + "失败。", "net start mysqltv 失败：The process terminated unexpectedly（错误 1067）。",
                                       "再次尝试启动服务：mysqltv(P3307)..." + port + "失败。", "net start mysqltv 失败：The process terminated unexpectedly（错误 1067）。"}))
            << taken;
        EXPECT_EQ(w.ctx.MysqlConfig.Port, 3307) << "nothing is moved";
    }
    // With the automatic change on, a second attempt moves the port without
    // asking about the old one.
    ServiceWorld w;
    // A second world, apart from those of the loop, so its list of probes starts empty.
    w.ctx.UserConfiguration.AutoChangePort = true;
    w.Apache().startFailures = 2;
    RestartService(w.ctx, ServiceId::Apache, true);
    // Port 80 is missing from the probes: the attempt had already decided to leave it, so the
    // first candidate asked about is 81.
    EXPECT_EQ(w.probe.probed, (std::vector<int>{81}));
}

TEST(RestartService, TranslatedStartTextMayTakeThePortAsANumber) {
    ServiceWorld w;
    // A catalogue with just two entries. Texts without an entry, such as the "端口:80..." part,
    // still come out in the built-in language.
    w.ctx.Language.Catalogue = std::make_unique<NameValueTable>();
    // The port is usually inserted as text. A translator may write %d for it, and the formatting
    // has to accept that as well.
    w.ctx.Language.Catalogue->Set("message/startingService", "Starting %s on %d...");
    w.ctx.Language.Catalogue->Set("message/startedService", "Started on %d");
    EXPECT_TRUE(RestartService(w.ctx, ServiceId::Apache, false));
    EXPECT_EQ(w.LogLines(), (Lines{"Starting apachetv on 80...端口:80...", "Started on 80"}));
}

// ---- StopService ----

struct StopCase {
    const char* name;
    State state;
    // Makes "net stop" leave the service running.
    bool refuses;
    // True when the service is not running at the end, whether or not anything had to be stopped.
    bool expected;
    // The full list of commands, which shows that nothing is stopped unless the service was found
    // running.
    Lines trace;
    Lines log;
};

// Lets GoogleTest show the case by its name in messages instead of as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopServiceTable : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopServiceTable, ReportsTheOutcome) {
    const StopCase& c = GetParam();
    ServiceWorld w;
    w.ctx.DebugMode = 1;
    w.Apache().state = c.state;
    w.Apache().refusesStop = c.refuses;
    EXPECT_EQ(StopService(w.ctx, ServiceId::Apache), c.expected);
    EXPECT_EQ(w.Trace(), c.trace);
    EXPECT_EQ(w.LogLines(), c.log);
    // The debug line opens with the service's name and, as the next check shows, the result is the
    // last thing written.
    EXPECT_THAT(w.console.Text(), HasSubstr("\r\n> StopService: apachetv  "));
    EXPECT_THAT(w.console.Text(), EndsWith(std::string("\r\n") + (c.expected ? "true" : "false")));
}

// Missing and stopped services succeed after a single query. A running one is looked up with "sc
// qc" before the stop and queried once more after it, which separates Running from RefusesToStop.
// For an unknown state the result is false and no stop is tried, since the query itself was
// refused.
INSTANTIATE_TEST_SUITE_P(
    Stop, StopServiceTable,
    ::testing::Values(
        StopCase{"Missing", State::Missing, false, true, {"sc query apachetv"}, {"正在停止服务：apachetv...服务没有安装。"}},
        StopCase{"Stopped", State::Stopped, false, true, {"sc query apachetv"}, {"正在停止服务：apachetv...服务已停止。"}},
        StopCase{"Running",
                 State::Running,
                 false,
                 true,
                 {"sc query apachetv", "sc qc apachetv", "net stop apachetv", "sc query apachetv"},
                 {"正在停止服务：apachetv...服务已停止。"}},
        StopCase{"RefusesToStop",
                 State::Running,
                 true,
                 false,
                 {"sc query apachetv", "sc qc apachetv", "net stop apachetv", "sc query apachetv"},
                 {"正在停止服务：apachetv...", "无法停止服务，当前状态为：running..."}},
        StopCase{"Unknown",
                 State::Unknown,
                 false,
                 false,
                 {"sc query apachetv"},
                 {"正在停止服务：apachetv...无法获取服务状态。",
                  "sc query apachetv 被拒绝：Access is denied（错误 5）。控制面板需要管理员权限：请关闭它，然后右键点击 "
                  "tvpanel.exe，选择“以管理员身份运行”。"}}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// ---- UninstallService and UninstallAllServices ----

TEST(UninstallService, NotInstalledRunsNoDeleteAndSucceeds) {
    ServiceWorld w;
    w.Apache().state = State::Missing;
    EXPECT_TRUE(UninstallService(w.ctx, ServiceId::Apache));
    // The goal is met already, so "sc delete" is not run; it could do nothing but fail for a
    // missing service.
    EXPECT_EQ(w.Count("sc delete apachetv"), 0);
    EXPECT_EQ(w.LogLines(), (Lines{"正在停止服务：apachetv...服务没有安装。", "正在卸载服务：apachetv...成功卸载。"}));
}

TEST(UninstallService, RunningServiceIsStoppedThenDeleted) {
    ServiceWorld w;
    w.Mysql().state = State::Running;
    EXPECT_TRUE(UninstallService(w.ctx, ServiceId::Mysql));
    // The stop is confirmed by a query before the deletion, and another query confirms that the
    // service is gone.
    EXPECT_EQ(w.Trace(), (Lines{"sc query mysqltv", "sc qc mysqltv", "net stop mysqltv", "sc query mysqltv",
                                "sc delete mysqltv", "sc query mysqltv"}));
    EXPECT_TRUE(w.Pauses().empty());
    EXPECT_EQ(w.Mysql().state, State::Missing);
}

TEST(UninstallService, AServiceMarkedForDeletionIsAwaitedUntilItGoes) {
    ServiceWorld w;
    // Keeps the deleted service visible to the next queries, as Windows does while something still
    // holds a handle to it.
    w.Apache().listedAfterDelete = 3;
    EXPECT_TRUE(UninstallService(w.ctx, ServiceId::Apache));
    // Two waits of 100 ms, after which the service was found gone; the wait ends with the state
    // and not with a fixed delay.
    EXPECT_EQ(w.Pauses(), (std::vector<unsigned>{100, 100}));
    EXPECT_EQ(w.LogLines().back(), "正在卸载服务：apachetv...成功卸载。");
    // The remembered status follows the removal; a stale "stopped" would make the service look
    // installed.
    EXPECT_EQ(w.ctx.ApacheConfig.Status, "failed");
}

TEST(UninstallService, ServiceStillListedAtTheDeadlineCountsAsNotRemoved) {
    ServiceWorld w;
    // The deletion fails once and is not repeated within this call, so the service stays listed
    // for the whole wait.
    w.Apache().deleteFailures = 1;
    EXPECT_FALSE(UninstallService(w.ctx, ServiceId::Apache));
    // The virtual clock starts at 1000, so the difference is the time waited: 10000 ms, with no
    // real delay for the test.
    EXPECT_EQ(w.clock.TickCount() - 1000, 10000u) << "the removal's deadline";
    // The notice after 5 seconds interrupts the line, so the outcome repeats the beginning of the
    // text. The reason given by "sc delete" comes after it.
    EXPECT_EQ(w.LogLines(), (Lines{"正在停止服务：apachetv...服务已停止。", "正在卸载服务：apachetv...",
                                   "Apache 服务仍在卸载（5 秒）…", "正在卸载服务：apachetv...无法卸载服务，请重试。",
                                   "sc delete apachetv 失败：The specified service has been marked for deletion（错误 1072）。"}));
}

TEST(UninstallAllServices, ApacheThatCannotBeRemovedIsTriedTwiceAndMysqlIsStillRemoved) {
    ServiceWorld w;
    // More failures than attempts, so Apache is still there at the end, while MySQL's single
    // failure is overcome by its second attempt.
    w.Apache().deleteFailures = 5;
    w.Mysql().deleteFailures = 1;
    // True although Apache remains: the result is that of MySQL.
    EXPECT_TRUE(UninstallAllServices(w.ctx));
    EXPECT_EQ(w.Count("sc delete apachetv"), 2);
    EXPECT_EQ(w.Count("sc delete mysqltv"), 2);
    EXPECT_EQ(w.Mysql().state, State::Missing);
}

TEST(UninstallAllServices, ReturnsTheMysqlOutcome) {
    ServiceWorld w;
    // Fails both attempts, so MySQL stays installed and the result is false, even though Apache
    // was removed.
    w.Mysql().deleteFailures = 2;
    EXPECT_FALSE(UninstallAllServices(w.ctx));
    // The first removal succeeded, so there is no second attempt; the repetition depends on a
    // failure.
    EXPECT_EQ(w.Count("sc delete apachetv"), 1);
    EXPECT_EQ(w.Count("sc delete mysqltv"), 2);
}

}  // namespace
}  // namespace tv
