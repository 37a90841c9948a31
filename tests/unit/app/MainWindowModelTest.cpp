// The main window's rules without a toolkit: captions per language and state,
// the startup's menu rules, the stack flows' button states, the hourglass,
// the tray, the close, and the long commands on the worker.
#include "app/model/MainWindowModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/model/UiPrompts.h"
#include "app/model/WindowDesign.h"
#include "stack/Language.h"
#include "stack/Version.h"
#include "support/FakeWindowView.h"
#include "support/ServerConfigBundle.h"
#include "support/ServiceWorld.h"

namespace tv {
namespace {

using model::Control;
using model::MainWindowModel;
using model::MainWindowState;
using test::FakeWindowView;
using test::ServiceWorld;
using test::SimService;
using C = Control;
using ::testing::HasSubstr;

// A bundle after a complete startup: config.ini, the shipped language files
// with Simplified Chinese loaded, the stack layout of the service tests.
struct ModelWorld : ServiceWorld {
    explicit ModelWorld(const std::string& configIni = "[product]\r\nid = tarvo\r\nmain = tarvo/\r\n") {
        ctx.ConfigIni = std::make_unique<TIniFile>(bundle.Write("runner/config.ini", configIni));
        LoadLanguage(ctx, "zh_cn", false, std::string(TV_SOURCE_DIR) + "/bundle/runner/");
        ctx.UserConfiguration.ApacheAuthAccount = "tarvo";
        ctx.UserConfiguration.ApacheAuthPassword = "pw1";
        progress.settingsLoaded = progress.languageLoaded = progress.completed = true;
    }
    // The model bound to the fake view.
    MainWindowModel& Model() {
        if (!model) {
            model = std::make_unique<MainWindowModel>(ctx, progress);
            view.model = model.get();
            model->Bind(&view);
        }
        return *model;
    }
    const MainWindowState& Shown() const { return view.Last(); }
    // The stack as the buttons show it (Start off, Stop and Visit on: running).
    bool ShowsRunning() const {
        const MainWindowState& s = Shown();
        return !s[C::ButtonRun].enabled && s[C::ButtonStop].enabled && s[C::ButtonVisit].enabled;
    }
    bool ShowsStopped() const {
        const MainWindowState& s = Shown();
        return s[C::ButtonRun].enabled && !s[C::ButtonStop].enabled && !s[C::ButtonVisit].enabled;
    }
    // One server runs: Start (to try again) and Stop on, Visit off.
    bool ShowsPartlyRunning() const {
        const MainWindowState& s = Shown();
        return s[C::ButtonRun].enabled && s[C::ButtonStop].enabled && !s[C::ButtonVisit].enabled;
    }
    // 'R'unning, 'P'artly running, 'S'topped, or '?'.
    char Stack() const {
        return ShowsRunning() ? 'R' : ShowsPartlyRunning() ? 'P' : ShowsStopped() ? 'S' : '?';
    }

    StartupProgress progress;
    FakeWindowView view;
    std::unique_ptr<MainWindowModel> model;
};

// ---- Captions ----

TEST(MainWindowModel, ApplyLanguageSetsEveryCaptionAndTheTicks) {
    struct Case {
        const char* code;
        std::vector<std::pair<Control, std::string>> captions;
        std::string windowCaption;
    } cases[] = {
        {"en",
         {{C::MenuItemService, "Services"},
          {C::MenuItem2, "Port Settings\u2026"},
          {C::MenuItemBackup, "Back Up\u00a0Tarvo"},
          {C::MenuItemProductLog, "Tarvo Logs"},
          {C::MenuItemXampp, "XAMPP"},
          {C::ButtonRun, "Start\u00a0"},
          {C::ButtonStop, "Stopped"},
          {C::apacheAuthLabel, "User: tarvo  Password: pw1"},
          {C::copyAuthPassword, "Copy password"}},
         "Tarvo Web Server Environment " TV_VERSION_TEXT},
        {"zh_cn",
         {{C::MenuItemDatabase, "数 据 库"},
          {C::MenuItemBackup, "备份塔沃"},
          {C::ButtonVisit, "访问塔沃"},
          {C::ButtonTvOffical, "塔沃官网"},
          {C::ButtonRun, "启动"},
          {C::apacheAuthToggle, "启用 Apache 用户访问验证"},
          {C::apacheAuthLabel, "用户名:tarvo 密码:pw1"}},
         "塔沃集成运行环境 " TV_VERSION_TEXT},
    };
    for (const Case& c : cases) {
        ModelWorld w;
        MainWindowModel& m = w.Model();
        m.OnShow();
        m.OnClick(c.code == std::string("en") ? C::MenuItemEn : C::MenuItemZhcn);
        const MainWindowState& s = w.Shown();
        EXPECT_EQ(s.caption, c.windowCaption) << c.code;
        for (const auto& [control, caption] : c.captions)
            EXPECT_EQ(s[control].caption, caption) << c.code << " " << model::ControlName(control);
        EXPECT_EQ(s[C::MenuItemEn].checked, c.code == std::string("en"));
        EXPECT_EQ(s[C::MenuItemZhcn].checked, c.code == std::string("zh_cn"));
        EXPECT_FALSE(s[C::MenuItemZhtw].checked);
        EXPECT_TRUE(w.view.errors.empty());
    }
}

TEST(MainWindowModel, CaptionsShowTheirAccessKeysInTheLanguagesForm) {
    ModelWorld w;
    MainWindowModel& m = w.Model();
    m.OnShow();
    const std::pair<Control, std::string> chinese[] = {
        {C::MenuItemService, "服务(&S)"}, {C::ButtonRun, "启动(&R)"}, {C::MenuItemApacheLog, "Apache 日志(&A)"},
        {C::apacheAuthLabel, "用户名:tarvo 密码:pw1"}};
    for (const auto& [control, shown] : chinese) EXPECT_EQ(model::ShownCaption(w.Shown(), control), shown);

    m.ApplyLanguage("en");
    const std::pair<Control, std::string> english[] = {
        {C::MenuItemService, "&Services"}, {C::ButtonRun, "Sta&rt\u00a0"}, {C::ButtonTvOffical, "Tarvo &Website"},
        {C::copyAuthPassword, "Cop&y password"}, {C::MenuItemExit, "E&xit"}, {C::MenuItemZhtw, "繁體中文(&T)"}};
    for (const auto& [control, shown] : english) EXPECT_EQ(model::ShownCaption(w.Shown(), control), shown);
    // The English captions hold their own letters: no bracket but for the
    // names of the Chinese languages.
    for (std::size_t i = 0; i < model::kControlCount; ++i) {
        const Control control = static_cast<Control>(i);
        if (control == C::MenuItemZhcn || control == C::MenuItemZhtw) continue;
        EXPECT_EQ(model::ShownCaption(w.Shown(), control).find("(&"), std::string::npos) << model::ControlName(control);
    }
}

TEST(MainWindowModel, TheTrayFollowsTheLanguageAndTheWindowsRules) {
    ModelWorld w;
    MainWindowModel& m = w.Model();
    m.OnShow();
    auto captions = [&] {
        std::vector<std::string> out;
        for (const model::TrayEntry& entry : w.Shown().trayMenu)
            out.push_back(model::WithAccessKey(entry.caption, entry.accessKey, w.Shown().accessKeys));
        return out;
    };
    auto enabled = [&] {
        std::vector<bool> out;
        for (const model::TrayEntry& entry : w.Shown().trayMenu) out.push_back(entry.enabled);
        return out;
    };
    EXPECT_EQ(w.Shown().trayHint, "打开塔沃集成运行环境");
    EXPECT_EQ(captions(), (std::vector<std::string>{"显示窗口(&S)", "启动(&R)", "停止(&O)", "退出(&X)"}));
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, true}));
    m.ApplyLanguage("en");
    EXPECT_EQ(w.Shown().trayHint, "Open Tarvo Web Server Environment");
    EXPECT_EQ(captions(), (std::vector<std::string>{"&Show Window", "Sta&rt\u00a0", "St&op", "E&xit"}));

    // While the start runs neither stack entry; then Stop.
    std::vector<bool> during;
    auto services = w.spawner.handler;
    w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        if (request.commandLine == "net start apachetv") during = enabled();
        return services(request, reply);
    };
    m.OnWindowStateChange(true);
    m.OnTrayCommand(model::TrayCommand::Start, true);
    EXPECT_EQ(during, (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(w.ShowsRunning());
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true, true}));
    // Start is refused while the stack runs, as the window's button is.
    const std::size_t calls = w.spawner.requests.size();
    m.OnTrayCommand(model::TrayCommand::Start, true);
    EXPECT_EQ(w.spawner.requests.size(), calls);
    m.OnTrayCommand(model::TrayCommand::Stop, true);
    EXPECT_TRUE(w.ShowsStopped());

    m.OnTrayCommand(model::TrayCommand::Show, true);
    EXPECT_EQ(w.view.restores, 1);
    m.OnTrayCommand(model::TrayCommand::Exit, false);
    EXPECT_TRUE(w.view.closed);
}

TEST(MainWindowModel, TheKeyboardGoesToTheStackCommandUsefulNext) {
    ModelWorld w;
    MainWindowModel& m = w.Model();
    EXPECT_EQ(model::UsefulStackCommand(w.Shown()), C::ButtonRun);
    std::optional<Control> during = C::ButtonRun;
    auto services = w.spawner.handler;
    w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        if (request.commandLine == "net start apachetv" || request.commandLine == "net stop apachetv")
            during = model::UsefulStackCommand(w.Shown());
        return services(request, reply);
    };
    m.OnClick(C::ButtonRun);
    EXPECT_EQ(during, std::nullopt);  // neither while it runs
    EXPECT_EQ(model::UsefulStackCommand(w.Shown()), C::ButtonStop);
    m.OnClick(C::ButtonStop);
    EXPECT_EQ(during, std::nullopt);
    EXPECT_EQ(model::UsefulStackCommand(w.Shown()), C::ButtonRun);

    // Another control gets the keyboard back once it is enabled again.
    MainWindowState s = w.Shown();
    EXPECT_EQ(model::KeyboardReturn(s, C::ButtonStop), C::ButtonRun);
    s[C::apacheAuthChangeBtn].enabled = false;
    EXPECT_EQ(model::KeyboardReturn(s, C::apacheAuthChangeBtn), std::nullopt);
    s[C::apacheAuthChangeBtn].enabled = true;
    EXPECT_EQ(model::KeyboardReturn(s, C::apacheAuthChangeBtn), C::apacheAuthChangeBtn);
}

TEST(MainWindowModel, StackButtonsKeepTheirCaptionWhenTheCatalogueLacksTheKey) {
    ModelWorld w;
    w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";
    MainWindowModel& m = w.Model();
    EXPECT_EQ(w.Shown()[C::ButtonRun].caption, "正在运行");
    w.ctx.Language.Catalogue->Set("UI/runing", "");
    w.ctx.Language.Catalogue->Set("UI/stop", "Halt");
    m.ApplyLanguage("zh_cn");
    m.OnClick(C::MenuItemZhcn);
    // The disabled Start button takes "UI/runing" (not "UI/running"), else keeps its caption.
    EXPECT_EQ(w.Shown()[C::ButtonRun].caption, "正在运行");
    EXPECT_EQ(w.Shown()[C::ButtonStop].caption, "Halt");
}

TEST(MainWindowModel, ALanguageThatFailsToLoadChangesNothing) {
    ModelWorld w;
    MainWindowModel& m = w.Model();
    m.OnShow();
    const MainWindowState before = w.Shown();
    w.ctx.Language.LanguagesDir = w.bundle.Path() + "nowhere";
    m.OnClick(C::MenuItemZhtw);
    ASSERT_EQ(w.view.errors.size(), 1u);
    EXPECT_THAT(w.view.errors[0], HasSubstr("zh_tw.ini"));
    const MainWindowState& after = w.Shown();
    EXPECT_TRUE(after[C::MenuItemZhcn].checked);
    EXPECT_FALSE(after[C::MenuItemZhtw].checked);
    for (std::size_t i = 0; i < model::kControlCount; ++i)
        EXPECT_EQ(after.controls[i].caption, before.controls[i].caption) << i;
}

TEST(MainWindowModel, ProductNameAndProfessionalEdition) {
    struct Case {
        const char* configIni;
        std::string title;
        bool proLogVisible;
        std::string proLog, backup, windowCaption;
    } cases[] = {
        {"[product]\r\nid = tarvo\r\nproversion = tarvopro\r\n", "塔沃", true, "塔沃专业版日志", "备份塔沃",
         "塔沃集成运行环境 " TV_VERSION_TEXT},
        // No name in the catalogue, no title: only the fixed parts.
        {"[product]\r\nid = shop\r\n", "", false, "专业版日志", "备份", "集成运行环境 " TV_VERSION_TEXT},
    };
    for (const Case& c : cases) {
        ModelWorld w(c.configIni);
        w.ctx.ProductSystemConfig.Id = std::string(c.configIni).find("shop") != std::string::npos ? "shop" : "tarvo";
        w.ctx.ProductSystemConfig.ProVersion = c.proLogVisible ? "tarvopro" : "";
        w.ctx.ProductSystemConfig.Title = c.title;
        MainWindowModel& m = w.Model();
        m.OnShow();
        const MainWindowState& s = w.Shown();
        EXPECT_EQ(s[C::MenuItemProductProLog].visible, c.proLogVisible);
        EXPECT_EQ(s[C::MenuItemProductProLog].caption, c.proLog);
        EXPECT_EQ(s[C::MenuItemBackup].caption, c.backup);
        EXPECT_EQ(s.caption, c.windowCaption);
    }
}

// ---- Startup and first show ----

TEST(MainWindowModel, StartupStatesFollowTheBundle) {
    struct Case {
        const char* name;
        bool completed;
        std::string id, initBat, backFile, apache, mysql;
        int debugMode;
        bool runCommands, flowChart, initBatEnabled, backupEnabled, running;
    } cases[] = {
        {"defaults", true, "tarvo", "", "", "stopped", "stopped", 0, false, true, false, false, false},
        {"debug, scripts, both running", true, "tarvo", "bin\\init.bat", "bin\\backup.php", "running", "running", 1,
         true, true, true, true, true},
        {"other product, one running", true, "shop", "", "b.php", "running", "stopped", 2, true, false, false, true,
         false},
        {"product id in another case", true, "Tarvo", "", "", "stopped", "stopped", -1, false, false, false, false,
         false},
        // A startup that ended early leaves the design states.
        {"startup ended early", false, "shop", "", "", "running", "running", 2, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        ModelWorld w;
        w.progress.completed = c.completed;
        w.ctx.ProductSystemConfig.Id = c.id;
        w.ctx.ProductSystemConfig.InitBat = c.initBat;
        w.ctx.ProductSystemConfig.BackFile = c.backFile;
        w.ctx.ApacheConfig.Status = c.apache;
        w.ctx.MysqlConfig.Status = c.mysql;
        w.ctx.DebugMode = c.debugMode;
        w.Model();
        const MainWindowState& s = w.Shown();
        EXPECT_EQ(s[C::MenuItemRunCommands].visible, c.runCommands) << c.name;
        EXPECT_EQ(s[C::MenuItemFlowChart].visible, c.flowChart) << c.name;
        EXPECT_EQ(s[C::MenuItemInitBat].enabled, c.initBatEnabled) << c.name;
        EXPECT_EQ(s[C::MenuItemBackup].enabled, c.backupEnabled) << c.name;
        // One server of two running: Stop stops it, Start tries again.
        const bool partly = c.completed && (c.apache == "running") != (c.mysql == "running");
        EXPECT_EQ(!s[C::ButtonRun].enabled, c.running) << c.name;
        EXPECT_EQ(s[C::ButtonStop].enabled, c.running || partly) << c.name;
        EXPECT_EQ(s[C::ButtonVisit].enabled, c.running) << c.name;
        EXPECT_EQ(s[C::ButtonRun].caption, c.running ? "正在运行" : partly ? "重新启动" : "启动") << c.name;
        EXPECT_EQ(s[C::ButtonStop].caption, c.running || partly ? "停止" : "已停止") << c.name;
        EXPECT_EQ(s[C::apacheAuthLabel].caption, c.completed ? "用户名:tarvo 密码:pw1" : "") << c.name;
    }
}

TEST(MainWindowModel, FirstShowAppliesTheSavedLanguageOnceAndTheBacklogReachesTheView) {
    ModelWorld w;
    w.ctx.log.LogMessage("控制面板 1.3.3");
    w.ctx.UserConfiguration.Language = "en";
    MainWindowModel& m = w.Model();
    EXPECT_EQ(w.view.log, "\r\n控制面板 1.3.3");
    w.ctx.log.AppendLogText("!");
    EXPECT_EQ(w.view.log, "\r\n控制面板 1.3.3!");
    EXPECT_TRUE(m.IsFirstShow());
    EXPECT_EQ(w.Shown().caption, "塔沃集成运行环境");
    m.OnShow();
    EXPECT_FALSE(m.IsFirstShow());
    EXPECT_TRUE(w.Shown()[C::MenuItemEn].checked);
    m.ApplyLanguage("zh_cn");
    m.OnShow();  // back from the tray: nothing applied again
    EXPECT_EQ(w.ctx.Language.CurrentLanguage, "zh_cn");
}

// ---- Stack flows ----

TEST(MainWindowModel, StartAndStopDriveTheButtonsAndTheHourglass) {
    ModelWorld w;
    w.ctx.ProductSystemConfig.Title = "Tarvo";
    MainWindowModel& m = w.Model();
    // What the window shows while the start runs.
    std::vector<std::string> during;
    auto services = w.spawner.handler;
    w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        if (request.commandLine == "net start apachetv" || request.commandLine == "net stop apachetv") {
            const MainWindowState& s = w.Shown();
            during = {s[C::ButtonRun].caption, s[C::ButtonStop].caption, s.busy ? "busy" : "idle",
                      s[C::MenuItemLang].enabled ? "lang" : "no lang"};
        }
        return services(request, reply);
    };

    m.OnClick(C::ButtonRun);
    EXPECT_EQ(during, (std::vector<std::string>{"正在启动", "已停止", "busy", "no lang"}));
    const MainWindowState& running = w.Shown();
    EXPECT_FALSE(running.busy);
    EXPECT_EQ(running[C::ButtonRun].caption, "正在运行");
    EXPECT_FALSE(running[C::ButtonRun].enabled);
    EXPECT_TRUE(running[C::ButtonVisit].enabled);
    EXPECT_TRUE(running[C::ButtonStop].enabled);
    EXPECT_TRUE(running[C::MenuItemLang].enabled);
    EXPECT_THAT(w.view.log, HasSubstr("你也可以直接在浏览器访问：http://127.0.0.1:80/tarvo/"));

    m.OnClick(C::ButtonStop);
    EXPECT_EQ(during, (std::vector<std::string>{"正在运行", "正在停止", "busy", "no lang"}));
    const MainWindowState& stopped = w.Shown();
    EXPECT_TRUE(stopped[C::ButtonRun].enabled);
    EXPECT_EQ(stopped[C::ButtonRun].caption, "启动Tarvo");  // the title follows after a stop
    EXPECT_FALSE(stopped[C::ButtonStop].enabled);
    EXPECT_EQ(stopped[C::ButtonStop].caption, "已停止");
    EXPECT_FALSE(stopped[C::ButtonVisit].enabled);
}

TEST(MainWindowModel, FlowOutcomesSetTheEndState) {
    struct Case {
        const char* name;
        Control click;
        bool startRunning;
        std::function<void(ModelWorld&)> arrange;
        bool runningAfter;
        bool error;
    } cases[] = {
        {"start fails", C::ButtonRun, false, [](ModelWorld& w) { w.Apache().startFailures = 2; }, false, false},
        {"stop refused", C::ButtonStop, true, [](ModelWorld& w) { w.Apache().refusesStop = true; }, true, false},
        // An error inside the flow shows what the last status queries recorded.
        {"start error, nothing runs", C::ButtonRun, false,
         [](ModelWorld& w) { std::filesystem::remove(w.ctx.ApacheConfig.ConfTemplate); }, false, true},
        // Confirmed (the servers run); Apache stays registered, stopped.
        {"uninstall, a removal fails", C::MenuItemUninstallService, true,
         [](ModelWorld& w) {
             w.prompts.confirmAnswers = {true};
             w.Apache().deleteFailures = 5;
         },
         false, false},
        // Not confirmed: nothing changes.
        {"uninstall declined", C::MenuItemUninstallService, true, [](ModelWorld&) {}, true, false},
    };
    for (const Case& c : cases) {
        ModelWorld w;
        if (c.startRunning) {
            w.Apache().state = w.Mysql().state = SimService::State::Running;
            w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";
        }
        c.arrange(w);
        MainWindowModel& m = w.Model();
        m.OnClick(c.click);
        const MainWindowState& s = w.Shown();
        EXPECT_EQ(!s[C::ButtonRun].enabled, c.runningAfter) << c.name;
        EXPECT_EQ(s[C::ButtonStop].enabled, c.runningAfter) << c.name;
        EXPECT_EQ(s[C::ButtonVisit].enabled, c.runningAfter) << c.name;
        EXPECT_FALSE(s.busy) << c.name;
        EXPECT_FALSE(s.workRunning) << c.name;
        EXPECT_EQ(w.view.errors.size(), c.error ? 1u : 0u) << c.name;
    }
}

TEST(MainWindowModel, UninstallRefusesStartWhileItRuns) {
    ModelWorld w;
    w.ctx.ProductSystemConfig.Title = "Tarvo";
    MainWindowModel& m = w.Model();
    bool startEnabledDuring = true;
    auto services = w.spawner.handler;
    w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        startEnabledDuring = startEnabledDuring && w.Shown()[C::ButtonRun].enabled;
        return services(request, reply);
    };
    m.OnClick(C::MenuItemUninstallService);
    EXPECT_FALSE(startEnabledDuring);
    EXPECT_TRUE(w.Shown()[C::ButtonRun].enabled);
    EXPECT_EQ(w.Shown()[C::ButtonRun].caption, "启动Tarvo");
    EXPECT_EQ(w.LogLines().front(), "");
}

// ---- Bottom row, dialogs, tray, close ----

TEST(MainWindowModel, BottomRowFollowsTheSettings) {
    ModelWorld w;
    w.ctx.UserConfiguration.EnableApacheAuth = true;
    w.bundle.Write("runner/res/tvaccess/default.tvaccess", "%AUTH_CONFIG%\r\n");
    MainWindowModel& m = w.Model();
    EXPECT_TRUE(w.Shown().authLabelMaroon);
    EXPECT_TRUE(w.Shown()[C::apacheAuthChangeBtn].enabled);

    m.OnClick(C::copyAuthPassword);
    EXPECT_EQ(w.view.clipboard, "pw1");
    EXPECT_EQ(w.Shown()[C::copyAuthPassword].caption, "已复制");
    m.OnCopyPasswordMouseLeave();
    EXPECT_EQ(w.Shown()[C::copyAuthPassword].caption, "复制密码");

    // The account dialog, from the label, the link and the menu; the row
    // shows what it saved.
    w.view.onAuthDialog = [&] { w.ctx.UserConfiguration.ApacheAuthAccount = "admin"; };
    for (Control opener : {C::apacheAuthLabel, C::apacheAuthChangeBtn, C::MenuItemChangeAuthAccount}) m.OnClick(opener);
    EXPECT_EQ(w.view.authDialogs, 3);
    EXPECT_EQ(w.Shown()[C::apacheAuthLabel].caption, "用户名:admin 密码:pw1");
    m.OnClick(C::MenuItem2);
    EXPECT_EQ(w.view.portDialogs, 1);
}

TEST(MainWindowModel, BottomRowShowsTheAccountAndTheSwitch) {
    struct Case {
        bool on;
        std::string password;
    } cases[] = {{true, "Secr3tPassw0rd"}, {false, "p%sd"}};  // a "%" in a value is no placeholder
    for (const Case& c : cases) {
        ModelWorld w;
        w.ctx.UserConfiguration.EnableApacheAuth = c.on;
        w.ctx.UserConfiguration.ApacheAuthAccount = "admin";
        w.ctx.UserConfiguration.ApacheAuthPassword = c.password;
        w.Model();
        const MainWindowState& s = w.Shown();
        EXPECT_EQ(s[C::apacheAuthToggle].checked, c.on);
        EXPECT_EQ(s.authLabelMaroon, c.on);
        EXPECT_EQ(s[C::apacheAuthChangeBtn].enabled, c.on);
        EXPECT_TRUE(s[C::apacheAuthLabel].enabled);  // the label opens the dialog in both states
        EXPECT_EQ(s[C::apacheAuthLabel].caption, "用户名:admin 密码:" + c.password);
    }
}

// The password is what the user must read: the row cuts the account first.
// (Widths here count characters; the views measure in their fonts.)
TEST(MainWindowModel, TheBottomRowCutsTheAccountBeforeThePassword) {
    auto characters = [](const std::string& text) {
        int n = 0;
        for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    struct Case {
        const char* language;
        std::string account, password, kept;
    } cases[] = {
        {"zh_cn", "张三丰", "es5QVabcdef", " 密码:es5QVabcdef"},
        {"zh_tw", "tarvo", "p%sd", "  密碼：p%sd"},
        {"en", "tarvo", "es5QVabcdef", "  Password: es5QVabcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ModelWorld w;
        w.ctx.UserConfiguration.ApacheAuthAccount = c.account;
        w.ctx.UserConfiguration.ApacheAuthPassword = c.password;
        w.Model().ApplyLanguage(c.language);
        const MainWindowState& s = w.Shown();
        const std::string& caption = s[C::apacheAuthLabel].caption;
        ASSERT_GE(caption.size(), s.authLabelKeep);
        EXPECT_EQ(caption.substr(caption.size() - s.authLabelKeep), c.kept);
        const int whole = characters(caption), kept = characters(c.kept);
        EXPECT_EQ(model::AuthLabelMinWidth(caption, s.authLabelKeep, characters), kept + 1);
        EXPECT_EQ(model::FitAuthLabel(caption, s.authLabelKeep, whole, characters), caption);
        // Narrower: the account's part ends in "…", character by character.
        const std::string head = caption.substr(0, caption.size() - s.authLabelKeep);
        for (int width = whole - 1; width >= kept + 1; --width) {
            const std::string shown = model::FitAuthLabel(caption, s.authLabelKeep, width, characters);
            EXPECT_EQ(characters(shown), width) << shown;
            EXPECT_TRUE(shown.ends_with("…" + c.kept)) << shown;
            EXPECT_TRUE(head.starts_with(shown.substr(0, shown.size() - c.kept.size() - 3))) << shown;
        }
        // Narrower than the password itself: still whole (the row's minimum
        // width keeps it from getting there).
        EXPECT_EQ(model::FitAuthLabel(caption, s.authLabelKeep, 3, characters), "…" + c.kept);
    }
    // A login htpasswd did not take: nothing to keep, the text is cut at its end.
    ModelWorld failed;
    failed.ctx.UserConfiguration.EnableApacheAuth = true;
    failed.ctx.ApacheAuthFailed = true;
    failed.Model();
    EXPECT_EQ(failed.Shown().authLabelKeep, 0u);
}

// A second bundle's panel opens off the first one's place, a third off both.
TEST(WindowDesign, APanelCascadesOffTheOtherPanelsPlaces) {
    using model::design::CascadedPlace;
    using model::design::Point;
    EXPECT_EQ(CascadedPlace({100, 80}, {}, 30), (Point{100, 80}));
    EXPECT_EQ(CascadedPlace({100, 80}, {{400, 80}}, 30), (Point{100, 80}));
    EXPECT_EQ(CascadedPlace({100, 80}, {{100, 80}}, 30), (Point{130, 110}));
    EXPECT_EQ(CascadedPlace({100, 80}, {{130, 110}, {100, 80}}, 45), (Point{145, 125}));
    EXPECT_EQ(CascadedPlace({100, 80}, {{100, 80}, {130, 110}}, 30), (Point{160, 140}));
}

TEST(MainWindowModel, MinimisingGoesToTheTrayAndTheTrayBringsItBack) {
    ModelWorld w;
    MainWindowModel& m = w.Model();
    EXPECT_EQ(w.Shown().trayHint, "打开塔沃集成运行环境");
    m.OnTrayClick(false);  // not minimised: nothing
    EXPECT_EQ(w.view.restores, 0);
    m.OnWindowStateChange(true);
    EXPECT_EQ(w.Shown().taskBar, model::TaskBarPresence::Never);
    EXPECT_TRUE(w.Shown().trayIconVisible);
    m.OnTrayClick(true);
    EXPECT_EQ(w.view.restores, 1);
    EXPECT_EQ(w.Shown().taskBar, model::TaskBarPresence::Always);
    EXPECT_FALSE(w.Shown().trayIconVisible);
    m.OnWindowStateChange(false);
    EXPECT_EQ(w.Shown().taskBar, model::TaskBarPresence::Default);
}

TEST(MainWindowModel, WithoutATrayAMinimisedWindowKeepsItsTaskbarButton) {
    ModelWorld w;
    MainWindowModel& m = w.Model();
    m.SetTrayAvailable(false);
    m.OnWindowStateChange(true);
    EXPECT_EQ(w.Shown().taskBar, model::TaskBarPresence::Default);
    EXPECT_FALSE(w.Shown().trayIconVisible);
    m.OnWindowStateChange(false);

    // A tray that goes while the window lives in it gives the button back.
    m.SetTrayAvailable(true);
    m.OnWindowStateChange(true);
    EXPECT_EQ(w.Shown().taskBar, model::TaskBarPresence::Never);
    m.SetTrayAvailable(false);
    EXPECT_EQ(w.Shown().taskBar, model::TaskBarPresence::Default);
    EXPECT_FALSE(w.Shown().trayIconVisible);
}

TEST(MainWindowModel, CloseSavesAndTellsThatRunningServicesGoOn) {
    for (bool running : {true, false}) {
        ModelWorld w;
        if (running) w.ctx.ApacheConfig.Status = w.ctx.MysqlConfig.Status = "running";
        MainWindowModel& m = w.Model();
        m.OnClick(C::MenuItemExit);
        EXPECT_TRUE(w.view.closed);
        EXPECT_EQ(w.prompts.messages.size(), running ? 1u : 0u);
        if (running) {
            // The box says that it closes the panel: it asks nothing.
            EXPECT_EQ(w.prompts.messages[0],
                      "退出后服务会在后台继续运行，要停止服务请重新打开此程序进行操作。\n\n单击“确定”后控制面板关闭。");
        }
        EXPECT_TRUE(m.OnCloseQuery());  // once closed, it stays closed
        EXPECT_EQ(w.prompts.messages.size(), running ? 1u : 0u);
    }
}

// ---- Questions and the hourglass ----

// A context whose prompts are the model's UiPrompts around scripted ones.
struct PromptWorld : ModelWorld {
    test::ScriptedPrompts inner;
    model::UiPrompts uiPrompts{inner};
    Context promptCtx{spawner, clock, uiPrompts, shell, probe, console};
};

TEST(MainWindowModel, TheHourglassGivesWayToAQuestion) {
    PromptWorld w;
    Context& ctx = w.promptCtx;
    ctx.OsEnvironment = w.ctx.OsEnvironment;
    ctx.ApacheConfig = w.ctx.ApacheConfig;
    ctx.MysqlConfig = w.ctx.MysqlConfig;
    ctx.ProductSystemConfig = w.ctx.ProductSystemConfig;
    ctx.DebugMode = 1;
    MainWindowModel m(ctx, w.progress, &w.uiPrompts);
    m.Bind(&w.view);
    std::vector<bool> busyWhileAsked;
    w.view.onRefresh = [&](const MainWindowState& s) { busyWhileAsked.push_back(s.busy); };
    w.inner.inputAnswers = {{false, ""}};  // the command console: cancelled
    m.OnClick(C::MenuItemRunCommands);
    ASSERT_EQ(w.inner.inputs.size(), 1u);
    // busy, then lifted for the question, back, then idle at the end.
    EXPECT_EQ(busyWhileAsked, (std::vector<bool>{true, false, true, false}));
}

// ---- Long commands on the worker ----

// A flow that waits at its first service command until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false, open = false;
    void Pass() {
        std::unique_lock lock(mutex);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void WaitReached() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return reached; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

// The services' commands hold at commandLine until the gate opens.
void HoldAt(ModelWorld& w, Gate& gate, const std::string& commandLine) {
    auto services = w.spawner.handler;
    w.spawner.handler = [&gate, services, commandLine](const platform::SpawnRequest& request,
                                                       test::ScriptedSpawner::Reply& reply) {
        if (request.commandLine == commandLine) gate.Pass();
        return services(request, reply);
    };
}

// Starts the stack on the worker and holds it at commandLine until the gate opens.
MainWindowModel& StartHeldAt(ModelWorld& w, Gate& gate, const std::string& commandLine) {
    HoldAt(w, gate, commandLine);
    MainWindowModel& m = w.Model();
    m.SetRunWorkOnWorker(true);
    m.OnClick(C::ButtonRun);
    gate.WaitReached();
    return m;
}

// A tool that hangs (htpasswd, a shell on a dead share) must not freeze the
// window: the login toggle and the folder openings run on the worker.
TEST(MainWindowModel, TheLoginToggleAndTheFolderOpeningsRunOnTheWorker) {
    ModelWorld w;
    test::ServerConfigBundle files;
    files.FillLayout(w.ctx);
    files.WriteAccessTemplates(w.ctx);
    Gate gate;
    w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        if (request.commandLine.find("htpasswd") == std::string::npos) return false;
        gate.Pass();
        files.dir.Write("apache/auth/.htaccess", "tarvo:$apr1$x$y\n");
        reply.exitCode = 0;
        return true;
    };
    MainWindowModel& m = w.Model();
    m.SetRunWorkOnWorker(true);
    m.OnAuthToggle(true);
    gate.WaitReached();
    w.view.Pump();
    EXPECT_TRUE(w.Shown().workRunning);
    EXPECT_TRUE(w.Shown().busy);
    // Another command waits for its turn: refused meanwhile.
    for (Control c : {C::MenuItemApacheLog, C::MenuItemViewService}) EXPECT_FALSE(w.Shown()[c].enabled) << model::ControlName(c);
    m.OnClick(C::MenuItemApacheLog);
    gate.Open();
    m.WaitForWork();
    w.view.PumpUntilIdle();
    EXPECT_FALSE(w.Shown().workRunning);
    EXPECT_EQ(w.Shown()[C::apacheAuthLabel].caption, "用户名:tarvo 密码:pw1");
    EXPECT_TRUE(w.shell.folders.empty());
    // Turned on again: said in the log, as turning it off is.
    EXPECT_THAT(w.Log(), HasSubstr("已开启 Apache 用户访问验证：访问网站目录需要登录（用户名 tarvo）。")) << w.Log();

    w.ctx.ApacheConfig.LogDir = files.dir.Path() + "apache/logs";
    m.OnClick(C::MenuItemApacheLog);
    m.WaitForWork();
    w.view.PumpUntilIdle();
    EXPECT_EQ(w.shell.folders, std::vector<std::string>{w.ctx.ApacheConfig.LogDir});
    EXPECT_TRUE(w.view.errors.empty());
}

TEST(MainWindowModel, ASlowFlowRunsOnTheWorkerWhileTheWindowStaysResponsive) {
    ModelWorld w;
    Gate gate;
    MainWindowModel& m = StartHeldAt(w, gate, "net start mysqltv");
    // The user-interface thread is free: it takes the log lines written so
    // far, shows the starting state, refuses a second command.
    w.view.Pump();
    EXPECT_THAT(w.view.log, HasSubstr("成功启动服务，端口号为：80"));
    EXPECT_THAT(w.view.log, ::testing::Not(HasSubstr("成功启动服务，端口号为：3306")));
    const MainWindowState& during = w.Shown();
    EXPECT_TRUE(during.workRunning);
    EXPECT_TRUE(during.busy);
    EXPECT_EQ(during[C::ButtonRun].caption, "正在启动");
    for (Control c : {C::ButtonRun, C::ButtonStop, C::MenuItem2, C::MenuItemUninstallService, C::MenuItemPassword,
                      C::MenuItemConfirmMysqlPassword, C::MenuItemTool, C::MenuItemLang, C::MenuItemEn,
                      C::apacheAuthToggle, C::apacheAuthChangeBtn})
        EXPECT_FALSE(during[c].enabled) << model::ControlName(c);
    EXPECT_TRUE(during[C::MenuItemHelp].enabled);
    EXPECT_TRUE(during[C::MenuItemExit].enabled);
    // Each refused without a question or a change: Apache already runs, so an
    // Uninstall that got through would ask before removing it.
    m.OnClick(C::ButtonStop);
    m.OnClick(C::MenuItemUninstallService);
    m.OnClick(C::apacheAuthLabel);
    m.OnAuthToggle(true);  // the login is off in this world: turning it on is a change
    w.view.Pump();
    EXPECT_EQ(w.view.authDialogs, 0);
    EXPECT_TRUE(w.prompts.confirms.empty());
    EXPECT_TRUE(w.prompts.messages.empty());
    EXPECT_FALSE(w.ctx.UserConfiguration.EnableApacheAuth);

    gate.Open();
    w.view.PumpUntilIdle();
    const MainWindowState& after = w.Shown();
    EXPECT_FALSE(after.workRunning);
    EXPECT_FALSE(after.busy);
    EXPECT_EQ(after[C::ButtonRun].caption, "正在运行");
    EXPECT_TRUE(after[C::ButtonStop].enabled);
    EXPECT_TRUE(after[C::MenuItemLang].enabled);
    // The log in the window is the activity log, in order; one start only.
    EXPECT_EQ(w.view.log, w.Log());
    EXPECT_EQ(w.Count("net stop apachetv"), 0);
    EXPECT_EQ(w.Count("sc delete apachetv"), 0);
}

TEST(MainWindowModel, AQuestionOfTheWorkerIsAskedOnTheUserInterfaceThread) {
    ModelWorld w;
    std::thread::id askedOn;
    const std::thread::id ui = std::this_thread::get_id();
    struct Recording : test::ScriptedPrompts {
        std::thread::id* on;
        bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                        const InputCheck& check) override {
            *on = std::this_thread::get_id();
            return test::ScriptedPrompts::InputQuery(caption, prompt, value, masked, check);
        }
    } recording;
    recording.on = &askedOn;
    model::UiPrompts prompts(recording);
    Context c2{w.spawner, w.clock, prompts, w.shell, w.probe, w.console};
    c2.DebugMode = 1;
    MainWindowModel m(c2, w.progress, &prompts);
    m.Bind(&w.view);
    w.view.model = &m;
    m.SetRunWorkOnWorker(true);
    m.OnClick(C::MenuItemRunCommands);
    w.view.PumpUntilIdle();
    EXPECT_EQ(askedOn, ui);
    EXPECT_EQ(recording.inputs.size(), 1u);
}

TEST(MainWindowModel, ClosingWhileAFlowRunsWaitsForItsEnd) {
    for (bool wait : {true, false}) {
        ModelWorld w;
        Gate gate;
        MainWindowModel& m = StartHeldAt(w, gate, "net start apachetv");
        w.prompts.confirmAnswers = {wait};
        EXPECT_FALSE(m.OnCloseQuery());  // never half-way through a service step
        ASSERT_EQ(w.prompts.confirms.size(), 1u);
        EXPECT_EQ(w.prompts.confirms[0], "有操作正在进行。是否等它完成后退出？");
        gate.Open();
        w.view.PumpUntilIdle();
        w.view.Pump();
        // Waited: the window closes by itself once the flow has ended, with the
        // exit tip since the stack now runs.
        EXPECT_EQ(w.view.closed, wait);
        EXPECT_EQ(w.prompts.messages.size(), wait ? 1u : 0u);
    }
}

// ---- Jobs the user started ----

// A job of the user's (here their own command) has no deadline: after an hour
// it still runs, the title says which job runs and for how long, and Stop,
// in the window and in the tray's menu, is its Cancel.
TEST(MainWindowModel, AJobRunsWithoutDeadlineShowsItsTimeAndIsCancelledFromTheWindowOrTheTray) {
    for (bool fromTray : {false, true}) {
        SCOPED_TRACE(fromTray ? "tray" : "window");
        ModelWorld w;
        w.ctx.DebugMode = 1;
        w.prompts.inputAnswers = {{true, "long-job"}};
        MainWindowModel& m = w.Model();
        MainWindowState during, cancelling;
        w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
            if (request.commandLine != "long-job") return false;
            EXPECT_EQ(request.timeLimitMs, 0u);
            w.clock.Sleep(3600 * 1000 + 5000);  // an hour and five seconds
            m.OnJobTick();
            during = w.Shown();
            if (fromTray)
                m.OnTrayCommand(model::TrayCommand::Stop, true);
            else
                m.OnClick(C::ButtonStop);
            cancelling = w.Shown();
            reply.out = "partial\n";
            return true;
        };
        m.OnClick(C::MenuItemRunCommands);
        EXPECT_THAT(during.caption, ::testing::EndsWith(" - 执行命令 已运行 1:00:05"));
        EXPECT_EQ(during[C::ButtonStop].caption, "取消");
        EXPECT_TRUE(during[C::ButtonStop].enabled);
        const auto& trayStop = during.trayMenu[static_cast<std::size_t>(model::TrayCommand::Stop)];
        EXPECT_EQ(trayStop.caption, "取消");
        EXPECT_TRUE(trayStop.enabled);
        EXPECT_FALSE(during[C::ButtonRun].enabled);
        EXPECT_EQ(cancelling[C::ButtonStop].caption, "正在取消");
        EXPECT_FALSE(cancelling[C::ButtonStop].enabled);
        EXPECT_TRUE(w.ctx.JobCancel.load());
        EXPECT_THAT(w.Log(), HasSubstr("\r\n正在取消执行命令……\r\npartial\r\n* 命令已取消。"));
        // The job's end gives Stop back to the stack, and the title its own text.
        EXPECT_FALSE(w.Shown().workRunning);
        EXPECT_TRUE(w.ShowsStopped());
        EXPECT_EQ(w.Shown()[C::ButtonStop].caption, "已停止");
        EXPECT_THAT(w.Shown().caption, ::testing::Not(HasSubstr("已运行")));
        // Stop is no cancel without a job: nothing is turned on.
        w.ctx.JobCancel = false;
        m.OnClick(C::ButtonStop);
        EXPECT_FALSE(w.ctx.JobCancel.load());
    }
}

// Closing while a job runs asks first: Yes cancels the job and the window
// closes once it has ended; No leaves both.
TEST(MainWindowModel, ClosingWhileAJobRunsAsksWhetherToCancelIt) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        ModelWorld w;
        w.ctx.DebugMode = 1;
        w.prompts.inputAnswers = {{true, "long-job"}};
        w.prompts.confirmAnswers = {yes};
        MainWindowModel& m = w.Model();
        bool closedDuring = true;
        w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply&) {
            if (request.commandLine != "long-job") return false;
            w.clock.Sleep(90 * 1000);
            closedDuring = m.OnCloseQuery();
            return true;
        };
        m.OnClick(C::MenuItemRunCommands);
        EXPECT_FALSE(closedDuring);
        EXPECT_EQ(w.prompts.confirms,
                  std::vector<std::string>{"执行命令正在进行（已运行 1:30）。退出会取消它。是否取消它并退出？"});
        EXPECT_EQ(w.ctx.JobCancel.load(), yes);
        EXPECT_EQ(w.view.closed, yes);
    }
}

// ---- Errors in the window's language ----

TEST(MainWindowModel, AFailedOpeningIsLoggedAndBoxedInTheWindowsLanguage) {
    for (const char* code : {"zh_cn", "en"}) {
        ModelWorld w;
        MainWindowModel& m = w.Model();
        m.ApplyLanguage(code);
        w.shell.failReason = "xdg-open ended with exit code 4";
        m.OnClick(C::MenuItemOfficialSite);
        ASSERT_EQ(w.shell.opened.size(), 1u) << code;
        const std::string said = std::string(code) == "en"
                                     ? "Cannot open " + w.shell.opened[0] + ": xdg-open ended with exit code 4"
                                     : "无法打开 " + w.shell.opened[0] + "：xdg-open ended with exit code 4";
        EXPECT_EQ(w.view.errors, (std::vector<std::string>{said})) << code;
        EXPECT_THAT(w.view.log, HasSubstr(said)) << code;
    }
}

// The command ends while the close question is open (its end reaches the
// user-interface thread through the box's own loop): the question goes, and
// nothing else is asked or told; the window stays.
TEST(MainWindowModel, ACommandThatEndsWhileTheCloseQuestionIsOpenWithdrawsIt) {
    for (bool answer : {true, false}) {
        ModelWorld w;
        Gate gate;
        MainWindowModel& m = StartHeldAt(w, gate, "net start apachetv");
        w.prompts.confirmAnswers = {answer};
        w.prompts.whileConfirming = [&] {
            gate.Open();
            m.WaitForWork();
            w.view.PumpUntilIdle();
        };
        // The press is not lost: the close goes on as it would have without
        // the command (perhaps the question was never seen).
        EXPECT_TRUE(m.OnCloseQuery());
        EXPECT_EQ(w.prompts.withdrawn, 1);
        w.view.Pump();
        EXPECT_EQ(w.prompts.confirms.size(), 1u);
        EXPECT_TRUE(w.ShowsRunning());
        EXPECT_EQ(w.prompts.messages.size(), 1u) << "the services go on, and the box says so";
    }
}

// Exit while a command is about to ask: the close question and the command's
// question never show together. The command's waits for the answer (the
// close question's box runs the posted tasks meanwhile), then shows; and the
// close the user asked for follows the command's end.
TEST(MainWindowModel, OneQuestionAtATimeAndTheCloseIsNotLost) {
    PromptWorld w;
    Context& ctx = w.promptCtx;
    ctx.OsEnvironment = w.ctx.OsEnvironment;
    ctx.DebugMode = 1;
    MainWindowModel m(ctx, w.progress, &w.uiPrompts);
    m.Bind(&w.view);
    w.view.model = &m;
    m.SetRunWorkOnWorker(true);
    w.inner.inputAnswers = {{false, ""}};  // the command console: cancelled
    m.OnClick(C::MenuItemRunCommands);
    ASSERT_TRUE(w.view.WaitForPosted(std::chrono::steady_clock::now() + test::FakeWindowView::kWaitLimit));
    w.inner.confirmAnswers = {true};  // wait for the command, then exit
    std::size_t inputsWhileAsked = 99;
    w.inner.whileConfirming = [&] {
        w.view.Pump();
        inputsWhileAsked = w.inner.inputs.size();
    };
    EXPECT_FALSE(m.OnCloseQuery());
    EXPECT_EQ(inputsWhileAsked, 0u) << "two questions at once";
    w.inner.whileConfirming = nullptr;
    EXPECT_TRUE(w.view.PumpUntilIdle());
    w.view.Pump();
    EXPECT_EQ(w.inner.inputs.size(), 1u);
    EXPECT_EQ(w.inner.confirms.size(), 1u);
    EXPECT_TRUE(w.view.closed);
}

// Windows ends the session (shutdown, logoff) only between commands.
TEST(MainWindowModel, TheSessionEndsOnlyBetweenCommands) {
    ModelWorld w;
    EXPECT_TRUE(w.Model().MayEndSession());
    Gate gate;
    MainWindowModel& m = StartHeldAt(w, gate, "net start apachetv");
    EXPECT_FALSE(m.MayEndSession());
    EXPECT_EQ(m.EndSessionBlockReason(), "控制面板正在执行操作，请等待它完成。");
    gate.Open();
    m.WaitForWork();
    w.view.PumpUntilIdle();
    EXPECT_TRUE(m.MayEndSession());
}

// ---- Services started or stopped outside the panel ----

using Seen = platform::WatchedServiceState;

// Reports from another thread, as the watch's own thread makes them.
void ReportFromWatchThread(test::FakeServiceWatch& watch, const std::string& service, Seen state,
                           const std::string& binaryPath = "") {
    std::thread([&] { watch.Report(service, state, binaryPath); }).join();
}

TEST(ServiceWatch, WhileIdleTheButtonsFollowTheRealStateOfThisBundlesServices) {
    test::FakeServiceWatch watch;  // outlives the model, which stops it when it ends
    ModelWorld w;
    MainWindowModel& m = w.Model();
    m.WatchServices(watch);
    EXPECT_EQ(watch.names, (std::vector<std::string>{"apachetv", "mysqltv"}));
    const std::size_t commandsBefore = w.spawner.requests.size();
    const std::string other = "\"C:\\other\\apache\\bin\\httpd.exe\" -k runservice";
    const std::string stoppedOutside = "2026-05-17 10:30:00 MySQL（服务 mysqltv）已停止运行，不是本控制面板停止的。";
    const std::string apacheStoppedOutside = "2026-05-17 10:30:00 Apache（服务 apachetv）已停止运行，不是本控制面板停止的。";
    const std::string otherBundle = "apachetv 由 C:\\other\\ 中的程序包注册，在那里运行。";

    struct Step {
        const char* service;
        Seen state;
        std::string binaryPath;
        char stack;  // what the buttons show afterwards
        std::vector<std::string> newLines;  // lines the log got
    } steps[] = {
        {"apachetv", Seen::Running, "", 'S', {}},   // one of two seen: nothing shown yet
        {"mysqltv", Seen::Running, "", 'R', {}},    // both run
        {"someother", Seen::Stopped, "", 'R', {}},  // not the stack's
        // Stopped outside the panel: said with the time and the error log.
        {"mysqltv", Seen::Stopped, "", 'P', {stoppedOutside}},
        {"mysqltv", Seen::Running, "", 'R', {}},
        // Removed outside the panel.
        {"apachetv", Seen::Missing, "", 'P', {apacheStoppedOutside}},
        // Another bundle's Apache runs under the name: not this panel's, named once.
        {"apachetv", Seen::Running, other, 'P', {otherBundle}},
        {"apachetv", Seen::Running, other, 'P', {}},
        // Its stop is not this bundle's server stopping.
        {"apachetv", Seen::Stopped, other, 'P', {}},
    };
    for (const Step& step : steps) {
        const std::string before = w.view.log;
        ReportFromWatchThread(watch, step.service, step.state, step.binaryPath);
        w.view.Pump();  // the change reaches the user-interface thread
        EXPECT_EQ(w.Stack(), step.stack) << step.service << " " << static_cast<int>(step.state);
        const std::string added = w.view.log.substr(before.size());
        for (const std::string& line : step.newLines) EXPECT_THAT(added, HasSubstr(line)) << step.service;
        if (step.newLines.empty()) {
            EXPECT_EQ(added, "") << step.service << " " << static_cast<int>(step.state);
        }
    }
    EXPECT_EQ(w.Shown()[C::ButtonRun].caption, "重新启动");
    EXPECT_EQ(w.Shown()[C::ButtonStop].caption, "停止");
    // Told, not acted on: no command, no question.
    EXPECT_EQ(w.spawner.requests.size(), commandsBefore);
    EXPECT_TRUE(w.prompts.confirms.empty());
    EXPECT_TRUE(w.prompts.messages.empty());
    EXPECT_EQ(w.ctx.ApacheConfig.OtherBundle, "C:\\other\\");
}

TEST(ServiceWatch, RestsDuringAFlowAndTheFlowsEndStateWins) {
    test::FakeServiceWatch watch;  // outlives the model
    ModelWorld w;
    Gate gate;
    HoldAt(w, gate, "net start mysqltv");
    MainWindowModel& m = w.Model();
    m.WatchServices(watch);
    // A report sent just before the click reaches the window during the flow.
    watch.Report("apachetv", Seen::Running);
    m.SetRunWorkOnWorker(true);
    m.OnClick(C::ButtonRun);
    gate.WaitReached();
    // The watch holds no service open while the flow drives them.
    EXPECT_FALSE(watch.Watching());
    std::thread([&] { m.OnServiceState("mysqltv", Seen::Running); }).join();
    w.view.Pump();
    EXPECT_EQ(w.Shown()[C::ButtonRun].caption, "正在启动");
    EXPECT_FALSE(w.Shown()[C::ButtonStop].enabled);
    gate.Open();
    w.view.PumpUntilIdle();
    w.view.Pump();
    EXPECT_TRUE(w.ShowsRunning());  // the flow's own end state
    EXPECT_TRUE(watch.Watching());
    EXPECT_EQ(watch.starts, 2);
    EXPECT_EQ(w.Count("net start apachetv"), 1);
    EXPECT_EQ(w.Count("net start mysqltv"), 1);

    struct Step {
        const char* service;
        Seen state;
        char stack;
    } steps[] = {
        // The first sight after the flow is the flow's result: the end state stays.
        {"apachetv", Seen::Running, 'R'},
        {"mysqltv", Seen::Stopped, 'R'},
        // Then a change outside shows again.
        {"apachetv", Seen::Stopped, 'S'},
        {"apachetv", Seen::Running, 'P'},
        {"mysqltv", Seen::Running, 'R'},
    };
    for (const Step& step : steps) {
        ReportFromWatchThread(watch, step.service, step.state);
        w.view.Pump();
        EXPECT_EQ(w.Stack(), step.stack) << step.service << " " << static_cast<int>(step.state);
    }
    EXPECT_EQ(w.view.log, w.Log());
}

TEST(ServiceWatch, EndsWithTheWindowAndNeedsACompleteStartup) {
    {
        // A watch that cannot start: the error box, and the window goes on without it.
        ModelWorld w;
        MainWindowModel& m = w.Model();
        test::FakeServiceWatch watch;
        watch.failure = "Cannot create the event of the service watch";
        m.WatchServices(watch);
        EXPECT_EQ(w.view.errors, (std::vector<std::string>{watch.failure}));
        m.OnClick(C::ButtonRun);
        EXPECT_TRUE(w.ShowsRunning());
        EXPECT_EQ(watch.starts, 0);
    }
    {
        ModelWorld w;
        MainWindowModel& m = w.Model();
        test::FakeServiceWatch watch;
        m.WatchServices(watch);
        ASSERT_TRUE(watch.Watching());
        EXPECT_TRUE(m.OnCloseQuery());
        EXPECT_FALSE(watch.Watching());
    }
    {
        ModelWorld w;
        MainWindowModel& m = w.Model();
        test::FakeServiceWatch watch;
        m.WatchServices(watch);
        m.Bind(nullptr);  // the window goes
        EXPECT_FALSE(watch.Watching());
    }
    {
        // The startup ended early: the services' names are not known.
        ModelWorld w;
        w.progress.completed = false;
        MainWindowModel& m = w.Model();
        test::FakeServiceWatch watch;
        m.WatchServices(watch);
        EXPECT_EQ(watch.starts, 0);
    }
}

// A login htpasswd did not take is refused by every web folder: the row says
// so instead of showing it, until a rewrite succeeds.
TEST(MainWindowModel, TheRowShowsNoLoginThatHtpasswdDidNotTake) {
    ModelWorld w;
    test::ServerConfigBundle files;
    files.FillLayout(w.ctx);
    files.WriteAccessTemplates(w.ctx);
    int htpasswdExit = 1;
    w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        if (request.commandLine.find("htpasswd") == std::string::npos) return false;
        if (htpasswdExit == 0) files.dir.Write("apache/auth/.htaccess", "tarvo:$apr1$x$y\n");
        reply.exitCode = htpasswdExit;
        return true;
    };
    MainWindowModel& m = w.Model();
    m.OnAuthToggle(true);
    w.view.PumpUntilIdle();
    EXPECT_EQ(w.Shown()[C::apacheAuthLabel].caption, "访问账号未生效（htpasswd 失败），请重新设置");
    EXPECT_TRUE(w.Shown()[C::apacheAuthChangeBtn].enabled) << "the way to set it again";

    // Off: nothing to take, the row shows the settings again.
    m.OnAuthToggle(false);
    w.view.PumpUntilIdle();
    EXPECT_EQ(w.Shown()[C::apacheAuthLabel].caption, "用户名:tarvo 密码:pw1");

    htpasswdExit = 0;
    m.OnAuthToggle(true);
    w.view.PumpUntilIdle();
    EXPECT_EQ(w.Shown()[C::apacheAuthLabel].caption, "用户名:tarvo 密码:pw1");
    EXPECT_TRUE(w.view.errors.empty());
}

}  // namespace
}  // namespace tv
