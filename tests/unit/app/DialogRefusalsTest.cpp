// The two dialogs refuse input that cannot work: a message says which field
// and why, nothing is stored, and the settings file stays byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Settings.h"
#include "app/model/AuthDialogModel.h"
#include "app/model/PortDialogModel.h"
#include "support/Fakes.h"
#include "support/ServerConfigBundle.h"

namespace tv {
namespace {

struct RecordedErrors : model::IErrorReporter {
    std::vector<std::string> errors;
    void ShowError(const std::string& text) override { errors.push_back(text); }
};

// A bundle with a saved settings file: 8080, 3307, automatic change off,
// account "tarvo".
struct DialogBundle {
    test::ServerConfigBundle bundle;
    test::FakeWorld world;
    Context& ctx = world.ctx;
    RecordedErrors errors;

    DialogBundle() {
        ctx.ExecutablePath = bundle.Root() + "tvpanel";
        std::filesystem::create_directories(bundle.Root() + "runner");
        LoadConfig(ctx);
        bundle.FillLayout(ctx);
        UserConfigurationRecord& user = ctx.UserConfiguration;
        user.ApachePort = ctx.ApacheConfig.Port = 8080;
        user.MysqlPort = ctx.MysqlConfig.Port = 3307;
        user.ApacheAuthAccount = "tarvo";
        user.ApacheAuthPassword = "Abc123xyz45";
        SaveConfig(ctx, false);
    }
    std::string SettingsFile() const { return bundle.dir.Read("runner/config.user.json"); }
};

// What a refusal does, once for each kind of refusal; which input is refused
// with which words is the rules' table (InputRulesTest).
TEST(PortDialogRefusals, NothingIsStoredAndTheFileStays) {
    struct Case {
        const char* apache;
        const char* mysql;
        const char* message;
    } cases[] = {
        {"0", "3307", "“apache 端口”必须是 1 到 65535 之间的整数。"},
        // Not even the field that converted is stored.
        {"8081", "99999", "“mysql 端口”必须是 1 到 65535 之间的整数。"},
        {"3306", "3306", "Apache 和 MySQL 不能使用同一个端口（3306）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.apache) + " / " + c.mysql);
        DialogBundle b;
        const std::string before = b.SettingsFile();
        const std::string logBefore = b.world.Log();
        model::PortDialogModel dialog(b.ctx, b.errors);
        EXPECT_FALSE(dialog.OnConfirm(c.apache, c.mysql, true)) << "the dialog stays open";
        EXPECT_EQ(b.world.prompts.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(b.world.Log(), logBefore) << "nothing saved, nothing logged";
        EXPECT_TRUE(b.errors.errors.empty());
        EXPECT_EQ(b.SettingsFile(), before);
        const UserConfigurationRecord& user = b.ctx.UserConfiguration;
        EXPECT_EQ(user.ApachePort, 8080);
        EXPECT_EQ(user.MysqlPort, 3307);
        EXPECT_FALSE(user.AutoChangePort);
        EXPECT_EQ(b.ctx.ApacheConfig.Port, 8080);
        EXPECT_EQ(b.ctx.MysqlConfig.Port, 3307);
    }
    // The edges themselves are ports: stored and saved at once.
    DialogBundle b;
    model::PortDialogModel dialog(b.ctx, b.errors);
    EXPECT_TRUE(dialog.OnConfirm("1", "65535", true));
    EXPECT_TRUE(b.world.prompts.messages.empty());
    EXPECT_NE(b.SettingsFile().find(R"("apache" : { "port" : 1 }, "mysql" : { "port" : 65535 }, "AutoChangePort" : true)"),
              std::string::npos)
        << b.SettingsFile();
}

TEST(AccountDialogRefusals, NothingIsStoredRunAndTheFilesStay) {
    struct Case {
        std::string account, password;
        const char* message;
    } cases[] = {
        {"", "secret", "用户名或密码不能为空。"},
        {"bad:name", "secret", "用户名不能包含冒号（:）。"},
        {"two\nlines", "secret", "用户名不能包含换行、制表符等控制字符。"},
        {std::string(256, 'a'), "secret", "用户名太长：最多 255 个字符。"},
        {"admin", "new\r\nline", "密码不能包含换行、制表符等控制字符。"},
        // htpasswd would store other bytes than a browser sends.
        {"中文账号", "password1",
         "用户名和密码只能包含英文字母、数字和英文标点（服务器无法验证其他字符），用户名中不能有冒号（:）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.substr(0, 16));
        DialogBundle b;
        const std::string settings = b.SettingsFile();
        b.bundle.dir.Write("apache/auth/.htaccess", "tarvo:$apr1$kept\n");
        model::AuthDialogModel dialog(b.ctx, b.errors);
        EXPECT_FALSE(dialog.OnConfirm({c.account, c.password})) << "the dialog stays open";
        EXPECT_EQ(b.world.prompts.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(b.SettingsFile(), settings);
        EXPECT_EQ(b.ctx.UserConfiguration.ApacheAuthAccount, "tarvo");
        EXPECT_EQ(b.ctx.UserConfiguration.ApacheAuthPassword, "Abc123xyz45");
        EXPECT_TRUE(b.world.spawner.requests.empty()) << "htpasswd is not run";
        EXPECT_EQ(b.bundle.dir.Read("apache/auth/.htaccess"), "tarvo:$apr1$kept\n");
    }
}

}  // namespace
}  // namespace tv
