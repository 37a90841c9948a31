#include "app/StackFlow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "unit/services/ServiceWorld.h"

namespace tv {
namespace {

using test::ServiceWorld;
using test::SimService;
using State = SimService::State;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using Lines = std::vector<std::string>;

// A world with config.ini naming the product's start page.
struct StackWorld : ServiceWorld {
    StackWorld() {
        ctx.ConfigIni = std::make_unique<TIniFile>(bundle.Write("runner/config.ini", "[product]\r\nid = tarvo\r\nmain = tarvo/www/\r\n"));
    }
    // The weak password of the product's configuration.
    void WeakPassword() { bundle.Write("tarvo/config/my.php", MyPhp(3306, "580917")); }
};

bool SameButtons(const StackButtons& a, const StackButtons& b) {
    return a.runEnabled == b.runEnabled && a.runCaption == b.runCaption && a.stopEnabled == b.stopEnabled &&
           a.stopCaption == b.stopCaption && a.visitEnabled == b.visitEnabled;
}

MATCHER_P2(IsState, ctx, state, "") { return SameButtons(arg, ComputeStackButtons(*ctx, state)); }

// ---- The button states ----

TEST(ComputeStackButtons, EachStateWithItsCaptions) {
    ServiceWorld w;
    struct Case {
        StackState state;
        StackButtons expected;
    } cases[] = {
        {StackState::Stopped, {true, "启动塔沃", false, "已停止", false}},
        {StackState::Starting, {false, "正在启动", false, "已停止", false}},
        {StackState::Running, {false, "正在运行", true, "停止", true}},
        {StackState::Stopping, {false, "正在运行", false, "正在停止", true}},
    };
    for (const auto& c : cases) {
        StackButtons b = ComputeStackButtons(w.ctx, c.state);
        EXPECT_TRUE(SameButtons(b, c.expected)) << static_cast<int>(c.state) << ": " << b.runCaption << " / " << b.stopCaption;
    }
}

TEST(ComputeStackButtons, CaptionsComeFromTheCatalogueAndTheTitleMayBeEmpty) {
    ServiceWorld w;
    w.ctx.ProductSystemConfig.Title = "";
    EXPECT_EQ(ComputeStackButtons(w.ctx, StackState::Stopped).runCaption, "启动");
    w.ctx.ProductSystemConfig.Title = "Tarvo";
    w.ctx.Language.Catalogue = std::make_unique<NameValueTable>();
    w.ctx.Language.Catalogue->Set("UI/startTarvo", "Start ");
    w.ctx.Language.Catalogue->Set("UI/stop", "Stop");
    w.ctx.Language.Catalogue->Set("UI/running", "Running");
    EXPECT_EQ(ComputeStackButtons(w.ctx, StackState::Stopped).runCaption, "Start Tarvo");
    StackButtons running = ComputeStackButtons(w.ctx, StackState::Running);
    EXPECT_EQ(running.runCaption, "Running");
    EXPECT_EQ(running.stopCaption, "Stop");
}

// ---- Start ----

TEST(ButtonRunClick, FullStartOfAStoppedStackWithFreePorts) {
    StackWorld w;
    w.ctx.UserConfiguration.AutoChangePort = true;
    ButtonRunClick(w.ctx);
    EXPECT_EQ(w.LogLines(), (Lines{"", "正在启动......", "已应用服务器配置。", "正在启动服务：apachetv(P80)...端口:80...",
                                   "成功启动服务，端口号为：80", "正在启动服务：mysqltv(P3306)...端口:3306...",
                                   "成功启动服务，端口号为：3306", "塔沃正在运行，点击“访问”按钮来使用。",
                                   "你也可以直接在浏览器访问：http://127.0.0.1:80/tarvo/www/"}));
    EXPECT_EQ(w.view.busyChanges, (std::vector<bool>{true, false}));
    ASSERT_EQ(w.view.stackButtons.size(), 2u);
    EXPECT_THAT(w.view.stackButtons[0], IsState(&w.ctx, StackState::Starting));
    EXPECT_THAT(w.view.stackButtons[1], IsState(&w.ctx, StackState::Running));
    // The server configuration was regenerated before the start.
    EXPECT_EQ(w.bundle.Read("apache/conf/httpd.conf"), "Listen 80\r\n");
    EXPECT_EQ(w.bundle.Read("mysql/my.ini"), "port = 3306\r\n");
    // A strong password asks nothing.
    EXPECT_THAT(w.prompts.inputs, IsEmpty());
}

TEST(StartAllServices, BrowserHintShowsThePortActuallyUsed) {
    StackWorld w;
    w.ctx.UserConfiguration.AutoChangePort = true;
    w.probe.taken[80] = true;
    EXPECT_TRUE(StartAllServices(w.ctx));
    EXPECT_EQ(w.ctx.ApacheConfig.Port, 81);
    EXPECT_THAT(w.Log(), HasSubstr("正在启动服务：apachetv(P80)...更换端口...\r\n成功启动服务，端口号为：81"));
    EXPECT_EQ(w.LogLines().back(), "你也可以直接在浏览器访问：http://127.0.0.1:81/tarvo/www/");
    EXPECT_EQ(w.bundle.Read("apache/conf/httpd.conf"), "Listen 81\r\n");
}

TEST(StartAllServices, MissingMainKeyLeavesTheHintEndingInASlash) {
    ServiceWorld w;  // no config.ini
    EXPECT_TRUE(StartAllServices(w.ctx));
    EXPECT_EQ(w.LogLines().back(), "你也可以直接在浏览器访问：http://127.0.0.1:80/");
}

TEST(StartAllServices, ApacheSecondAttemptSucceedsBeforeMysqlIsStarted) {
    StackWorld w;
    w.Apache().startFailures = 1;
    EXPECT_TRUE(StartAllServices(w.ctx));
    const Lines log = w.LogLines();
    EXPECT_EQ(Lines(log.begin() + 3, log.begin() + 7),
              (Lines{"正在启动服务：apachetv(P80)...端口:80...失败。", "再次尝试启动服务：apachetv(P80)...端口:80...",
                     "成功启动服务，端口号为：80", "正在启动服务：mysqltv(P3306)...端口:3306..."}));
}

TEST(ButtonRunClick, ApacheFailingTwiceLeavesMysqlAloneAndShowsStopped) {
    StackWorld w;
    w.WeakPassword();
    w.Apache().startFailures = 2;
    ButtonRunClick(w.ctx);
    EXPECT_THAT(w.CommandsFor("mysqltv"), IsEmpty());
    EXPECT_EQ(w.LogLines().back(), "启动失败，请稍后重试。");
    EXPECT_THAT(w.view.stackButtons.back(), IsState(&w.ctx, StackState::Stopped));
    EXPECT_THAT(w.prompts.inputs, IsEmpty());  // no password check after a failed start
}

TEST(ButtonRunClick, MysqlFailingTwiceShowsStoppedWhileApacheRuns) {
    StackWorld w;
    w.Mysql().startFailures = 2;
    ButtonRunClick(w.ctx);
    EXPECT_EQ(w.Apache().state, State::Running);
    EXPECT_EQ(w.Count("net start mysqltv"), 2);
    EXPECT_EQ(w.LogLines().back(), "启动失败，请稍后重试。");
    EXPECT_THAT(w.view.stackButtons.back(), IsState(&w.ctx, StackState::Stopped));
}

TEST(ButtonRunClick, BothAlreadyRunningAreRestartedAndShownRunning) {
    StackWorld w;
    w.Apache().state = State::Running;
    w.Mysql().state = State::Running;
    ButtonRunClick(w.ctx);
    EXPECT_EQ(w.Count("net stop apachetv"), 1);
    EXPECT_EQ(w.Count("net stop mysqltv"), 1);
    EXPECT_EQ(w.Count("net start apachetv"), 1);
    EXPECT_EQ(w.Count("net start mysqltv"), 1);
    EXPECT_THAT(w.view.stackButtons.back(), IsState(&w.ctx, StackState::Running));
}

TEST(StartAllServices, WeakPasswordIsCheckedAfterASuccessfulStart) {
    StackWorld w;
    w.WeakPassword();
    EXPECT_TRUE(StartAllServices(w.ctx));
    ASSERT_EQ(w.prompts.inputs.size(), 1u);  // declined: the default answer cancels
    EXPECT_EQ(w.prompts.inputs[0].caption, "更改数据库密码");
    EXPECT_FALSE(w.prompts.inputs[0].masked);
    // Its outcome does not change the start's.
    EXPECT_THAT(w.bundle.Read("tarvo/config/my.php"), HasSubstr("'580917'"));
}

TEST(ButtonRunClick, AnErrorInTheFlowRestoresTheCursorAndShowsTheRecordedState) {
    for (bool bothRecordedRunning : {false, true}) {
        StackWorld w;
        std::filesystem::remove(w.ctx.ApacheConfig.ConfTemplate);  // the configuration cannot be generated
        if (bothRecordedRunning) w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";
        EXPECT_ANY_THROW(ButtonRunClick(w.ctx));
        EXPECT_THAT(w.Trace(), IsEmpty());  // no service was touched
        EXPECT_EQ(w.view.busyChanges, (std::vector<bool>{true, false}));
        ASSERT_EQ(w.view.stackButtons.size(), 2u);
        EXPECT_THAT(w.view.stackButtons.back(),
                    IsState(&w.ctx, bothRecordedRunning ? StackState::Running : StackState::Stopped));
    }
}

// ---- Stop ----

TEST(ButtonStopClick, NothingInstalledStopsWithTwoNotInstalledOutcomes) {
    StackWorld w;
    w.Apache().state = State::Missing;
    w.Mysql().state = State::Missing;
    ButtonStopClick(w.ctx);
    EXPECT_EQ(w.LogLines(), (Lines{"", "正在停止......", "正在停止服务：apachetv...服务没有安装。",
                                   "正在停止服务：mysqltv...服务没有安装。"}));
    EXPECT_EQ(w.view.busyChanges, (std::vector<bool>{true, false}));
    ASSERT_EQ(w.view.stackButtons.size(), 2u);
    EXPECT_THAT(w.view.stackButtons[0], IsState(&w.ctx, StackState::Stopping));
    EXPECT_THAT(w.view.stackButtons[1], IsState(&w.ctx, StackState::Stopped));
}

TEST(ButtonStopClick, RunningStackIsStoppedWithoutPausesOrPasswordCheck) {
    StackWorld w;
    w.WeakPassword();
    w.Apache().state = State::Running;
    w.Mysql().state = State::Running;
    ButtonStopClick(w.ctx);
    EXPECT_EQ(w.Trace(), (Lines{"sc query apachetv", "net stop apachetv", "sc query apachetv", "sc query mysqltv",
                                "net stop mysqltv", "sc query mysqltv"}));
    EXPECT_THAT(w.view.stackButtons.back(), IsState(&w.ctx, StackState::Stopped));
    EXPECT_THAT(w.prompts.inputs, IsEmpty());
}

TEST(ButtonStopClick, ApacheRefusingToStopLeavesMysqlAloneAndShowsRunning) {
    StackWorld w;
    w.Apache().state = State::Running;
    w.Apache().refusesStop = true;
    w.Mysql().state = State::Running;
    ButtonStopClick(w.ctx);
    EXPECT_THAT(w.CommandsFor("mysqltv"), IsEmpty());
    EXPECT_EQ(w.Mysql().state, State::Running);
    EXPECT_THAT(w.view.stackButtons.back(), IsState(&w.ctx, StackState::Running));
}

// ---- The "卸载服务" menu command ----

TEST(UninstallServicesCommand, ShowsTheStoppedStateWhateverTheOutcome) {
    for (int failures : {0, 5}) {
        ServiceWorld w;
        w.Apache().state = State::Running;
        w.Mysql().state = State::Running;
        w.Mysql().deleteFailures = failures;
        UninstallServicesCommand(w.ctx);
        EXPECT_EQ(w.view.busyChanges, (std::vector<bool>{true, false}));
        ASSERT_EQ(w.view.stackButtons.size(), 1u);
        const StackButtons& b = w.view.stackButtons.back();
        EXPECT_TRUE(b.runEnabled);
        EXPECT_EQ(b.runCaption, "启动塔沃");
        EXPECT_FALSE(b.visitEnabled);
        EXPECT_FALSE(b.stopEnabled);
        EXPECT_EQ(b.stopCaption, "已停止");
        EXPECT_FALSE(w.view.authRows.empty());  // the access row was refreshed
        EXPECT_EQ(w.LogLines().front(), "");     // an empty line before the removal
        EXPECT_EQ(w.Apache().state, State::Missing);
    }
}

TEST(UninstallServicesCommand, AnErrorRestoresTheCursorAndIsPassedOn) {
    ServiceWorld w;
    w.spawner.handler = nullptr;  // "sc" cannot be started
    w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";
    EXPECT_THROW(UninstallServicesCommand(w.ctx), platform::SystemError);
    EXPECT_EQ(w.view.busyChanges, (std::vector<bool>{true, false}));
    ASSERT_EQ(w.view.stackButtons.size(), 1u);
    EXPECT_TRUE(w.view.stackButtons.back().stopEnabled);  // the recorded statuses say running
}

}  // namespace
}  // namespace tv
