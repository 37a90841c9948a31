// The runner's own rules over a scripted spawner; real processes are in the
// integration tests.
#include "core/CommandRunner.h"

#include <gtest/gtest.h>

#include "support/Fakes.h"

namespace tv {
namespace {

using test::FakeWorld;

constexpr std::chrono::seconds kLimit{30};

TEST(ExecuteCommand, HandsTheCommandLineToTheSpawnerUnchanged) {
    FakeWorld world;
    world.ctx.OsEnvironment.Location = "/bundle/";
    world.spawner.On("sc query apachetv", {"out", "", 0});
    ExecuteCommand(world.ctx, "sc query apachetv", true, false, kLimit);
    ASSERT_EQ(world.spawner.requests.size(), 1u);
    const platform::SpawnRequest& request = world.spawner.requests[0];
    EXPECT_EQ(request.commandLine, "sc query apachetv");
    EXPECT_EQ(request.workingDir, "/bundle/");
    EXPECT_TRUE(request.wait);
    EXPECT_FALSE(request.hidden);
}

TEST(ExecuteCommand, StandardOutputLinesThenStandardErrorLines) {
    FakeWorld world;
    // The last output line has no line end: it must not run into the first
    // error line.
    world.spawner.On("tool", {"o1\r\no2", "e1\re2\n", 7});
    CommandOutput output = ExecuteCommand(world.ctx, "tool", true, true, kLimit);
    EXPECT_EQ(output.lines, (std::vector<std::string>{"o1", "o2", "e1", "e2"}));
    EXPECT_EQ(output.exitCode, 7);
}

// The lines are views into the captured bytes: a copy of the list must keep
// them alive after the output it came from is gone (ASan run checks).
TEST(ExecuteCommand, CopiedLinesOutliveTheirOutput) {
    FakeWorld world;
    const std::string longLine(300, 'a');
    world.spawner.On("tool", {longLine + "\nb", "c", 0});
    OutputLines kept;
    {
        CommandOutput output = ExecuteCommand(world.ctx, "tool", true, true, kLimit);
        kept = output.lines;
        CommandOutput moved = std::move(output);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{longLine, "b", "c"}));
}

TEST(ExecuteCommand, AStillRunningChildReportsStillActive) {
    FakeWorld world;
    struct Running : IProcessSpawner {
        platform::SpawnResult Spawn(const platform::SpawnRequest&) override { return {{}, {}, 0, false}; }
    } running;
    Context ctx{running, world.clock, world.prompts, world.shell, world.probe, world.console};
    EXPECT_EQ(ExecuteCommand(ctx, "start x", false, true, kLimit).exitCode, platform::StillActive);
}

TEST(ExecuteCommand, ThePasswordLeavesTheStartErrorToo) {
    FakeWorld world;
    try {
        ExecuteCommand(world.ctx, "mysql --password=Secret9 -e x", true, true, kLimit, {"Secret9"});
        FAIL() << "no error";
    } catch (const platform::SystemError& error) {
        std::string text = error.what();
        EXPECT_EQ(text.find("Secret9"), std::string::npos) << text;
        EXPECT_NE(text.find("mysql --password= -e x"), std::string::npos) << text;
        EXPECT_EQ(error.code(), 2);
    }
}

TEST(RunShellCommand, RunsTheTextThroughTheCommandInterpreter) {
    FakeWorld world;
    world.ctx.DebugMode = 1;
    world.spawner.On("cmd.exe /c \"start services.msc\"", "");
    RunShellCommand(world.ctx, "start services.msc", kLimit);
    ASSERT_EQ(world.spawner.requests.size(), 1u);
    EXPECT_FALSE(world.spawner.requests[0].wait);
    EXPECT_TRUE(world.spawner.requests[0].hidden);
    EXPECT_NE(world.console.Text().find("> Excute Commands: cmd.exe /c \"start services.msc\" (wait? false)"),
              std::string::npos);
}

}  // namespace
}  // namespace tv
