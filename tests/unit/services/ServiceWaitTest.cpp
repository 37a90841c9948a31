/*
 * Checks how long the service code waits after a start, a stop or an installation of Apache and
 * MySQL, and what it reports. One table passes single polls straight to JudgeServiceWait. The
 * scenario tests run RestartService, StartAllServices or StopService against a ServiceWorld, where
 * scripted services, a port probe and a recording clock answer in place of Windows. Such a test
 * scripts the service first, makes the call, then reads back the pauses, commands, log lines or
 * the status left in ctx. Elapsed time is checked as the sum of the recorded pauses.
 */
#include "services/ServiceWait.h"

#include <numeric>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/StackFlow.h"
#include "services/ServiceControl.h"
#include "stack/Language.h"
#include "support/ServiceWorld.h"

namespace tv {
namespace {

using test::ServiceWorld;
using test::SimService;
using State = SimService::State;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Lines = std::vector<std::string>;
using Goal = ServiceGoal;
using Outcome = WaitOutcome;

// ---- the decision on one poll ----

TEST(JudgeServiceWait, DecidesEachPollFromTheStateAndThePort) {
    const platform::LoopbackAccept none{}, both{true, true, true}, v4Only{true, false, false},
        v4ButV6Refuses{true, false, true}, v6Only{false, true, true};
    // inGoalStateMs decides only the stop cases: a port still taken at kPortReleaseMs - 100 means
    // Waiting, at kPortReleaseMs it means PortHeld. For a start, even 90000 ms with a closed port
    // stays Waiting, because giving up on a start is left to the deadline and not to this
    // decision.
    struct Case {
        const char* name;
        Goal goal;
        ServiceState state;
        platform::LoopbackAccept port;
        unsigned inGoalStateMs;
        Outcome expected;
    } cases[] = {
        {"installed: there", Goal::Installed, ServiceState::Stopped, none, 0, Outcome::Reached},
        {"installed: there and already starting", Goal::Installed, ServiceState::Pending, none, 0, Outcome::Reached},
        {"installed: not yet", Goal::Installed, ServiceState::Missing, none, 0, Outcome::Waiting},
        {"removed: gone", Goal::Removed, ServiceState::Missing, none, 0, Outcome::Reached},
        {"removed: marked, still listed", Goal::Removed, ServiceState::Stopped, none, 0, Outcome::Waiting},
        {"started: answers on both", Goal::Started, ServiceState::Running, both, 0, Outcome::Reached},
        {"started: IPv4 only, nothing listens on IPv6", Goal::Started, ServiceState::Running, v4Only, 0, Outcome::Reached},
        {"started: listens on IPv6 that refuses yet", Goal::Started, ServiceState::Running, v4ButV6Refuses, 0,
         Outcome::Waiting},
        {"started: 127.0.0.1 refuses", Goal::Started, ServiceState::Running, v6Only, 0, Outcome::Waiting},
        {"started: running, port closed", Goal::Started, ServiceState::Running, none, 90000, Outcome::Waiting},
        {"started: still starting", Goal::Started, ServiceState::Pending, none, 0, Outcome::Waiting},
        {"started: stopped again (it failed)", Goal::Started, ServiceState::Stopped, none, 0, Outcome::StateLeft},
        {"started: gone", Goal::Started, ServiceState::Missing, none, 0, Outcome::StateLeft},
        {"stopped: port free", Goal::Stopped, ServiceState::Stopped, none, 0, Outcome::Reached},
        {"stopped: port not yet released", Goal::Stopped, ServiceState::Stopped, v4Only, kPortReleaseMs - 100,
         Outcome::Waiting},
        {"stopped: port held by another program", Goal::Stopped, ServiceState::Stopped, both, kPortReleaseMs,
         Outcome::PortHeld},
        {"stopped: still stopping", Goal::Stopped, ServiceState::Pending, both, 0, Outcome::Waiting},
        {"stopped: refused, still running", Goal::Stopped, ServiceState::Running, both, 0, Outcome::StateLeft},
    };
    for (const Case& c : cases) {
        // Whether the port was asked is taken from WaitProbesPort rather than written into the
        // table, so each poll carries the same flag the goal and state would give it in a real
        // wait.
        ServicePoll poll{c.state, WaitProbesPort(c.goal, c.state), c.port, c.inGoalStateMs};
        EXPECT_EQ(JudgeServiceWait(c.goal, poll), c.expected) << c.name;
    }
    // The service manager's refusal to answer does not change by waiting.
    ServicePoll unknown;
    // Installed and Removed are in the loop too: an unknown state must not pass for "there" or
    // "gone", nor keep the wait running.
    unknown.state = ServiceState::Unknown;
    for (Goal goal : {Goal::Installed, Goal::Started, Goal::Stopped, Goal::Removed})
        EXPECT_EQ(JudgeServiceWait(goal, unknown), Outcome::StateLeft);
}

// The scenarios below depend on these limits: the stuck Apache start adds up to 30000 ms, the two
// MySQL attempts to 120000 ms each.
TEST(ServiceDeadline, MysqlHasTimeForACrashRecovery) {
    EXPECT_EQ(ServiceDeadlineMs(ServiceId::Apache, Goal::Started), 30000u);
    EXPECT_EQ(ServiceDeadlineMs(ServiceId::Mysql, Goal::Started), 120000u);
    EXPECT_EQ(ServiceDeadlineMs(ServiceId::Mysql, Goal::Stopped), 120000u);
}

// ---- the wait after "net start" ----

TEST(StartWait, AServerThatAcceptsAfterSomePollsIsStartedWithoutMorePauses) {
    // expectedPolls is pendingQueries + refusedProbes + 1, the last poll being the one that
    // succeeds. For "starting, then the port opens" that is 2 + 2 + 1 = 5 polls, with 4 pauses
    // between them and 3 port probes, as the two pending polls ask no port.
    struct Case {
        const char* name;
        int pendingQueries;  // START_PENDING answers first
        int refusedProbes;   // then running, but the port refuses
        int expectedPolls;
    } cases[] = {
        {"ready at once", 0, 0, 1},
        {"port opens after three polls", 0, 3, 4},
        {"starting for two queries, then ready", 2, 0, 3},
        {"starting, then the port opens", 2, 2, 5},
    };
    for (const Case& c : cases) {
        ServiceWorld w;
        w.Mysql().startPendingQueries = c.pendingQueries;
        w.Mysql().refusedProbes = c.refusedProbes;
        EXPECT_TRUE(RestartService(w.ctx, ServiceId::Mysql, false)) << c.name;
        // The extra 1 is a query of the service's state that is not part of the wait.
        EXPECT_EQ(w.Count("sc query mysqltv"), 1 + c.expectedPolls) << c.name;
        // Pauses lie between polls and none follows the successful one, so "ready at once" expects
        // an empty list.
        EXPECT_EQ(w.Pauses(), std::vector<unsigned>(c.expectedPolls - 1, kServicePollMs)) << c.name;
        // The port is asked only while the service says it runs.
        EXPECT_EQ(w.probe.readinessProbes.size(), static_cast<std::size_t>(c.expectedPolls - c.pendingQueries))
            << c.name;
        // The longest case pauses four times, well short of five seconds, so no progress line may
        // appear between these two.
        EXPECT_EQ(w.LogLines(), (Lines{"正在启动服务：mysqltv(P3306)...端口:3306...", "成功启动服务，端口号为：3306"}))
            << c.name;
        EXPECT_EQ(w.ctx.MysqlConfig.Status, "running");
    }
}

// A scripted start failure leaves the service Stopped. For a start the table above judges that as
// StateLeft, not Waiting, so no pause is spent on it.
TEST(StartWait, AServerThatStopsAgainFailsAtOnce) {
    ServiceWorld w;
    w.Apache().startFailures = 1;
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Apache, false));
    EXPECT_TRUE(w.Pauses().empty());
    // The service manager's own words on why it ended.
    EXPECT_EQ(w.LogLines(), (Lines{"正在启动服务：apachetv(P80)...端口:80...失败。",
                                   "net start apachetv 失败：The process terminated unexpectedly（错误 1067）。"}));
}

TEST(StartWait, AStartThatNeverEndsFailsAtTheDeadlineWithProgressEveryFiveSeconds) {
    ServiceWorld w;
    w.Apache().stuckPending = true;
    w.ctx.DebugMode = 1;
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Apache, false));
    // Polled every 100 ms up to the deadline, and no further.
    EXPECT_THAT(w.Pauses(), Each(kServicePollMs));
    // Pauses() returns a reference to the clock's own list, so begin and end from two separate
    // calls belong to the same vector.
    EXPECT_EQ(std::accumulate(w.Pauses().begin(), w.Pauses().end(), 0u), 30000u);
    EXPECT_TRUE(w.probe.readinessProbes.empty());
    EXPECT_EQ(w.LogLines(),
              (Lines{"正在启动服务：apachetv(P80)...端口:80...", "Apache 仍在启动（5 秒）…", "Apache 仍在启动（10 秒）…",
                     "Apache 仍在启动（15 秒）…", "Apache 仍在启动（20 秒）…", "Apache 仍在启动（25 秒）…",
                     // The outcome stands on the start line, written again whole after the progress.
                     "正在启动服务：apachetv(P80)...端口:80...失败。",
                     "Apache 在 30 秒内没有启动完成（状态：pending）。"}));
    // A state still pending is not known.
    EXPECT_EQ(w.ctx.ApacheConfig.Status, "unknown");
    // 30000 ms at 100 ms each is 300 pauses; with one poll before the first pause and one after
    // the last, that makes 301 queries.
    EXPECT_THAT(w.console.Text(), HasSubstr("> WaitForService:apachetv: started: deadline after 30000 ms, 301 queries, "
                                            "pending"));
}

TEST(StartWait, RunningButNeverAcceptingIsAFailedStartReportedWithTheErrorLog) {
    ServiceWorld w;
    w.ctx.MysqlConfig.Dir = NativePath(w.bundle.Path() + "mysql\\");
    // This line is in the file before the start and must stay out of the report, which may show
    // only what was added since. logOnStart is written once per attempt, hence its two copies in
    // the expected tail.
    w.Mysql().logFile = w.bundle.Write("mysql/data/HOST.err", "[Note] an earlier start\n");
    w.Mysql().logOnStart = "[Note] InnoDB: Starting crash recovery.\n";
    w.Mysql().neverAccepts = true;
    // The pauses add up to exactly two MySQL deadlines, so Apache, left at its defaults here, must
    // come up without a single pause.
    EXPECT_FALSE(StartAllServices(w.ctx));
    // Two attempts, each to its deadline (MySQL: 120 s).
    EXPECT_EQ(std::accumulate(w.Pauses().begin(), w.Pauses().end(), 0u), 2 * 120000u);
    const Lines lines = w.LogLines();
    // Compares whole lines, so the "5 秒" progress line is not also counted for 15 or 115 seconds.
    // A count of 2 shows that the second attempt starts its seconds afresh.
    auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(count("MySQL 仍在启动（5 秒）…"), 2);
    EXPECT_EQ(count("MySQL 仍在启动（115 秒）…"), 2);
    EXPECT_EQ(count("正在启动服务：mysqltv(P3306)...端口:3306...失败。"), 1);
    EXPECT_EQ(count("再次尝试启动服务：mysqltv(P3306)...端口:3306...失败。"), 1);
    EXPECT_EQ(count("MySQL 报告已在运行，但 120 秒内端口 3306 没有在 127.0.0.1 上接受连接。"), 2);
    // After the last attempt: what both attempts wrote to the server's error
    // log, the closing line, and that the server runs without answering.
    EXPECT_THAT(Lines(lines.end() - 5, lines.end()),
                ElementsAre("MySQL 错误日志（" + NativePath(w.bundle.Path() + "mysql\\data\\HOST.err") + "）中自启动以来的新内容：",
                            "    [Note] InnoDB: Starting crash recovery.", "    [Note] InnoDB: Starting crash recovery.",
                            "MySQL 在运行但没有接受连接：可以停止服务器，或再次启动。", "启动失败，请稍后重试。"));
    // It does run (the later steps see it so), yet the start failed.
    EXPECT_EQ(w.ctx.MysqlConfig.Status, "running");
}

TEST(StartWait, ProgressAndFailureLinesSpeakTheUsersLanguage) {
    struct Case {
        const char* code;
        const char* progress;
        const char* failure;
    } cases[] = {
        {"en", "MySQL is still starting (10 s)…", "MySQL reports running, but in 120 s port 3306 accepted no connection on 127.0.0.1."},
        {"zh_tw", "MySQL 仍在啟動（10 秒）…", "MySQL 回報已在執行，但 120 秒內連接埠 3306 沒有在 127.0.0.1 上接受連線。"},
    };
    for (const Case& c : cases) {
        ServiceWorld w;
        // The language has to be loaded before the restart, since the lines are written during it.
        // The texts come from the language files in the source tree, so rewording one there means
        // changing it here as well.
        LoadLanguage(w.ctx, c.code, false, std::string(TV_SOURCE_DIR) + "/bundle/runner/");
        w.Mysql().neverAccepts = true;
        EXPECT_FALSE(RestartService(w.ctx, ServiceId::Mysql, false));
        const Lines lines = w.LogLines();
        EXPECT_EQ(lines[2], c.progress) << c.code;
        EXPECT_EQ(lines.back(), c.failure) << c.code;
    }
}

// ---- the wait after "net stop" ----

TEST(StopWait, APortStillTakenAfterTheStopIsNamedAndTheStopStands) {
    ServiceWorld w;
    // A SimService begins as Stopped, and "net stop" changes only a running one, so the state must
    // be set before the call.
    w.Apache().state = State::Running;
    // Another program answers on the port once the server has gone.
    w.probe.taken[80] = true;
    w.probe.listeners[80] = {true, 4321, "nginx.exe"};
    // A foreign program on the port does not turn the stop into a failure: the call returns true
    // after waiting exactly kPortReleaseMs, and the log names the holder.
    EXPECT_TRUE(StopService(w.ctx, ServiceId::Apache));
    EXPECT_EQ(std::accumulate(w.Pauses().begin(), w.Pauses().end(), 0u), kPortReleaseMs);
    EXPECT_EQ(w.LogLines(), (Lines{"正在停止服务：apachetv...服务已停止。",
                                   "Apache 已停止，但其端口仍被占用：端口 80 被 nginx.exe（PID 4321）占用。"}));
}

TEST(StopWait, AStopEndsWithTheServerItsPortReleased) {
    ServiceWorld w;
    w.Mysql().state = State::Running;
    EXPECT_TRUE(StopService(w.ctx, ServiceId::Mysql));
    // The trace would also hold any pauses, so this exact list proves that the first poll after
    // "net stop" ended the wait.
    EXPECT_EQ(w.Trace(), (Lines{"sc query mysqltv", "sc qc mysqltv", "net stop mysqltv", "sc query mysqltv"}));
    EXPECT_EQ(w.probe.readinessProbes, (std::vector<int>{3306}));
    EXPECT_EQ(w.ctx.MysqlConfig.Status, "stopped");
}

// ---- after an installation ----

TEST(InstallWait, AFailedInstallationIsAskedOnceAndNotWaitedFor) {
    ServiceWorld w;
    w.Mysql().state = State::Missing;
    w.Mysql().installFails = true;
    // For the goal Installed, a Missing service is judged Waiting, so a wait begun here would
    // pause. The empty list shows that the installer's failure ends the matter before any wait.
    EXPECT_FALSE(RestartService(w.ctx, ServiceId::Mysql, false));
    EXPECT_TRUE(w.Pauses().empty());
    EXPECT_EQ(w.ctx.MysqlConfig.Status, "failed");
}

}  // namespace
}  // namespace tv
