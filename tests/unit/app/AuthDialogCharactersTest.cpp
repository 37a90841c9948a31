// The account dialog refuses a login that htpasswd.exe would store otherwise
// than a browser sends it.
#include <gtest/gtest.h>

#include "app/model/AuthDialogModel.h"
#include "support/Fakes.h"

namespace tv {
namespace {

// Turns an error box into a test failure: a refusal has to reach the user through the prompts, not
// through the error reporter.
class NoErrors : public model::IErrorReporter {
public:
    void ShowError(const std::string& text) override { ADD_FAILURE() << "error box: " << text; }
};

TEST(AuthDialogModel, RefusesCharactersHtpasswdCannotTakeAndStoresNothing) {
    // Shared by the cases with a non-ASCII letter, whichever field holds it. It mentions the colon
    // too, yet a colon in an otherwise ASCII account gets its own shorter text.
    const std::string asciiOnly =
        "用户名和密码只能包含英文字母、数字和英文标点（服务器无法验证其他字符），用户名中不能有冒号（:）。";
    const struct {
        model::AuthDialogFields fields;
        std::string refusal;
    } cases[] = {
        {{"中文账号", "password1"}, asciiOnly},
        {{"tarvo", "pässword"}, asciiOnly},
        {{"tar:vo", "password1"}, "用户名不能包含冒号（:）。"},
        {{"tarvo", "tab\there"}, "密码不能包含换行、制表符等控制字符。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.account);
        test::FakeWorld world;
        // The old login differs from the input of every case, so storing even one of the two
        // fields would show in the checks below.
        world.ctx.UserConfiguration.ApacheAuthAccount = "old";
        world.ctx.UserConfiguration.ApacheAuthPassword = "oldpass";
        NoErrors errors;
        model::AuthDialogModel dialog(world.ctx, errors);
        EXPECT_FALSE(dialog.OnConfirm(c.fields));
        // Comparing the whole list also proves that one refusal was shown and no second message
        // followed it.
        EXPECT_EQ(world.prompts.messages, std::vector<std::string>{c.refusal});
        EXPECT_EQ(world.ctx.UserConfiguration.ApacheAuthAccount, "old");
        EXPECT_EQ(world.ctx.UserConfiguration.ApacheAuthPassword, "oldpass");
        EXPECT_TRUE(world.spawner.requests.empty()) << "htpasswd ran";
    }
}

}  // namespace
}  // namespace tv
