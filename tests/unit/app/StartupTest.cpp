#include "app/Startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Settings.h"
#include "core/Service.h"
#include "core/Text.h"
#include "support/Fakes.h"
#include "support/PanelWorld.h"

namespace tv {
namespace {

using ::testing::ElementsAre;

// The startup records both services' status once the layout has named them,
// before the versions are asked for and before anything is started.
TEST(InitSystemConfig, RecordsBothStatusesRightAfterTheLayout) {
    test::PanelWorld w;
    w.services["apachetv"].state = test::SimService::State::Running;
    w.StartPanel();
    EXPECT_EQ(w.ctx.ApacheConfig.Status, "running");
    EXPECT_EQ(w.ctx.MysqlConfig.Status, "failed");

    std::vector<std::string> lines = w.spawner.CommandLines();
    auto query = std::find(lines.begin(), lines.end(), "sc query apachetv");
    ASSERT_NE(query, lines.end());
    ASSERT_GE(lines.end() - query, 3);
    EXPECT_EQ(query[1], "sc query mysqltv");
    EXPECT_THAT(query[2], ::testing::HasSubstr("php.exe --version"));
    // At the end of the startup: whose the installed one is.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "sc qc apachetv"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("sc ", 0) == 0; }), 3);
}

// Another copy of the bundle runs its Apache under the shared name: the
// startup says whose it is, once, and does not count it as this bundle's.
TEST(InitSystemConfig, NamesAnotherBundlesServiceOnce) {
    test::PanelWorld w;
    w.services["apachetv"].state = test::SimService::State::Running;
    w.services["apachetv"].binaryPath = "D:\\tv2\\apache\\bin\\httpd.exe";
    w.StartPanel();
    EXPECT_EQ(w.ctx.ApacheConfig.OtherBundle, "D:\\tv2\\");
    EXPECT_FALSE(RunsForThisBundle(w.ctx, ServiceId::Apache));
    const std::string log = w.ctx.log.Text();
    const std::string line = "apachetv 由 D:\\tv2\\ 中的程序包注册，在那里运行。";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}

// A settings file that is missing, or damaged and moved aside: every step of
// the startup runs on the defaults, and the log says which login was made
// and which ports apply (never the password); a damaged file's copy is named
// in the log and in a message box.
TEST(Startup, NewSettingsAreAnnouncedAndADamagedFileIsKeptAside) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "missing");
        test::PanelWorld w;
        const std::string content = "{ \"apache\" : { \"port\" : 8080 }, oops";
        if (damaged) w.dir.Write("runner/config.user.json", content);
        StartupProgress progress;
        ASSERT_EQ(RunStartupSequence(w.ctx, progress), StartupOutcome::Continue);
        EXPECT_TRUE(progress.completed);

        const std::string copy = w.Root() + "runner/config.user.json.damaged-20260517-103000";
        const std::string notice = "设置文件 " + w.UserFile() + " 已损坏，无法读取。原文件已改名保存为 " + copy +
                                   "，本次使用默认设置。";
        if (damaged) {
            EXPECT_EQ(w.dir.Read("runner/config.user.json.damaged-20260517-103000"), content);
            EXPECT_EQ(w.prompts.messages, std::vector<std::string>{notice});
        } else {
            EXPECT_TRUE(w.prompts.messages.empty());
        }
        const std::string& password = w.ctx.UserConfiguration.ApacheAuthPassword;
        std::vector<std::string> expected{"控制面板 " + GetAppVersion("auto")};
        if (damaged) expected.push_back(notice);
        for (const char* version : {"php版本：PHP 8.3.0 (cli) (built: Nov 21 2023 17:21:42) (NTS Visual C++ 2019 x64)",
                                    "apache版本：Server version: Apache/2.4.58 (Win64)",
                                    "mysql版本：mysqld  Ver 8.0.35 for Win64 on x86_64 (MySQL Community Server - GPL)",
                                    "已生成新的网页访问账号：用户名 tarvo，密码显示在窗口底部。",
                                    "使用的端口：Apache 80，MySQL 3306。", ""})
            expected.push_back(version);
        expected.push_back("当前目录：" + w.Root());
        EXPECT_EQ(SplitLines(w.Log().substr(2)), expected);
        EXPECT_EQ(w.Log().find(password), std::string::npos);
        // The new file holds the login the bottom row shows.
        EXPECT_NE(w.dir.Read("runner/config.user.json").find("\"ApacheAuthPassword\" : \"" + password + "\""),
                  std::string::npos);
    }
}

// The generated configuration still carries the ports in effect before the
// settings file was damaged: they are kept (each where it is found), and the
// message says so; the servers' files are then written with them again.
TEST(Startup, ADamagedSettingsFileKeepsThePortsOfTheGeneratedConfiguration) {
    struct Case {
        const char* httpdConf;
        const char* myIni;
        int apache, mysql;
    } cases[] = {
        {"ServerRoot \"x\"\nListen 8081\n", "[client]\nport = 1\n[mysqld]\nport = 3308\n", 8081, 3308},
        {"  listen 0.0.0.0:8082 http\nListen 9\n", "[mysqld]\nbasedir=x\n", 8082, 3306},
        {"Listen [::]:99999\n", "[mysqld]\nport=\n[client]\nport=3309\n", 80, 3306},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.httpdConf);
        test::PanelWorld w;
        w.dir.Write("runner/config.user.json", "{ oops");
        w.dir.Write("apache/conf/httpd.conf", c.httpdConf);
        w.dir.Write("mysql/my.ini", c.myIni);
        ASSERT_EQ(RunStartupSequence(w.ctx), StartupOutcome::Continue);
        EXPECT_EQ(w.ctx.ApacheConfig.Port, c.apache);
        EXPECT_EQ(w.ctx.MysqlConfig.Port, c.mysql);
        const std::string copy = w.Root() + "runner/config.user.json.damaged-20260517-103000";
        const std::string notice =
            c.apache == 80 && c.mysql == 3306
                ? "设置文件 " + w.UserFile() + " 已损坏，无法读取。原文件已改名保存为 " + copy + "，本次使用默认设置。"
                : "设置文件 " + w.UserFile() + " 已损坏，无法读取。原文件已改名保存为 " + copy +
                      "。端口沿用服务器配置文件中的 Apache " + std::to_string(c.apache) + "、MySQL " +
                      std::to_string(c.mysql) + "，其他设置使用默认值。";
        EXPECT_EQ(w.prompts.messages, std::vector<std::string>{notice});
        EXPECT_THAT(w.dir.Read("apache/conf/httpd.conf"), ::testing::HasSubstr("Listen " + std::to_string(c.apache)));
        EXPECT_THAT(w.Log(), ::testing::HasSubstr("使用的端口：Apache " + std::to_string(c.apache) + "，MySQL " +
                                                  std::to_string(c.mysql) + "。"));
    }
}

TEST(InitSystemConfig, AStatusQueryTheServiceManagerRefusesIsExplained) {
    test::PanelWorld w;
    w.services["apachetv"].state = test::SimService::State::Unknown;  // access denied
    w.StartPanel();
    EXPECT_EQ(w.ctx.ApacheConfig.Status, "unknown");
    EXPECT_THAT(w.ctx.log.Text(), ::testing::HasSubstr("\r\nsc query apachetv 被拒绝：Access is denied（错误 5）。控制面板需要管理员权限"));
    EXPECT_THAT(w.ctx.log.Text(), ::testing::Not(::testing::HasSubstr("sc query mysqltv")));
}

TEST(WrongAppLocationText, TheSpecifiedTextThenTheMarkedFolderTheCharacterAndWhereToGo) {
    struct Case {
        const char* location;
        const char* folder;
        const char* character;
        const char* suggestion;
    } cases[] = {
        {"D:\\my web\\", "D:\\my【 】web\\", "第 6 个字符：空格", "D:\\tvbundle\\"},
        {"C:\\tv.1\\", "C:\\tv【.】1\\", "第 6 个字符：点（.）", "C:\\tvbundle\\"},
        {"C:\\web-1\\", "C:\\web【-】1\\", "第 7 个字符：连字符（-）", "C:\\tvbundle\\"},
        {"C:\\Users\\张三\\tv\\", "C:\\Users\\【张】三\\tv\\", "第 10 个字符：非 ASCII 字符“张”（U+5F20）",
         "C:\\tvbundle\\"},
        {"C:\\(x86)\\", "C:\\【(】x86)\\", "第 4 个字符：“(”", "C:\\tvbundle\\"},
        {"/home/a\tb/", "/home/a【?】b/", "第 8 个字符：“U+0009”", "/opt/tvbundle/"},
        // A byte that is no UTF-8.
        {"/home/\xE5x/", "/home/【?】x/", "第 7 个字符：非 ASCII 字符“?”（0xE5）", "/opt/tvbundle/"},
        // A Linux folder: no drive letter's colon, no "\\" separator.
        {"/home/a:b/", "/home/a【:】b/", "第 8 个字符：“:”", "/opt/tvbundle/"},
        {"/home/a\\b/", "/home/a【\\】b/", "第 8 个字符：“\\”", "/opt/tvbundle/"},
    };
    for (const Case& c : cases) {
        test::FakeWorld w;
        w.ctx.ExecutablePath = "C:\\x\\tvpanel.exe";
        EXPECT_EQ(WrongAppLocationText(w.ctx, c.location),
                  "无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。程序所在路径必须仅包含数字、大小写字母或下划线，"
                  "请修改路径后重试。\n\n程序所在的文件夹：" +
                      std::string(c.folder) + "\n第一个不允许的字符是" + c.character +
                      "。\n" +
                      (c.location[0] == '/'
                           ? "允许的字符只有英文字母 A–Z 和 a–z、数字 0–9、下划线 _ 和路径分隔符 /。"
                           : "允许的字符只有英文字母 A–Z 和 a–z、数字 0–9、下划线 _、盘符后的冒号和路径分隔符 \\。") +
                      "请把整个文件夹移动到例如 " +
                      c.suggestion + " 这样的位置，然后从那里启动 tvpanel.exe。")
            << c.location;
    }
}

}  // namespace
}  // namespace tv
