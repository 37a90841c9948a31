// Every flow that handles a password, run with DebugMode 2 and with tools that
// echo their whole command line: no password reaches the debug console, the
// activity log or a message box, neither as typed nor in the forms it takes
// in a command line (Windows quoting) or a statement (SQL literal).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/Settings.h"
#include "app/StackFlow.h"
#include "database/MySqlPassword.h"
#include "platform/WindowsCommandLine.h"
#include "serverconfig/Auth.h"
#include "support/PanelWorld.h"
#include "tools/MenuCommands.h"

namespace tv {
namespace {

struct Secret {
    std::string name;  // shown in test output instead of the password
    std::string value;
};

void ExpectNotShown(const test::PanelWorld& world, const std::vector<Secret>& secrets) {
    std::vector<std::pair<std::string, std::string>> channels{{"debug console", world.console.Text()},
                                                              {"activity log", world.Log()}};
    for (const std::string& text : world.prompts.messages) channels.push_back({"message box", text});
    for (const std::string& text : world.prompts.confirms) channels.push_back({"confirmation", text});
    for (const Secret& secret : secrets) {
        ASSERT_FALSE(secret.value.empty()) << secret.name;
        for (const std::string& form : test::PasswordForms(secret.value))
            for (const auto& [channel, text] : channels)
                EXPECT_EQ(text.find(form), std::string::npos) << secret.name << " shown on the " << channel;
    }
}

TEST(NoPasswordOnAnyChannel, EveryPasswordFlowAtDebugModeTwo) {
    test::PanelWorld world;
    world.toolsEchoCommandLines = true;
    Context& ctx = world.ctx;
    std::vector<Secret> secrets{{"the shipped database password", "580917"}};

    // Startup on a first run: the access password is generated and saved.
    world.StartPanel();
    ASSERT_EQ(ctx.DebugMode, 2);
    secrets.push_back({"the generated access password", ctx.UserConfiguration.ApacheAuthPassword});
    ASSERT_EQ(world.Runs("htpasswd.exe").size(), 1u);

    // A password with a blank, quotes and backslashes, saved and applied as the
    // account dialog does (the dialog itself: tests/ui/AccountDialogNoPasswordTest.cpp).
    const std::string typed = "p@ss \"w\\o\"rd\\";
    secrets.push_back({"the typed access password", typed});
    ctx.UserConfiguration.ApacheAuthAccount = "web admin";
    ctx.UserConfiguration.ApacheAuthPassword = typed;
    SaveConfig(ctx, false);
    ApplyApacheAuth(ctx);
    ASSERT_EQ(world.Runs("htpasswd.exe").size(), 2u);
    EXPECT_TRUE(world.Runs("htpasswd.exe").back().at(4) == typed) << "the tool did not get the password";

    // Authentication off and on again, then Visit with the password in the address.
    apacheAuthToggleChange(ctx, false);
    apacheAuthToggleChange(ctx, true);
    ASSERT_EQ(world.Runs("htpasswd.exe").size(), 3u);
    ctx.ApacheConfig.Status = ctx.MysqlConfig.Status = "running";
    ButtonVisitClick(ctx);
    ASSERT_EQ(world.shell.opened.size(), 1u);
    EXPECT_NE(world.console.Text().find("OpenUrl> http://web%20admin@127.0.0.1:"), std::string::npos);

    // Start: the shipped password is weak, so a random one is proposed; the
    // user edits it before accepting.
    const std::string accepted = "Db_Secret_2024";
    secrets.push_back({"the accepted database password", accepted});
    world.prompts.inputAnswers.push_back({true, accepted});
    StartAllServices(ctx);
    ASSERT_EQ(world.prompts.inputs.size(), 1u);
    secrets.push_back({"the proposed database password", world.prompts.inputs[0].proposal});
    // Compared without printing: test output never shows a password.
    ASSERT_TRUE(world.serverPassword == accepted) << "the server did not get the accepted password";
    ASSERT_TRUE(GetMySqlPassword(ctx) == accepted) << "the product's file did not get it";

    // The menu's password change, once accepted and once refused by the server.
    const std::string second = "Second_Db_Pw_99";
    secrets.push_back({"the second database password", second});
    world.prompts.inputAnswers.push_back({true, second});
    EXPECT_TRUE(ConfirmMySqlPassword(ctx));
    ASSERT_TRUE(world.serverPassword == second) << "the server did not get the second password";
    const std::string refused = "Refused_Pw_3";
    secrets.push_back({"the refused database password", refused});
    world.serverPassword = "Changed_Elsewhere_7";  // the old password no longer opens the server
    world.prompts.inputAnswers.push_back({true, refused});
    EXPECT_FALSE(ConfirmMySqlPassword(ctx));
    ASSERT_FALSE(world.prompts.messages.empty()) << "the refusal was not reported";

    // The shutdown saves the settings once more.
    CloseConfig(ctx);

    // Four client runs for each accepted change; the refused one stops after
    // the two refused updates and the refused account query.
    ASSERT_GE(world.Runs("mysql.exe").size(), 11u);
    ExpectNotShown(world, secrets);
}

}  // namespace
}  // namespace tv
