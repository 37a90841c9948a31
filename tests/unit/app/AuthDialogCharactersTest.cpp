// The account dialog refuses a login that htpasswd.exe would store otherwise
// than a browser sends it.
#include <gtest/gtest.h>

#include "app/model/AuthDialogModel.h"
#include "support/Fakes.h"

namespace tv {
namespace {

class NoErrors : public model::IErrorReporter {
public:
    void ShowError(const std::string& text) override { ADD_FAILURE() << "error box: " << text; }
};

TEST(AuthDialogModel, RefusesCharactersHtpasswdCannotTakeAndStoresNothing) {
    const model::AuthDialogFields refused[] = {
        {"中文账号", "password1"}, {"tarvo", "pässword"}, {"tar:vo", "password1"}, {"tarvo", "tab\there"}};
    for (const auto& fields : refused) {
        SCOPED_TRACE(fields.account + " / " + fields.password);
        test::FakeWorld world;
        world.ctx.UserConfiguration.ApacheAuthAccount = "old";
        world.ctx.UserConfiguration.ApacheAuthPassword = "oldpass";
        NoErrors errors;
        model::AuthDialogModel dialog(world.ctx, errors);
        EXPECT_FALSE(dialog.OnConfirm(fields));
        EXPECT_EQ(world.prompts.messages,
                  std::vector<std::string>{"用户名和密码只能包含英文字母、数字和英文标点（服务器无法验证其他字符），"
                                           "用户名中不能有冒号（:）。"});
        EXPECT_EQ(world.ctx.UserConfiguration.ApacheAuthAccount, "old");
        EXPECT_EQ(world.ctx.UserConfiguration.ApacheAuthPassword, "oldpass");
        EXPECT_TRUE(world.spawner.requests.empty()) << "htpasswd ran";
    }
}

}  // namespace
}  // namespace tv
