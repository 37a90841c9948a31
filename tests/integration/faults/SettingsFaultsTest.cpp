// config.user.json read-only when the startup must write it: the startup stops
// with an error naming the file, and neither the startup nor the exit writes
// over what the user had. (A broken file at start is the startup window
// test's brokenSettingsFileShowsTheErrorAndIsNeverOverwritten.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "app/Startup.h"
#include "support/PanelWorld.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using test::ErrorOf;

// A read-only config.user.json when the startup must store the generated
// access password: the error names the file, the file keeps its content, and
// the password that could not be stored is not put into the password file
// either (the user could never see it). The exit's save fails the same way.
TEST(SettingsFaults, ASettingsFileThatCannotBeWrittenWhenThePasswordIsGenerated) {
    test::PanelWorld world;
    const std::string content = R"({ "apache" : { "port" : 8080 } })";
    world.dir.Write("runner/config.user.json", content);
    fs::permissions(world.UserFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    world.dir.Write("apache/auth/.htaccess", "tarvo:$apr1$earlier$hash\n");
    StartupProgress progress;

    std::string error = ErrorOf([&] { RunStartupSequence(world.ctx, progress); });
    EXPECT_THAT(error, HasSubstr(world.UserFile()));
    EXPECT_FALSE(progress.completed);
    EXPECT_EQ(world.dir.Read("runner/config.user.json"), content);
    EXPECT_TRUE(world.Runs("htpasswd.exe").empty());
    EXPECT_EQ(world.dir.Read("apache/auth/.htaccess"), "tarvo:$apr1$earlier$hash\n");

    std::string exitError = ErrorOf([&] { Shutdown(world.ctx, progress); });
    EXPECT_THAT(exitError, HasSubstr(world.UserFile()));
    EXPECT_EQ(world.dir.Read("runner/config.user.json"), content);
}

}  // namespace
}  // namespace tv
