#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/Platform.h"
#include "tools/MenuCommands.h"
#include "unit/PanelBundle.h"

namespace tv {
namespace {

using test::PanelBundle;

const std::string kAuthPassword = "Vi5itPass_42";

struct MenuWorld : PanelBundle {
    MenuWorld() {
        ctx.UserConfiguration.EnableApacheAuth = true;
        ctx.UserConfiguration.ApacheAuthAccount = "tarvo";
        ctx.UserConfiguration.ApacheAuthPassword = kAuthPassword;
    }
    void UseConfigIni(const std::string& content) {
        ctx.ConfigIni = std::make_unique<TIniFile>(dir.Write("runner/config.ini", content));
    }
};

TEST(MenuCommands, VisitCarriesTheAccountButTheConsoleNotThePassword) {
    MenuWorld world;
    world.ctx.ApacheConfig.Port = 8080;
    world.UseConfigIni("[product]\nmain = tarvo/\n");
    ButtonVisitClick(world.ctx);
    EXPECT_EQ(world.shell.opened,
              std::vector<std::string>{"http://tarvo:" + kAuthPassword + "@127.0.0.1:8080/tarvo/"});
    EXPECT_NE(world.Console().find("\r\n\r\nOpenUrl> http://tarvo@127.0.0.1:8080/tarvo/\r\n"), std::string::npos);
    EXPECT_EQ(world.Console().find(kAuthPassword), std::string::npos);
    EXPECT_EQ(world.Log(), "");

    world.ctx.UserConfiguration.EnableApacheAuth = false;
    world.ctx.ApacheConfig.Port = 80;
    world.UseConfigIni("");
    ButtonVisitClick(world.ctx);
    EXPECT_EQ(world.shell.opened.back(), "http://127.0.0.1:80/");
}

TEST(MenuCommands, TypedCredentialsCannotMoveTheAddressElsewhere) {
    MenuWorld world;
    world.ctx.UserConfiguration.ApacheAuthAccount = "a b";
    world.ctx.UserConfiguration.ApacheAuthPassword = "p@evil.example/#:%";
    EXPECT_EQ(VisitAddress(world.ctx, true), "http://a%20b:p%40evil.example%2F%23%3A%25@127.0.0.1:80/");
    EXPECT_EQ(VisitAddress(world.ctx, false), "http://a%20b@127.0.0.1:80/");
}

TEST(MenuCommands, DatabaseToolOnlyWhileBothRecordedStatusesRun) {
    struct Case {
        const char* apache;
        const char* mysql;
        bool opens;
    } cases[] = {
        {"running", "running", true}, {"stopped", "running", false}, {"running", "stopped", false},
        {"running", "unknown", false}, {"", "", false},
    };
    for (const Case& c : cases) {
        MenuWorld world;
        world.ctx.ApacheConfig.Status = c.apache;
        world.ctx.MysqlConfig.Status = c.mysql;
        world.ctx.ApacheConfig.Port = 8088;
        MenuItemDatabaseClick(world.ctx);
        EXPECT_EQ(world.shell.opened, c.opens ? std::vector<std::string>{"http://127.0.0.1:8088/adminer"}
                                              : std::vector<std::string>{});
        EXPECT_EQ(world.prompts.messages,
                  c.opens ? std::vector<std::string>{}
                          : std::vector<std::string>{"服务已经停止，点击“启动”按钮来启动服务。"});
        EXPECT_TRUE(world.spawner.requests.empty()) << "the statuses are not queried again";
    }
}

TEST(MenuCommands, LinksComeFromConfigIniWithTheMakersAddressAsDefault) {
    const std::vector<LinkKind> pages{LinkKind::Official, LinkKind::HelpDocument, LinkKind::Faq, LinkKind::Forum};
    MenuWorld world;
    for (const std::string& ini : {std::string(), std::string("[product]\nofficial =\nforum=\n")}) {
        world.UseConfigIni(ini);
        for (LinkKind kind : pages) EXPECT_EQ(LinkAddress(world.ctx, kind), TV_MAKER_URL);
    }
    world.ctx.ConfigIni.reset();
    EXPECT_EQ(LinkAddress(world.ctx, LinkKind::Forum), TV_MAKER_URL);

    world.UseConfigIni(
        "[Product]\nOfficial = https://o.example/\nhelpdocument = https://h.example/\nfeedback = "
        "https://f.example/\nforum = https://b.example/\n");
    for (LinkKind kind : pages) OpenLink(world.ctx, kind);
    OpenLink(world.ctx, LinkKind::FlowChart);
    OpenLink(world.ctx, LinkKind::Xampp);
    EXPECT_EQ(world.shell.opened,
              (std::vector<std::string>{"https://o.example/", "https://h.example/", "https://f.example/",
                                        "https://b.example/", TV_FLOWCHART_URL, TV_XAMPP_URL}));
    EXPECT_EQ(world.Log(), "");
}

TEST(MenuCommands, LogFoldersOpenInTheFileManager) {
    MenuWorld world;
    world.SetProduct("tarvo", "tarvopro");
    const std::string& root = world.dir.Path();
    struct Case {
        LogFolder folder;
        std::string path;
    } cases[] = {
        {LogFolder::Product, NativePath(root + "tarvo\\tmp\\log\\")},
        {LogFolder::ProductPro, NativePath(root + "tarvopro\\tmp\\log\\")},
        {LogFolder::Apache, NativePath(root + "apache\\logs\\")},
        {LogFolder::Mysql, NativePath(root + "mysql\\")},
        {LogFolder::Php, NativePath(root + "php\\logs\\")},
    };
    for (const Case& c : cases) {
        OpenLogFolder(world.ctx, c.folder);
        EXPECT_EQ(world.shell.folders.back(), c.path);
    }
    // Through the desktop's shell, never an elevated file manager of ours.
    EXPECT_TRUE(world.spawner.requests.empty());
    MenuWorld single;
    OpenLogFolder(single.ctx, LogFolder::ProductPro);
    EXPECT_TRUE(single.shell.folders.empty()) << "no edition, no folder";
}

TEST(MenuCommands, ServicesConsoleIsTheSystemFoldersMmcWithItsServicesMsc) {
    MenuWorld world;
    const std::string console = "C:\\Windows\\System32\\mmc.exe C:\\Windows\\System32\\services.msc";
    const std::string spaced = "\"D:\\Win Dows\\System32\\mmc.exe\" \"D:\\Win Dows\\System32\\services.msc\"";
    world.spawner.On(console, "");
    world.spawner.On(spaced, "");
    world.ctx.OsEnvironment.SystemFolder = "C:\\Windows\\System32\\";
    MenuItemViewServiceClick(world.ctx);
    ASSERT_EQ(world.spawner.requests.size(), 1u);
    // No bare name, no shell: nothing is looked up in the bundle.
    EXPECT_EQ(world.spawner.requests[0].commandLine, console);
    EXPECT_FALSE(world.spawner.requests[0].wait);
    EXPECT_FALSE(world.spawner.requests[0].hidden) << "the console is a window of its own";

    world.ctx.OsEnvironment.SystemFolder = "D:\\Win Dows\\System32\\";
    MenuItemViewServiceClick(world.ctx);
    EXPECT_EQ(world.spawner.requests[1].commandLine, spaced);
    EXPECT_EQ(world.Log(), "");

    // A console that cannot open: the box gets the error, the log keeps it.
    world.ctx.OsEnvironment.SystemFolder = "E:\\Windows\\System32\\";
    EXPECT_THROW(MenuItemViewServiceClick(world.ctx), std::exception);
    EXPECT_THAT(world.Log(), ::testing::HasSubstr("无法打开服务管理控制台：Cannot run \"E:\\Windows\\System32\\mmc.exe"));
}

TEST(MenuCommands, RunCommandsShowsTheOutputBetweenItsLogLines) {
    MenuWorld world;
    const std::string typed = "cmd.exe /c \"echo Hello world!\"";
    world.spawner.On(typed, {"Hello world!\r\n", "", 0});
    world.prompts.inputAnswers.push_back({false, typed});
    MenuItemRunCommandsClick(world.ctx);
    EXPECT_TRUE(world.spawner.requests.empty());
    EXPECT_EQ(world.Log(), "");

    world.prompts.inputAnswers.push_back({true, typed});
    MenuItemRunCommandsClick(world.ctx);
    ASSERT_EQ(world.prompts.inputs.size(), 2u);
    EXPECT_EQ(world.prompts.inputs[1].caption, "执行命令");
    EXPECT_EQ(world.prompts.inputs[1].prompt,
              "请输入要执行的命令(不支持IO重定向)，例如：cmd.exe /c \"echo Hello world!\"");
    EXPECT_EQ(world.prompts.inputs[1].proposal, "");
    EXPECT_FALSE(world.prompts.inputs[1].masked);
    EXPECT_EQ(world.Log(), "\r\n\r\n> 开始执行命令：\r\nHello world!\r\n* 命令执行完毕。");
    ASSERT_EQ(world.spawner.requests.size(), 1u);
    EXPECT_TRUE(world.spawner.requests[0].wait);
    EXPECT_FALSE(world.spawner.requests[0].hidden);

    // A program that cannot start ends the handler before its completion line.
    MenuWorld failing;
    failing.prompts.inputAnswers.push_back({true, "no-such-program"});
    EXPECT_THROW(MenuItemRunCommandsClick(failing.ctx), platform::SystemError);
    EXPECT_EQ(failing.Log(), "\r\n\r\n> 开始执行命令：");
}

}  // namespace
}  // namespace tv
