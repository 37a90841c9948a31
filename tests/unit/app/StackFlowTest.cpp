/*
 * Runs the start, stop and uninstall flows of the Apache and MySQL services against a simulated
 * service manager, port probe and set of prompts. Tests either call a flow directly or click a
 * control through WindowHarness, which also records the button states and the busy cursor. A test
 * first sets the simulated services and the recorded statuses, then compares the log, the commands
 * issued, the questions asked and the buttons shown. Later groups give the services a foreign,
 * stale or unreadable registration, where ownership decides what may be stopped, removed or taken
 * over.
 */
#include "app/StackFlow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/FakeWindowView.h"
#include "support/ServiceWorld.h"

namespace tv {
namespace {

using test::ServiceWorld;
using test::SimService;
using State = SimService::State;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using Lines = std::vector<std::string>;

// A world with config.ini naming the product's start page.
struct StackWorld : ServiceWorld {
    StackWorld() {
        ctx.ConfigIni = std::make_unique<TIniFile>(bundle.Write("runner/config.ini", "[product]\r\nid = tarvo\r\nmain = tarvo/www/\r\n"));
    }
    // The weak password of the product's configuration.
    void WeakPassword() { bundle.Write("tarvo/config/my.php", MyPhp(3306, "580917")); }
};

using test::WindowHarness;
using C = model::Control;

// ---- Start ----

TEST(StartButton, FullStartOfAStoppedStackWithFreePorts) {
    StackWorld w;
    // Changing ports is allowed, yet the free ports 80 and 3306 have to be kept.
    w.ctx.UserConfiguration.AutoChangePort = true;
    // A 401 still proves that the server answers, so the log reports a response and points to the
    // login data.
    w.probe.answers[80] = {platform::HttpProbe::Outcome::Answered, 401};
    WindowHarness h(w.ctx);
    h.Click(C::ButtonRun);
    EXPECT_EQ(w.LogLines(), (Lines{"", "正在启动......", "已应用服务器配置。", "正在启动服务：apachetv(P80)...端口:80...",
                                   "成功启动服务，端口号为：80", "正在启动服务：mysqltv(P3306)...端口:3306...",
                                   "成功启动服务，端口号为：3306", "塔沃正在运行，点击“访问”按钮来使用。",
                                   "你也可以直接在浏览器访问：http://127.0.0.1:80/tarvo/www/",
                                   "塔沃已响应（http://127.0.0.1:80/tarvo/www/）：它要求登录，用户名和密码见窗口底部。"}));
    // Asked once, at the address of the hint.
    EXPECT_EQ(w.probe.requested, (Lines{"127.0.0.1:80/tarvo/www/"}));
    // The busy cursor goes on once and off once, so the flow must not toggle it for the separate
    // services.
    EXPECT_EQ(h.BusyChanges(), (std::vector<bool>{true, false}));
    // Index 1 is the state shown while the flow runs; the final state is checked after it.
    EXPECT_EQ(h.view.states[1][C::ButtonRun].caption, "正在启动");
    EXPECT_TRUE(h.ShowsRunning());
    // The server configuration was regenerated before the start.
    EXPECT_EQ(w.bundle.Read("apache/conf/httpd.conf"), "Listen 80\r\n");
    EXPECT_EQ(w.bundle.Read("mysql/my.ini"), "port = 3306\r\n");
    // A strong password asks nothing.
    EXPECT_THAT(w.prompts.inputs, IsEmpty());
}

TEST(StartAllServices, BrowserHintShowsThePortActuallyUsed) {
    StackWorld w;
    w.ctx.UserConfiguration.AutoChangePort = true;
    // The port is taken by process 4, the Windows System process, which by itself tells the user
    // little. The log therefore names HTTP.sys and the running service that uses it, here W3SVC.
    w.probe.taken[80] = true;
    w.probe.listeners[80] = {true, 4, "System"};
    w.probe.running = {{"W3SVC", "World Wide Web Publishing Service", 1184}};
    EXPECT_TRUE(StartAllServices(w.ctx));
    // Port 80 is taken, so 81 is used. The record, the browser hint, the probe and httpd.conf must
    // all agree on it, or the user is sent to the other program's server.
    EXPECT_EQ(w.ctx.ApacheConfig.Port, 81);
    EXPECT_THAT(w.Log(), HasSubstr("正在启动服务：apachetv(P80)...端口 80 已被占用（已有程序在接受连接）...更换端口...\r\n"
                                   "成功启动服务，端口号为：81\r\n"
                                   "端口 80 被 Windows 的 HTTP 服务器 HTTP.sys（System，PID 4）占用，它替另一个程序监听这个端口。"
                                   "正在运行的 HTTP.sys 用户：World Wide Web Publishing Service（W3SVC）。\r\n"));
    EXPECT_THAT(w.Log(), HasSubstr("\r\n你也可以直接在浏览器访问：http://127.0.0.1:81/tarvo/www/\r\n"));
    EXPECT_EQ(w.probe.requested, (Lines{"127.0.0.1:81/tarvo/www/"}));
    EXPECT_EQ(w.bundle.Read("apache/conf/httpd.conf"), "Listen 81\r\n");
}

#ifndef _WIN32
TEST(StartButton, AProductFileThatCannotBeWrittenStopsTheStartBeforeAnyService) {
    StackWorld w;
    // A port other than 3306 has to reach the product's my.php, and that write meets the read-only
    // file.
    w.ctx.MysqlConfig.Port = 3307;
    const std::string myPhp = w.ctx.ProductSystemConfig.MyConfigFile;
    std::filesystem::permissions(myPhp, std::filesystem::perms::owner_read);
    WindowHarness h(w.ctx);
    h.Click(C::ButtonRun);
    // No "applied" line; the file, the reason and the cure instead.
    EXPECT_EQ(w.LogLines(), (Lines{"", "正在启动......",
                                   "无法写入文件 " + myPhp + "：the file is read-only (system error 13)",
                                   "请去掉上述文件的只读属性、关闭正在使用它们的程序，或让控制面板有权写入它们。",
                                   "服务器配置没有完全写入，因此没有注册或启动任何服务。解决后请再次启动。"}));
    // Nothing was asked of the service manager, nothing registered or started.
    EXPECT_THAT(w.Trace(), IsEmpty());
    // The configuration is written before any service is touched, so a failure there leaves both
    // services as they were.
    EXPECT_NE(w.Apache().state, State::Running);
    EXPECT_NE(w.Mysql().state, State::Running);
    EXPECT_TRUE(h.ShowsStopped());
}
#endif

TEST(StartAllServices, MissingMainKeyLeavesTheHintEndingInASlash) {
    // Without the main key nothing follows the port, and the address still needs its closing
    // slash.
    ServiceWorld w;  // no config.ini
    EXPECT_TRUE(StartAllServices(w.ctx));
    EXPECT_THAT(w.Log(), HasSubstr("\r\n你也可以直接在浏览器访问：http://127.0.0.1:80/\r\n"));
    EXPECT_EQ(w.probe.requested, (Lines{"127.0.0.1:80/"}));
}

TEST(StartAllServices, ApacheSecondAttemptSucceedsBeforeMysqlIsStarted) {
    StackWorld w;
    // One failure uses up the first attempt, and the second one succeeds.
    w.Apache().startFailures = 1;
    EXPECT_TRUE(StartAllServices(w.ctx));
    const Lines log = w.LogLines();
    // Skips the empty line, the opening line and the line about the applied configuration. The
    // five lines after them show that MySQL's turn comes after Apache's second attempt.
    EXPECT_EQ(Lines(log.begin() + 3, log.begin() + 8),
              (Lines{"正在启动服务：apachetv(P80)...端口:80...失败。",
                     "net start apachetv 失败：The process terminated unexpectedly（错误 1067）。",
                     "再次尝试启动服务：apachetv(P80)...端口:80...",
                     "成功启动服务，端口号为：80", "正在启动服务：mysqltv(P3306)...端口:3306..."}));
}

TEST(StartButton, ApacheFailingTwiceLeavesMysqlAloneAndShowsStopped) {
    StackWorld w;
    // With a strong password the missing question at the end would prove nothing.
    w.WeakPassword();
    // Two failures use up both attempts, so the flow gives up before it reaches MySQL.
    w.Apache().startFailures = 2;
    WindowHarness h(w.ctx);
    h.Click(C::ButtonRun);
    // Only asked whether it runs, for the buttons.
    EXPECT_EQ(w.CommandsFor("mysqltv"), (Lines{"sc query mysqltv"}));
    EXPECT_EQ(w.LogLines().back(), "启动失败，请稍后重试。");
    EXPECT_TRUE(h.ShowsStopped());
    EXPECT_THAT(w.prompts.inputs, IsEmpty());  // no password check after a failed start
}

TEST(StartButton, MysqlFailingTwiceShowsAPartlyRunningStackThatCanBeStopped) {
    StackWorld w;
    // Apache has started by the time MySQL fails twice, and it is left running rather than rolled
    // back.
    w.Mysql().startFailures = 2;
    WindowHarness h(w.ctx);
    h.Click(C::ButtonRun);
    EXPECT_EQ(w.Apache().state, State::Running);
    EXPECT_EQ(w.Count("net start mysqltv"), 2);
    const Lines log = w.LogLines();
    // The line about the half that runs comes before the general failure line.
    EXPECT_EQ(Lines(log.end() - 2, log.end()),
              (Lines{"Apache 在运行，MySQL 没有运行：可以停止 Apache，或再次启动。", "启动失败，请稍后重试。"}));
    EXPECT_TRUE(h.ShowsPartlyRunning());
    EXPECT_EQ(h.Shown()[C::ButtonRun].caption, "重新启动");
    EXPECT_EQ(h.Shown()[C::ButtonStop].caption, "停止");
    // Stop stops the half that runs.
    h.Click(C::ButtonStop);
    EXPECT_EQ(w.Apache().state, State::Stopped);
    EXPECT_TRUE(h.ShowsStopped());
}

TEST(StartButton, BothAlreadyRunningAreRestartedAndShownRunning) {
    StackWorld w;
    // The services run although no status is recorded here, so the start has to ask the service
    // manager. One stop and one start of each make it a restart.
    w.Apache().state = State::Running;
    w.Mysql().state = State::Running;
    WindowHarness h(w.ctx);
    h.Click(C::ButtonRun);
    EXPECT_EQ(w.Count("net stop apachetv"), 1);
    EXPECT_EQ(w.Count("net stop mysqltv"), 1);
    EXPECT_EQ(w.Count("net start apachetv"), 1);
    EXPECT_EQ(w.Count("net start mysqltv"), 1);
    EXPECT_TRUE(h.ShowsRunning());
}

TEST(StartAllServices, WeakPasswordIsCheckedAfterASuccessfulStart) {
    StackWorld w;
    w.WeakPassword();
    EXPECT_TRUE(StartAllServices(w.ctx));
    // The size is asserted before the first entry is read, as indexing an empty list is undefined.
    ASSERT_EQ(w.prompts.inputs.size(), 1u);  // declined: the default answer cancels
    EXPECT_EQ(w.prompts.inputs[0].caption, "更改数据库密码");
    // The new password is typed in plain view.
    EXPECT_FALSE(w.prompts.inputs[0].masked);
    // Its outcome does not change the start's.
    EXPECT_THAT(w.bundle.Read("tarvo/config/my.php"), HasSubstr("'580917'"));
}

TEST(StartButton, AnErrorInTheFlowRestoresTheCursorAndShowsTheRecordedState) {
    // Once with nothing recorded as running and once with both, as the buttons after the error
    // depend on those records.
    for (bool bothRecordedRunning : {false, true}) {
        StackWorld w;
        std::filesystem::remove(w.ctx.ApacheConfig.ConfTemplate);  // the configuration cannot be generated
        WindowHarness h(w.ctx);
        // Set after the harness is built, unlike in the stop tests, which set the statuses first
        // so that Stop can be clicked.
        if (bothRecordedRunning) w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";
        h.Click(C::ButtonRun);
        EXPECT_EQ(h.view.errors.size(), 1u);  // the error box
        EXPECT_THAT(w.Trace(), IsEmpty());  // no service was touched
        EXPECT_EQ(h.BusyChanges(), (std::vector<bool>{true, false}));
        // The start failed: servers that run are offered to stop or start again.
        EXPECT_TRUE(bothRecordedRunning ? h.ShowsPartlyRunning() : h.ShowsStopped());
    }
}

// ---- Stop ----

TEST(StopButton, NothingInstalledStopsWithTwoNotInstalledOutcomes) {
    StackWorld w;
    // Stopping a service that is not installed is an outcome and not a failure, so the flow goes
    // on to MySQL and ends as stopped.
    w.Apache().state = State::Missing;
    w.Mysql().state = State::Missing;
    w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";  // Stop is clickable
    WindowHarness h(w.ctx);
    h.Click(C::ButtonStop);
    EXPECT_EQ(w.LogLines(), (Lines{"", "正在停止......", "正在停止服务：apachetv...服务没有安装。",
                                   "正在停止服务：mysqltv...服务没有安装。"}));
    EXPECT_EQ(h.BusyChanges(), (std::vector<bool>{true, false}));
    // The caption while the flow runs, before the stopped state replaces it.
    EXPECT_EQ(h.view.states[1][C::ButtonStop].caption, "正在停止");
    EXPECT_TRUE(h.ShowsStopped());
}

TEST(StopButton, RunningStackIsStoppedWithoutPausesOrPasswordCheck) {
    StackWorld w;
    // A weak password makes sure that the missing question is due to the flow, not to a password
    // that needs none.
    w.WeakPassword();
    w.Apache().state = State::Running;
    w.Mysql().state = State::Running;
    w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";  // Stop is clickable
    WindowHarness h(w.ctx);
    h.Click(C::ButtonStop);
    // Whose each running service is is asked before it is stopped.
    EXPECT_EQ(w.Trace(), (Lines{"sc query apachetv", "sc qc apachetv", "net stop apachetv", "sc query apachetv",
                                "sc query mysqltv", "sc qc mysqltv", "net stop mysqltv", "sc query mysqltv"}));
    EXPECT_TRUE(h.ShowsStopped());
    EXPECT_THAT(w.prompts.inputs, IsEmpty());
}

TEST(StopButton, ApacheRefusingToStopLeavesMysqlAloneAndShowsRunning) {
    StackWorld w;
    w.Apache().state = State::Running;
    // A refused stop ends the flow: "net stop mysqltv" is not issued, and both servers run on.
    w.Apache().refusesStop = true;
    w.Mysql().state = State::Running;
    w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";  // Stop is clickable
    WindowHarness h(w.ctx);
    h.Click(C::ButtonStop);
    // Only asked whether it runs, and whose it is, for the buttons.
    EXPECT_EQ(w.CommandsFor("mysqltv"), (Lines{"sc query mysqltv", "sc qc mysqltv"}));
    EXPECT_EQ(w.Mysql().state, State::Running);
    EXPECT_TRUE(h.ShowsRunning());
}

// ---- The "卸载服务" menu command ----

TEST(UninstallCommand, RunningServersAreRemovedOnlyWhenTheUserAgrees) {
    struct Case {
        const char* name;
        State apache, mysql;
        // One running server is enough for the question; without one the removal starts at once.
        bool asked;
    } cases[] = {
        {"both run", State::Running, State::Running, true},
        {"one runs", State::Stopped, State::Running, true},
        {"none runs: nothing to ask", State::Stopped, State::Stopped, false},
    };
    for (const Case& c : cases) {
        ServiceWorld w;
        w.Apache().state = c.apache;
        w.Mysql().state = c.mysql;
        // The default answer is no.
        EXPECT_EQ(UninstallStack(w.ctx), !c.asked) << c.name;
        // The question goes unanswered here, which counts as no: the result is false and both
        // services keep their state. Without a question the result is true and both are gone.
        EXPECT_EQ(w.prompts.confirms.size(), c.asked ? 1u : 0u) << c.name;
        EXPECT_EQ(w.Apache().state, c.asked ? c.apache : State::Missing) << c.name;
        EXPECT_EQ(w.Mysql().state, c.asked ? c.mysql : State::Missing) << c.name;
        if (c.asked) {
            EXPECT_EQ(w.LogLines().back(), "已取消卸载服务。") << c.name;
        }
    }
}

TEST(UninstallCommand, ConfirmedShowsTheStoppedStateWhateverTheOutcome) {
    for (int failures : {0, 5}) {
        ServiceWorld w;
        w.Apache().state = State::Running;
        w.Mysql().state = State::Running;
        // With 5 failures MySQL cannot be deleted, but it has been stopped, so the buttons show
        // the stopped state all the same.
        w.Mysql().deleteFailures = failures;
        w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";
        w.prompts.confirmAnswers = {true};
        WindowHarness h(w.ctx);
        // Makes sure the window starts from the running state, so that the stopped one shown later
        // comes from the command.
        ASSERT_TRUE(h.ShowsRunning());
        h.Click(C::MenuItemUninstallService);
        EXPECT_EQ(w.prompts.confirms, (Lines{"本程序包的服务器正在运行，卸载服务会先停止它们。是否继续？"}));
        EXPECT_EQ(h.BusyChanges(), (std::vector<bool>{true, false}));
        EXPECT_TRUE(h.ShowsStopped());
        EXPECT_EQ(h.Shown()[C::ButtonRun].caption, "启动塔沃");
        EXPECT_EQ(h.Shown()[C::ButtonStop].caption, "已停止");
        EXPECT_EQ(w.LogLines().front(), "");     // an empty line before the removal
        EXPECT_EQ(w.Apache().state, State::Missing);
    }
}

TEST(UninstallCommand, AnErrorRestoresTheCursorAndIsPassedOn) {
    ServiceWorld w;
    // The failure comes from starting the command itself, not from its result, so it surfaces as
    // an error in the error box.
    w.spawner.handler = nullptr;  // "sc" cannot be started
    w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";
    WindowHarness h(w.ctx);
    h.Click(C::MenuItemUninstallService);
    ASSERT_EQ(h.view.errors.size(), 1u);  // the error box
    EXPECT_EQ(h.BusyChanges(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(h.ShowsRunning());  // the recorded statuses say running
}

// ---- Two bundles on one machine: the same service names ----

// Another copy of the bundle, in C:\other\, registered both services and runs them.
void OtherBundleRuns(ServiceWorld& w) {
    // The programs: "sc qc" adds the arguments the installers register.
    w.Apache().binaryPath = "C:\\other\\apache\\bin\\httpd.exe";
    w.Mysql().binaryPath = "C:\\other\\mysql\\bin\\mysqld.exe";
    // The chained assignment sets both services running, in the shared state that the simulated
    // commands act on.
    w.Apache().state = w.Mysql().state = State::Running;
}

TEST(OtherBundle, StopAndUninstallLeaveItsServersRunningAndTheButtonsShowNothingOfOurs) {
    StackWorld w;
    OtherBundleRuns(w);
    w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";  // Stop is clickable
    WindowHarness h(w.ctx);
    h.Click(C::ButtonStop);
    // The name alone does not make a service ours: its registered program lies in another folder,
    // so no stop is sent.
    EXPECT_EQ(w.Count("net stop apachetv"), 0);
    EXPECT_EQ(w.Count("net stop mysqltv"), 0);
    EXPECT_EQ(w.LogLines(),
              (Lines{"", "正在停止......",
                     "apachetv 由 C:\\other\\ 中的程序包注册，在那里运行。",
                     "正在停止服务：apachetv...这是另一个程序包的服务，未停止。",
                     "mysqltv 由 C:\\other\\ 中的程序包注册，在那里运行。",
                     "正在停止服务：mysqltv...这是另一个程序包的服务，未停止。"}));
    // The buttons speak for this bundle alone, so they show stopped while the other bundle's
    // servers run.
    EXPECT_TRUE(h.ShowsStopped());

    // Nothing of this bundle's runs: removed without a question, and not removed.
    h.Click(C::MenuItemUninstallService);
    EXPECT_THAT(w.prompts.confirms, IsEmpty());
    EXPECT_EQ(w.Count("sc delete apachetv"), 0);
    EXPECT_EQ(w.Count("sc delete mysqltv"), 0);
    EXPECT_EQ(w.Apache().state, State::Running);
    EXPECT_EQ(w.Mysql().state, State::Running);
    EXPECT_THAT(w.Log(), HasSubstr("正在卸载服务：apachetv...这是另一个程序包的服务，未卸载。"));
    // Each is named once.
    const std::string log = w.Log();
    // Counts over the log of both clicks, stop and uninstall. The search resumes one past each
    // match, so the loop ends after the last one.
    std::size_t named = 0;
    for (std::size_t at = log.find("apachetv 由"); at != std::string::npos; at = log.find("apachetv 由", at + 1)) ++named;
    EXPECT_EQ(named, 1u);
    EXPECT_TRUE(h.ShowsStopped());
}

TEST(OtherBundle, StartAsksByNameOnceAndTakesOverOnlyOnYes) {
    for (bool yes : {false, true}) {
        StackWorld w;
        OtherBundleRuns(w);
        // Two answers, as Apache and MySQL are each asked about separately.
        if (yes) w.prompts.confirmAnswers = {true, true};
        WindowHarness h(w.ctx);
        h.Click(C::ButtonRun);
        // The specified question opens it; Enter keeps the other bundle's servers.
        const std::string question = "服务安装路径不正确。是否重新安装？\n服务 apachetv 是从 C:\\other\\ 中的程序包注册的，"
                                     "不是本程序包（" +
                                     w.ctx.OsEnvironment.Location + "）的。\n那个程序包正在运行的服务器将被停止。";
        // A yes would stop servers that belong to someone else, so Enter must not mean yes.
        EXPECT_EQ(w.prompts.confirmDefaults[0], DefaultAnswer::No);
        if (!yes) {
            // Asked once, not again by a second attempt; the other bundle's servers run on.
            EXPECT_EQ(w.prompts.confirms, (Lines{question}));
            EXPECT_EQ(w.Count("net stop apachetv"), 0);
            EXPECT_EQ(w.Apache().state, State::Running);
            // A no for Apache ends the start, so the other bundle's MySQL is not stopped either.
            EXPECT_THAT(w.CommandsFor("mysqltv"), Not(testing::Contains("net stop mysqltv")));
            const Lines log = w.LogLines();
            EXPECT_EQ(log.back(), "apachetv 仍是 C:\\other\\ 中的程序包的服务，本程序包的 Apache 没有启动。");
            EXPECT_TRUE(h.ShowsStopped());
        } else {
            ASSERT_EQ(w.prompts.confirms.size(), 2u);
            EXPECT_EQ(w.prompts.confirms[0], question);
            EXPECT_THAT(w.prompts.confirms[1], HasSubstr("服务 mysqltv 是从 C:\\other\\ 中的程序包注册的"));
            // Taken over: removed, registered from here and started.
            EXPECT_EQ(w.Apache().binaryPath, "");
            // The foreign registration is deleted once and replaced; the empty path above is the
            // simulation's mark for a service registered from here.
            EXPECT_EQ(w.Count("sc delete apachetv"), 1);
            EXPECT_TRUE(h.ShowsRunning());
        }
    }
}

// Its servers stopped, a yes stops nothing: the question says no more and
// Yes stays the default.
TEST(OtherBundle, StoppedItsQuestionKeepsYesAsTheDefault) {
    StackWorld w;
    OtherBundleRuns(w);
    // Set after the helper, which leaves both services running.
    w.Apache().state = w.Mysql().state = State::Stopped;
    WindowHarness h(w.ctx);
    h.Click(C::ButtonRun);
    // No answer is queued, and the fake then says no even where Yes is the default. That ends the
    // start at Apache, so MySQL's question does not follow.
    ASSERT_EQ(w.prompts.confirms.size(), 1u);
    // The match at the end shows that the sentence about stopping the other bundle's servers is
    // left out.
    EXPECT_THAT(w.prompts.confirms[0], EndsWith("（" + w.ctx.OsEnvironment.Location + "）的。"));
    EXPECT_EQ(w.prompts.confirmDefaults[0], DefaultAnswer::Yes);
}

// ---- A moved bundle: its old registrations are nobody's ----

// The bundle was in C:\old\ when it registered both services; that folder
// was renamed, so their programs are gone.
void MovedBundle(ServiceWorld& w, State state) {
    w.Apache().binaryPath = "C:\\old\\apache\\bin\\httpd.exe";
    w.Mysql().binaryPath = "C:\\old\\mysql\\bin\\mysqld.exe";
    // A missing program is what separates a stale registration from another bundle's: nobody can
    // still be using it, so it may be removed.
    w.Apache().programGone = w.Mysql().programGone = true;
    w.Apache().state = w.Mysql().state = state;
}

TEST(MovedBundle, UninstallRemovesTheStaleRegistrations) {
    StackWorld w;
    MovedBundle(w, State::Stopped);
    WindowHarness h(w.ctx);
    h.Click(C::MenuItemUninstallService);
    // Neither service runs, so the removal needs no consent.
    EXPECT_THAT(w.prompts.confirms, IsEmpty());
    EXPECT_EQ(w.Apache().state, State::Missing);
    EXPECT_EQ(w.Mysql().state, State::Missing);
    const Lines log = w.LogLines();
    EXPECT_THAT(log, testing::Contains("apachetv 是从 C:\\old\\ 注册的，但那里已没有它的程序（程序包已被移动或改名）：这是留下的旧注册。"));
    EXPECT_THAT(log, testing::Contains("正在卸载服务：apachetv...成功卸载。"));
    EXPECT_THAT(log, testing::Contains("正在卸载服务：mysqltv...成功卸载。"));
    EXPECT_TRUE(h.ShowsStopped());
}

TEST(MovedBundle, StartAsksTheSpecifiedQuestionWithBothFoldersAndReRegistersOnYes) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        StackWorld w;
        MovedBundle(w, State::Stopped);
        // An empty list means no here as well, although Yes is the default of this question.
        if (yes) w.prompts.confirmAnswers = {true, true};
        WindowHarness h(w.ctx);
        h.Click(C::ButtonRun);
        // Stops the test before the first question is read from an empty list.
        ASSERT_FALSE(w.prompts.confirms.empty());
        EXPECT_EQ(w.prompts.confirms[0], "服务安装路径不正确。是否重新安装？\n服务 apachetv 原来注册自 C:\\old\\"
                                         "（那里已没有它的程序，程序包已被移动或改名），本程序包现在位于 " +
                                             w.ctx.OsEnvironment.Location + "。");
        // No other bundle's server can be stopped by it.
        EXPECT_EQ(w.prompts.confirmDefaults[0], DefaultAnswer::Yes);
        const Lines log = w.LogLines();
        EXPECT_THAT(log, testing::Contains("服务安装路径不正确。"));
        if (!yes) {
            EXPECT_EQ(w.prompts.confirms.size(), 1u);
            EXPECT_EQ(log.back(), "apachetv 仍是从 C:\\old\\ 注册的旧服务，本程序包的 Apache 没有启动。");
            // After a no the old registration stays exactly as it was.
            EXPECT_EQ(w.Apache().binaryPath, "C:\\old\\apache\\bin\\httpd.exe");
            EXPECT_TRUE(h.ShowsStopped());
        } else {
            ASSERT_EQ(w.prompts.confirms.size(), 2u);
            EXPECT_THAT(w.prompts.confirms[1], HasSubstr("服务 mysqltv 原来注册自 C:\\old\\"));
            // Both services now belong to this bundle, so the buttons may show them as running.
            EXPECT_EQ(w.Apache().binaryPath, "");
            EXPECT_EQ(w.Mysql().binaryPath, "");
            EXPECT_TRUE(h.ShowsRunning());
        }
    }
}

// ---- A registration that cannot be read: when in doubt, not ours ----

TEST(UnknownOwner, StopAndUninstallLeaveItAndStartAsksBeforeReRegistering) {
    struct Case {
        const char* name;
        // Takes a lambda without captures, which converts to a plain function pointer. It sets the
        // fault that makes the registration unreadable.
        void (*fault)(SimService&);
        const char* why;
    } cases[] = {
        {"query refused", [](SimService& s) { s.configDenied = true; }, "sc qc apachetv 被拒绝：Access is denied（错误 5）。"},
        {"query ran out of time", [](SimService& s) { s.configHangs = true; }, "sc 在 10 秒内没有结束，已被终止。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StackWorld w;
        w.Apache().state = w.Mysql().state = State::Running;
        // Apache alone gets the fault; MySQL stays readable and ours, so the flow must treat the
        // two differently.
        c.fault(w.Apache());
        w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";  // Stop is clickable
        WindowHarness h(w.ctx);
        // The same opening is expected in the log and in the question, so it is built once from
        // the case's reason.
        const std::string unknown = "无法确定服务 apachetv 属于哪个程序包：" + std::string(c.why);

        // An unknown owner is skipped, and the flow goes on to MySQL. That differs from Apache
        // refusing to stop, which ends it.
        h.Click(C::ButtonStop);
        EXPECT_EQ(w.Count("net stop apachetv"), 0);
        EXPECT_EQ(w.Apache().state, State::Running);
        // This bundle's MySQL is stopped all the same.
        EXPECT_EQ(w.Mysql().state, State::Stopped);
        Lines log = w.LogLines();
        EXPECT_THAT(log, testing::Contains(testing::StartsWith(unknown)));
        EXPECT_THAT(log, testing::Contains("正在停止服务：apachetv...无法确定它属于哪个程序包，未停止。"));

        // The same doubt protects the service from removal: it is neither stopped nor deleted.
        h.Click(C::MenuItemUninstallService);
        EXPECT_EQ(w.Count("sc delete apachetv"), 0);
        EXPECT_EQ(w.Apache().state, State::Running);
        EXPECT_THAT(w.LogLines(), testing::Contains("正在卸载服务：apachetv...无法确定它属于哪个程序包，未卸载。"));

        // Start asks, naming the service, why and this folder; Enter says No.
        w.prompts.confirms.clear();
        // Both lists are emptied together, so that index 0 is the start's question and its own
        // default.
        w.prompts.confirmDefaults.clear();
        h.Click(C::ButtonRun);
        ASSERT_EQ(w.prompts.confirms.size(), 1u);
        EXPECT_THAT(w.prompts.confirms[0], StartsWith(unknown));
        EXPECT_THAT(w.prompts.confirms[0],
                    EndsWith("\n是否重新安装为本程序包（" + w.ctx.OsEnvironment.Location +
                             "）的服务？如果它属于另一个程序包，那个程序包的服务器将被停止。"));
        EXPECT_EQ(w.prompts.confirmDefaults[0], DefaultAnswer::No);
        // The counts cover all three clicks, so no stop or removal of Apache was tried at any
        // point.
        EXPECT_EQ(w.Count("net stop apachetv"), 0);
        EXPECT_EQ(w.Count("sc delete apachetv"), 0);
        EXPECT_EQ(w.LogLines().back(), "apachetv 仍不知属于哪个程序包，本程序包的 Apache 没有启动。");
        EXPECT_TRUE(h.ShowsStopped());
    }
}

}  // namespace
}  // namespace tv
