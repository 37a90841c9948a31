// The startup in two parts: the window comes after the settings, the language
// and the location alone, and everything that asks a tool or the service
// manager runs on the window's worker after it; a service manager that stalls
// then or at a later Start leaves the window's rules working.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/Startup.h"
#include "app/model/MainWindowModel.h"
#include "platform/Platform.h"
#include "stack/Version.h"
#include "support/FakeWindowView.h"
#include "support/PanelWorld.h"

namespace tv {
namespace {

using model::Control;
using model::MainWindowModel;
using model::MainWindowState;
using test::FakeWindowView;
using test::PanelWorld;
using C = Control;
using ::testing::HasSubstr;

// The program's order on a PanelWorld: the part before the window, the
// window's model on the worker, the rest after the first show.
struct SplitStart {
    PanelWorld w;
    StartupProgress progress;
    FakeWindowView view;
    // Before the model: the model's end stops the watch.
    test::FakeServiceWatch watch;
    std::unique_ptr<MainWindowModel> model;

    StartupOutcome BeforeWindow() { return RunStartupBeforeWindow(w.ctx, progress); }
    MainWindowModel& Window() {
        model = std::make_unique<MainWindowModel>(w.ctx, progress);
        view.model = model.get();
        model->Bind(&view);
        model->SetRunWorkOnWorker(true);
        model->WatchServices(watch);
        return *model;
    }
    const MainWindowState& Shown() const { return view.Last(); }
    // The activity log's lines (it starts with a line break).
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        const std::string text = w.Log();
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
        return lines;
    }
    std::vector<std::string> Programs() const {
        std::vector<std::string> lines;
        for (const auto& request : w.spawner.requests) lines.push_back(request.commandLine);
        return lines;
    }
};

// What the window allows while the startup or a command waits: nothing that
// touches the stack, the language or the settings; help and exit work.
void ExpectWorkRules(const MainWindowState& s) {
    EXPECT_TRUE(s.workRunning);
    for (Control c : {C::ButtonRun, C::ButtonStop, C::ButtonVisit, C::MenuItem2, C::MenuItemUninstallService,
                      C::MenuItemLang, C::MenuItemEn, C::apacheAuthToggle})
        EXPECT_FALSE(s[c].enabled) << model::ControlName(c);
    for (Control c : {C::MenuItemHelp, C::MenuItemOfficialHelp, C::MenuItemExit})
        EXPECT_TRUE(s[c].enabled) << model::ControlName(c);
}

TEST(StartupAfterPaint, TheWindowComesBeforeAnyToolAndTheLogFillsInAfterIt) {
    SplitStart s;
    ASSERT_EQ(s.BeforeWindow(), StartupOutcome::Continue);
    // Before the window: no program run, no service asked; the layout is known.
    EXPECT_TRUE(s.Programs().empty());
    EXPECT_EQ(s.w.ctx.ApacheConfig.ServiceName, "apachetv");
    EXPECT_EQ(s.LogLines(), std::vector<std::string>{"控制面板 " TV_VERSION_TEXT});

    // The window: the stack is being checked (Start and Stop off).
    s.w.services.Stall();
    MainWindowModel& m = s.Window();
    EXPECT_EQ(s.Shown()[C::ButtonRun].caption, "正在检查");
    EXPECT_FALSE(s.Shown()[C::ButtonRun].enabled);
    EXPECT_FALSE(s.Shown()[C::ButtonStop].enabled);
    EXPECT_TRUE(m.StartupPending());

    // The rest on the worker; the service manager does not answer.
    m.CompleteStartup();
    EXPECT_EQ(s.w.services.WaitForStalledCommand(), "sc query apachetv");
    s.view.Pump();
    ExpectWorkRules(s.Shown());
    EXPECT_EQ(s.Shown()[C::ButtonRun].caption, "正在检查");
    // The watch waits for the startup's records.
    EXPECT_EQ(s.watch.starts, 0);
    // A close is asked, not lost; the user keeps the window.
    s.w.prompts.confirmAnswers = {false};
    EXPECT_FALSE(m.OnCloseQuery());
    EXPECT_EQ(s.w.prompts.confirms, std::vector<std::string>{"有操作正在进行。是否等它完成后退出？"});

    s.w.services.Resume();
    ASSERT_TRUE(s.view.PumpUntilIdle());
    s.view.Pump();
    const MainWindowState& after = s.Shown();
    EXPECT_FALSE(after.workRunning);
    EXPECT_TRUE(after[C::ButtonRun].enabled);
    EXPECT_EQ(after[C::ButtonRun].caption, "启动");
    EXPECT_FALSE(after[C::ButtonStop].enabled);
    EXPECT_EQ(after[C::ButtonStop].caption, "已停止");
    EXPECT_TRUE(after[C::MenuItemRunCommands].visible);  // debug mode 2
    EXPECT_THAT(after[C::apacheAuthLabel].caption, HasSubstr(s.w.ctx.UserConfiguration.ApacheAuthPassword));
    EXPECT_EQ(s.watch.starts, 1);
    EXPECT_TRUE(s.view.errors.empty());
    // The log in its order, in the window too.
    const std::vector<std::string> lines = s.LogLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "控制面板 " TV_VERSION_TEXT);
    EXPECT_THAT(lines[1], HasSubstr("php"));
    EXPECT_THAT(lines[2], HasSubstr("apache"));
    EXPECT_THAT(lines[3], HasSubstr("mysql"));
    EXPECT_EQ(lines.back(), "当前目录：" + s.w.ctx.OsEnvironment.Location);
    EXPECT_EQ(s.view.log, s.w.Log());
}

TEST(StartupAfterPaint, TheWindowTakesTheSavedLanguageAtOnceWhileTheStartupLogsInSimplifiedChinese) {
    SplitStart s;
    for (const char* code : {"zh_tw", "en"}) {
        std::string bytes;
        platform::ReadFile(std::string(TV_SOURCE_DIR) + "/bundle/runner/languages/" + code + ".ini", bytes);
        s.w.dir.Write(std::string("runner/languages/") + code + ".ini", bytes);
    }
    s.w.dir.Write("runner/config.user.json", "{ \"language\" : \"en\" }");
    ASSERT_EQ(s.BeforeWindow(), StartupOutcome::Continue);
    s.w.services.Stall();
    MainWindowModel& m = s.Window();
    m.OnShow();
    EXPECT_EQ(s.Shown()[C::ButtonRun].caption, "Checking servers");
    m.CompleteStartup();
    ASSERT_FALSE(s.w.services.WaitForStalledCommand().empty());
    s.w.services.Resume();
    ASSERT_TRUE(s.view.PumpUntilIdle());
    EXPECT_THAT(s.w.Log(), HasSubstr("php版本："));
    EXPECT_THAT(s.w.Log(), HasSubstr("当前目录："));
    EXPECT_EQ(s.Shown()[C::ButtonRun].caption, "Start\u00A0");
    EXPECT_EQ(s.Shown()[C::ButtonStop].caption, "Stopped");
    EXPECT_EQ(s.Shown()[C::MenuItem2].caption, "Port Settings\u2026");
}

TEST(StartupAfterPaint, BothServicesRunningShowTheRunningStateOnceKnown) {
    SplitStart s;
    ASSERT_EQ(s.BeforeWindow(), StartupOutcome::Continue);
    s.w.services["apachetv"].state = test::SimService::State::Running;
    s.w.services["mysqltv"].state = test::SimService::State::Running;
    MainWindowModel& m = s.Window();
    m.CompleteStartup();
    ASSERT_TRUE(s.view.PumpUntilIdle());
    EXPECT_FALSE(s.Shown()[C::ButtonRun].enabled);
    EXPECT_EQ(s.Shown()[C::ButtonRun].caption, "正在运行");
    EXPECT_TRUE(s.Shown()[C::ButtonStop].enabled);
    EXPECT_TRUE(s.Shown()[C::ButtonVisit].enabled);
}

TEST(StartupAfterPaint, ADeclinedRuntimeClosesTheWindowWithoutSaving) {
    SplitStart s;
    s.w.vcInstalled = false;
    s.w.prompts.confirmAnswers = {false};
    ASSERT_EQ(s.BeforeWindow(), StartupOutcome::Continue);
    MainWindowModel& m = s.Window();
    m.CompleteStartup();
    ASSERT_TRUE(s.view.PumpUntilIdle());
    s.view.Pump();
    EXPECT_TRUE(s.view.closed);
    EXPECT_EQ(s.w.prompts.confirms.size(), 1u);  // the runtime's question, no close question
    EXPECT_FALSE(std::filesystem::exists(s.w.UserFile()));
    EXPECT_EQ(s.watch.starts, 0);
    EXPECT_THAT(s.Programs(), ::testing::Not(::testing::Contains(HasSubstr("sc query"))));
}

TEST(StartupAfterPaint, AnErrorAfterThePaintIsBoxedAndTheButtonsReturnToTheirDesign) {
    SplitStart s;
    ASSERT_EQ(s.BeforeWindow(), StartupOutcome::Continue);
    // A template the configuration needs is missing.
    std::filesystem::remove(s.w.Root() + "runner/res/mysql/my.ini");
    MainWindowModel& m = s.Window();
    m.CompleteStartup();
    ASSERT_TRUE(s.view.PumpUntilIdle());
    ASSERT_EQ(s.view.errors.size(), 1u);
    EXPECT_THAT(s.view.errors[0], HasSubstr("my.ini"));
    EXPECT_TRUE(s.Shown()[C::ButtonRun].enabled);
    EXPECT_EQ(s.Shown()[C::ButtonRun].caption, "启动");
    EXPECT_EQ(s.watch.starts, 0);  // the startup did not complete
    // Closing saves the settings, which loaded fine.
    EXPECT_TRUE(m.OnCloseQuery());
    EXPECT_TRUE(std::filesystem::exists(s.w.UserFile()));
}

TEST(StartupAfterPaint, StartWhileTheServiceManagerStallsLeavesTheWindowWorking) {
    SplitStart s;
    ASSERT_EQ(s.BeforeWindow(), StartupOutcome::Continue);
    MainWindowModel& m = s.Window();
    m.CompleteStartup();
    ASSERT_TRUE(s.view.PumpUntilIdle());
    s.w.prompts.confirmAnswers = {true};

    s.w.services.Stall();
    m.OnClick(C::ButtonRun);
    EXPECT_THAT(s.w.services.WaitForStalledCommand(), HasSubstr("apachetv"));
    s.view.Pump();
    // Shown as running, the watch resting, the window's rules in force.
    EXPECT_EQ(s.Shown()[C::ButtonRun].caption, "正在启动");
    ExpectWorkRules(s.Shown());
    EXPECT_FALSE(s.watch.Watching());
    // Alt+F4: asked; the answer "wait" closes the window after the command.
    EXPECT_FALSE(m.OnCloseQuery());
    EXPECT_EQ(s.w.prompts.confirms.size(), 1u);
    EXPECT_FALSE(s.view.closed);

    // The manager answers again: the command goes on and ends, then the window closes.
    s.w.services.Resume();
    ASSERT_TRUE(s.view.PumpUntilIdle());
    s.view.Pump();
    EXPECT_THAT(s.w.Log(), HasSubstr("成功启动服务，端口号为：80"));
    EXPECT_TRUE(s.view.closed);
}

}  // namespace
}  // namespace tv
