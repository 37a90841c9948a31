// The two dialogs' use cases without a toolkit: what they show, and the
// confirmation (convert or validate, store, save; an error keeps them open).
#include <gtest/gtest.h>

#include "app/Settings.h"
#include "app/model/AuthDialogModel.h"
#include "app/model/PortDialogModel.h"
#include "stack/Language.h"
#include "support/Fakes.h"
#include "support/ServerConfigBundle.h"

namespace tv {
namespace {

using model::AuthDialogModel;
using model::PortDialogModel;

// Keeps each error text instead of showing it. A refused input or a failed htpasswd run is told
// through the context's prompts and leaves this list empty, so the tests can tell the two channels
// apart.
struct RecordingErrors : model::IErrorReporter {
    void ShowError(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Settings loaded from a temporary bundle.
struct DialogWorld {
    // The order matters: the files must be on disk and ExecutablePath set before LoadConfig runs,
    // since the settings are looked up in runner/ beside the executable. An empty userConfig
    // writes no settings file, so that world starts without saved choices.
    explicit DialogWorld(const std::string& userConfig = "") {
        dir.Write("runner/config.ini", "[product]\r\nid = tarvo\r\n");
        if (!userConfig.empty()) dir.Write("runner/config.user.json", userConfig);
        world.ctx.ExecutablePath = dir.Path() + "tvpanel";
        LoadConfig(world.ctx);
    }
    // Reads the disk at each call, so a match proves that the dialog saved and did not merely
    // change the context.
    std::string UserFile() const { return dir.Read("runner/config.user.json"); }
    // Declared before world, so it is destroyed after the context whose paths point into it.
    test::TempDir dir;
    test::FakeWorld world;
    RecordingErrors errors;
};

// The saved file gives only the Apache port, so the 3306 expected for MySQL is the default.
TEST(PortDialogModel, ShowsTheDefaultPortsAndTranslatedTexts) {
    DialogWorld w("{ \"apache\" : { \"port\" : 8080 }, \"AutoChangePort\" : true }");
    PortDialogModel dialog(w.world.ctx, w.errors);
    EXPECT_EQ(PortDialogModel::DesignState().caption, "配置默认端口");
    // With 8080 saved and 81 in effect, the expected "8080" shows that OnShow reads the user's
    // settings and not ApacheConfig.
    w.world.ctx.ApacheConfig.Port = 81;  // the port in effect is not shown
    model::PortDialogState s = dialog.OnShow();
    EXPECT_EQ(s.edit1, "8080");
    EXPECT_EQ(s.edit2, "3306");
    EXPECT_TRUE(s.autoChangePort);
    EXPECT_EQ(s.caption, "配置端口");
    EXPECT_EQ(s.label1, "apache 端口");
    EXPECT_EQ(s.label2, "mysql 端口");
    EXPECT_EQ(s.button1, "确定");
    EXPECT_EQ(s.checkBox1, "自动更改端口号");
    EXPECT_EQ(s.cancelButton, "取消");
    EXPECT_EQ(s.accessKeys, model::AccessKeyForm::After);
    // The same dialog object is shown again after the language changes: OnShow has to build its
    // texts afresh each time, not keep those of the first show.
    LoadLanguage(w.world.ctx, "en", false, std::string(TV_SOURCE_DIR) + "/bundle/runner/");
    s = dialog.OnShow();
    EXPECT_EQ(s.label1, "apache Port");
    EXPECT_EQ(s.cancelButton, "Cancel");
    // The English label contains the key's letter, so the mark goes before that letter and no
    // bracket is added.
    EXPECT_EQ(model::WithAccessKey(s.label1, model::kLabel1Key, s.accessKeys), "&apache Port");
}

// A refusal keeps the dialog open and stores nothing (DialogRefusalsTest).
TEST(PortDialogModel, ConfirmStoresAndSavesAtOnce) {
    // The texts are what the user typed, the numbers what must be stored: "03307" becomes 3307.
    struct Case {
        const char* edit1;
        const char* edit2;
        int apachePort, mysqlPort;
    } cases[] = {
        {"8080", "03307", 8080, 3307},  // leading zeros are accepted
        {"80", "65535", 80, 65535},     // beyond the arrows' range, still a port: stored as typed
    };
    // Each case gets its own world, so a save from the case before cannot satisfy the checks. The
    // file starts at port 81, which neither case enters, so a confirmation that stored nothing
    // would show.
    for (const Case& c : cases) {
        DialogWorld w("{ \"apache\" : { \"port\" : 81 } }");
        PortDialogModel dialog(w.world.ctx, w.errors);
        EXPECT_TRUE(dialog.OnConfirm(c.edit1, c.edit2, true)) << c.edit1 << "/" << c.edit2;
        const Context& ctx = w.world.ctx;
        EXPECT_EQ(ctx.UserConfiguration.ApachePort, c.apachePort);
        EXPECT_EQ(ctx.UserConfiguration.MysqlPort, c.mysqlPort);
        EXPECT_TRUE(ctx.UserConfiguration.AutoChangePort);
        EXPECT_TRUE(w.errors.texts.empty());
        // Confirming also moves the ports in the server configuration, not only the saved choice,
        // so both records must agree afterwards.
        EXPECT_EQ(ctx.ApacheConfig.Port, c.apachePort);
        EXPECT_EQ(ctx.MysqlConfig.Port, c.mysqlPort);
        // Both servers save under the key "port". The two numbers of a case differ, so this match
        // can only come from the MySQL entry.
        EXPECT_NE(w.UserFile().find("\"port\" : " + std::to_string(c.mysqlPort)), std::string::npos);
        EXPECT_EQ(w.world.Log(), "\r\n已保存端口设置：Apache " + std::to_string(c.apachePort) + "，MySQL " +
                                     std::to_string(c.mysqlPort) + "，端口被占用时自动更改。从下次启动起生效。");
    }
    DialogWorld w;
    // With automatic change off, the log line drops the clause about occupied ports and keeps the
    // rest.
    EXPECT_TRUE(PortDialogModel(w.world.ctx, w.errors).OnConfirm("8081", "3308", false));
    EXPECT_EQ(w.world.Log(), "\r\n已保存端口设置：Apache 8081，MySQL 3308。从下次启动起生效。");
}

// StrToInt is wider than the port rule: it takes a sign and negative numbers. It is stricter than
// std::stoi, which would skip the space in " 1" and read 12 from "12x". One past the largest
// 32-bit int, 2147483648, must throw invalid_argument too, not out_of_range.
TEST(PortDialogModel, StrToIntAcceptsWhatTheDecimalConversionAccepts) {
    EXPECT_EQ(model::StrToInt("0080"), 80);
    EXPECT_EQ(model::StrToInt("+80"), 80);
    EXPECT_EQ(model::StrToInt("2147483647"), 2147483647);
    EXPECT_EQ(model::StrToInt("-5"), -5);
    for (const char* bad : {"", "2147483648", "12x", " 1", "+"}) EXPECT_THROW(model::StrToInt(bad), std::invalid_argument) << bad;
}

// The account and password come from OnCreate alone, while OnShow returns only texts, so showing
// the dialog again hands back no field values that could replace what was typed.
TEST(AuthDialogModel, FieldsAtCreationTextsAtEveryShow) {
    DialogWorld w("{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"s3cret\" }");
    AuthDialogModel dialog(w.world.ctx, w.errors);
    EXPECT_EQ(AuthDialogModel::DesignTexts().caption, "设置访问验证账号");
    const model::AuthDialogFields fields = dialog.OnCreate();
    EXPECT_EQ(fields.account, "web");
    EXPECT_EQ(fields.password, "s3cret");
    const model::AuthDialogTexts texts = dialog.OnShow();
    EXPECT_EQ(texts.caption, "配置访问验证账号");
    EXPECT_EQ(texts.accountLabel, "用户名");
    EXPECT_EQ(texts.passwordLabel, "密码");
    EXPECT_EQ(texts.confirmButton, "确定");
    EXPECT_EQ(texts.cancelButton, "取消");
    // The label has no Latin letter to mark, so the key is appended in brackets.
    EXPECT_EQ(model::WithAccessKey(texts.accountLabel, model::kAccountLabelKey, texts.accessKeys), "用户名(&U)");
}

// OnConfirm saves the settings first and applies them second. When applying fails it returns
// false, but the new account stays in the file: there is no rollback.
TEST(AuthDialogModel, AnErrorWhileApplyingKeepsTheDialogOpenWithTheSettingsSaved) {
    DialogWorld w("{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"s3cret\" }");
    // Nothing creates this folder, so writing the password file fails after the settings were
    // saved.
    w.world.ctx.ApacheConfig.PasswordFile = w.dir.Path() + "missing/folder/.htaccess";
    AuthDialogModel dialog(w.world.ctx, w.errors);
    EXPECT_FALSE(dialog.OnConfirm({"admin user", "pa ss"}));  // taken as typed
    ASSERT_EQ(w.errors.texts.size(), 1u);
    EXPECT_NE(w.errors.texts[0].find(".htaccess"), std::string::npos) << w.errors.texts[0];
    EXPECT_NE(w.UserFile().find("\"ApacheAuthAccount\" : \"admin user\""), std::string::npos);
}

// A changed login is logged by its account, never its password; saving the
// same login again says nothing.
TEST(AuthDialogModel, AChangedLoginIsLoggedWithoutItsPassword) {
    // The server's files live in a second temporary bundle, and FillLayout points the context at
    // it; the settings file stays in the world's own folder.
    DialogWorld w("{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"s3cret\", \"EnableApacheAuth\" : true }");
    test::ServerConfigBundle files;
    files.FillLayout(w.world.ctx);
    files.WriteAccessTemplates(w.world.ctx);
    // Plays a successful htpasswd: it writes the password file and exits with 0. The account is
    // read from the settings when the tool runs, not when the handler is set, so the second
    // confirmation writes "admin" if it was stored first.
    w.world.spawner.handler = [&](const platform::SpawnRequest&, test::ScriptedSpawner::Reply& reply) {
        files.dir.Write("apache/auth/.htaccess", w.world.ctx.UserConfiguration.ApacheAuthAccount + ":$apr1$x$y\n");
        reply.exitCode = 0;
        return true;
    };
    AuthDialogModel dialog(w.world.ctx, w.errors);
    EXPECT_TRUE(dialog.OnConfirm({"web", "s3cret"}));
    EXPECT_EQ(w.world.Log(), "");
    EXPECT_TRUE(dialog.OnConfirm({"admin", "NewPass1"}));
    // The whole log is compared, and it was empty until now, so this also proves that "NewPass1"
    // was not written to it.
    EXPECT_EQ(w.world.Log(), "\r\n网页访问账号已更改：用户名 admin，密码显示在窗口底部。");
    EXPECT_TRUE(w.errors.texts.empty());
}

// A tool that runs but fails is told through a prompt with its exit code, unlike the unwritable
// file above, which goes to the error reporter. Both make OnConfirm return false.
TEST(AuthDialogModel, ALoginHtpasswdDidNotTakeKeepsTheDialogOpen) {
    DialogWorld w("{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"s3cret\" }");
    test::ServerConfigBundle files;
    files.FillLayout(w.world.ctx);
    files.WriteAccessTemplates(w.world.ctx);
    w.world.spawner.handler = [](const platform::SpawnRequest&, test::ScriptedSpawner::Reply& reply) {
        reply.exitCode = 5;
        return true;
    };
    AuthDialogModel dialog(w.world.ctx, w.errors);
    EXPECT_FALSE(dialog.OnConfirm({"admin", "NewPass1"}));
    ASSERT_EQ(w.world.prompts.messages.size(), 1u);
    EXPECT_NE(w.world.prompts.messages[0].find("htpasswd 退出码 5"), std::string::npos);
    // The flag outlives the dialog: the main window reads it to show that the login is not in
    // force.
    EXPECT_TRUE(w.world.ctx.ApacheAuthFailed);
    EXPECT_TRUE(w.errors.texts.empty());
}

}  // namespace
}  // namespace tv
