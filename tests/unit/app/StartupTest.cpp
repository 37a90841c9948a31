#include "app/Startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Settings.h"
#include "core/Text.h"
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
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("sc ", 0) == 0; }), 2);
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

}  // namespace
}  // namespace tv
