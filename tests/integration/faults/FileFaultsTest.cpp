// Files that go missing, turn read-only or hold garbage while the panel works:
// the user gets an error that names the file, and nothing that was there is
// lost or half-written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "app/Settings.h"
#include "app/StackFlow.h"
#include "database/MySqlPassword.h"
#include "platform/Platform.h"
#include "serverconfig/Auth.h"
#include "serverconfig/Templates.h"
#include "stack/Language.h"
#include "support/FakeWindowView.h"
#include "stack/StackLayout.h"
#include "support/PanelWorld.h"
#include "support/ServerConfigBundle.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::ErrorOf;

struct FileFaults : ::testing::Test {
    test::PanelWorld world;
    Context& ctx = world.ctx;

    void StartPanel() { world.StartPanel(); }
    std::string Read(const std::string& relative) const { return world.dir.Read(relative); }
};

// The password file's folder is gone when authentication is switched off:
// the error names the password file, the tool is not run, and the access
// files keep protecting the folders (nothing is opened up silently).
TEST_F(FileFaults, PasswordFileFolderMissingWhenAuthenticationIsSwitched) {
    StartPanel();
    const std::string accessBefore = Read("tarvo/www/.tvaccess");
    const std::string settingsBefore = Read("runner/config.user.json");
    ASSERT_THAT(accessBefore, HasSubstr("Require valid-user"));
    fs::remove_all(world.Root() + "apache/auth");
    const std::size_t runsBefore = world.spawner.requests.size();

    for (bool on : {false, true}) {
        std::string error = ErrorOf([&] { apacheAuthToggleChange(ctx, on); });
        EXPECT_THAT(error, HasSubstr(ctx.ApacheConfig.PasswordFile));
        EXPECT_THAT(error, HasSubstr("No such file or directory"));
    }
    EXPECT_EQ(world.spawner.requests.size(), runsBefore) << "htpasswd ran without its file";
    EXPECT_EQ(Read("tarvo/www/.tvaccess"), accessBefore);
    EXPECT_EQ(Read("runner/config.user.json"), settingsBefore);
    EXPECT_FALSE(fs::exists(world.Root() + "apache/auth"));
}

// The php.ini template is gone when Start regenerates the configuration: the
// error names the template, my.ini (written before it) holds the new port,
// httpd.conf and the product's configuration keep what they had, no service
// is started, and the buttons show the stack as it is.
TEST_F(FileFaults, TemplateMissingMidwayThroughTheStart) {
    StartPanel();
    fs::remove(world.Root() + "runner/res/php/php.ini");
    ctx.MysqlConfig.Port = 3307;
    ctx.ApacheConfig.Port = 8080;
    const std::string httpdBefore = Read("apache/conf/httpd.conf");
    const std::string productBefore = Read("tarvo/config/my.php");
    const std::size_t runsBefore = world.spawner.requests.size();

    test::WindowHarness window(ctx);
    window.Click(model::Control::ButtonRun);
    ASSERT_EQ(window.view.errors.size(), 1u);  // the error box
    const std::string error = window.view.errors[0];
    EXPECT_THAT(error, HasSubstr(test::Slashed(world.Root()) + "runner/res/php/php.ini"));
    EXPECT_THAT(Read("mysql/my.ini"), HasSubstr("port=3307"));
    EXPECT_EQ(Read("apache/conf/httpd.conf"), httpdBefore);
    EXPECT_EQ(Read("tarvo/config/my.php"), productBefore);
    EXPECT_EQ(world.spawner.requests.size(), runsBefore) << "a tool ran after the error";
    EXPECT_THAT(world.Log(), HasSubstr("正在启动......"));
    EXPECT_THAT(world.Log(), ::testing::Not(HasSubstr("已应用服务器配置。")));
    EXPECT_TRUE(window.ShowsStopped());
    EXPECT_FALSE(window.Shown().busy);
}

// The product's database configuration is read-only when the password is
// changed: the file is checked before the server is touched, so the server
// keeps its password, the file is left whole with no half-written copy beside
// it, and the user reads which file and why, in the log and in a message.
TEST_F(FileFaults, ProductConfigurationReadOnlyDuringAPasswordChange) {
    StartPanel();
    world.services["mysqltv"].state = test::SimService::State::Running;
    const std::string before = Read("tarvo/config/my.php");
    fs::permissions(world.ProductConfig(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    EXPECT_FALSE(ChangeMySqlPassword(ctx, "New_Db_Pw_1"));
    EXPECT_EQ(world.serverPassword, "580917") << "the server changed without the product";
    const std::string said = "更改数据库密码失败：无法写入 " + world.ProductConfig() +
                             "（the file is read-only）。数据库密码没有更改。";
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{said});
    EXPECT_THAT(world.Log(), HasSubstr(said));
    EXPECT_EQ(Read("tarvo/config/my.php"), before);
    std::vector<std::string> folder;
    for (const auto& entry : fs::directory_iterator(world.Root() + "tarvo/config"))
        folder.push_back(entry.path().filename().string());
    EXPECT_EQ(folder, std::vector<std::string>{"my.php"});
}

}  // namespace
}  // namespace tv
