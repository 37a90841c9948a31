#include "app/BundleRights.h"

#include <gtest/gtest.h>

#include <set>

#include "app/Startup.h"
#include "core/Text.h"
#include "support/PanelWorld.h"

namespace tv {
namespace {

using State = platform::FolderRights::State;
using Texts = std::vector<std::string>;

const std::string kUsers = "NT AUTHORITY\\Authenticated Users";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Knows how many programs had run when the first folder was checked.
class RecordingRights : public test::FakeFolderRights {
public:
    explicit RecordingRights(const test::ScriptedSpawner& spawner) : spawner_(spawner) {}
    platform::FolderRights Check(const std::string& folder) override {
        if (checked.empty()) programsBefore = spawner_.requests.size();
        return FakeFolderRights::Check(folder);
    }
    std::size_t programsBefore = 0;

private:
    const test::ScriptedSpawner& spawner_;
};

struct RightsWorld : test::PanelWorld {
    RecordingRights rights{spawner};
    RightsWorld() { ctx.folderRights = &rights; }
    std::string Folder(const char* relative) const { return NativePath(Root() + relative); }
};

TEST(BundleRights, TheFoldersWithProgramsAreReadBeforeAnyOfThemRuns) {
    RightsWorld world;
    world.dir.Write("runner/config.ini",
                    "[product]\nid = tarvo\ninitbat = bin\\init.php\nbackfile = bin\\backup.php\n");
    world.StartPanel();
    EXPECT_EQ(world.rights.checked, (Texts{world.Root(), world.Root() + "runner/", world.Folder("apache\\bin\\"),
                                           world.Folder("mysql\\bin\\"), world.Folder("php\\"),
                                           world.Folder("tarvo\\bin\\")}));
    EXPECT_EQ(world.rights.programsBefore, 0u) << "the runtime detector ran before the check";
    // All safe: nothing to say.
    EXPECT_TRUE(world.prompts.confirms.empty());
    EXPECT_TRUE(world.prompts.messages.empty());
    EXPECT_FALSE(Contains(world.Log(), "安全警告"));
}

TEST(BundleRights, TheFoldersAreCheckedOnceAlsoWhenTheRuntimeIsInstalledFirst) {
    RightsWorld world;
    world.rights.rights[world.Folder("php\\")] = {State::Writable, {kUsers}};
    bool installed = false;
    auto answer = world.spawner.handler;
    world.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        const std::string& line = request.commandLine;
        if (line.find("vc_redist.x86.exe") != std::string::npos) return installed = true;
        if (line.find("vc_detector_x86.bat") == std::string::npos) return answer(request, reply);
        reply.out = installed ? "INSTALLED\r\n" : "";
        return true;
    };
    world.prompts.confirmAnswers = {false, true};  // keep the rights; install the runtime
    world.StartPanel();
    EXPECT_TRUE(installed);
    const std::set<std::string> once(world.rights.checked.begin(), world.rights.checked.end());
    EXPECT_EQ(once.size(), world.rights.checked.size()) << "a folder checked twice";
    ASSERT_EQ(world.prompts.confirms.size(), 2u) << "the folders' question asked again";
    EXPECT_TRUE(Contains(world.prompts.confirms[1], "VC++"));
}

TEST(BundleRights, OthersWhoMayWriteAreNamedAndTheFolderIsProtectedOnlyOnYes) {
    const struct {
        const char* name;
        bool answer;
        bool refuse;  // the system refuses the protection
        Texts protectedFolders;
        Texts logged;
        Texts messages;
    } cases[] = {
        {"yes", true, false, {"", "apache\\bin\\"}, {"已保护文件夹 %ROOT%。", "已保护文件夹 %BIN%。"}, {}},
        {"no", false, false, {}, {"文件夹权限未更改。"}, {}},
        {"refused", true, true, {}, {"无法保护文件夹 %ROOT%：Cannot protect folder"}, {"无法保护文件夹 %ROOT%："}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RightsWorld world;
        const std::string bin = world.Folder("apache\\bin\\");
        auto fill = [&](std::string text) {
            for (auto [mark, value] : {std::pair<std::string, std::string>{"%ROOT%", world.Root()}, {"%BIN%", bin}})
                if (std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
            return text;
        };
        world.rights.rights[bin] = {State::Writable, {kUsers, "BUILTIN\\Users"}};
        if (c.refuse) world.rights.refuse.insert(world.Root());
        world.prompts.confirmAnswers.push_back(c.answer);
        world.StartPanel();

        const std::string log = world.Log();
        EXPECT_TRUE(Contains(log, "安全警告：文件夹 " + bin + " 可以被以下账户修改：" + kUsers + ", BUILTIN\\Users"))
            << log;
        ASSERT_EQ(world.prompts.confirms.size(), 1u);
        EXPECT_TRUE(Contains(world.prompts.confirms[0], "是否立即保护程序包文件夹 " + world.Root() + "？"));
        Texts expected;
        for (const std::string& folder : c.protectedFolders) expected.push_back(world.Folder(folder.c_str()));
        EXPECT_EQ(world.rights.protectedFolders, expected);
        for (const std::string& line : c.logged) EXPECT_TRUE(Contains(log, fill(line))) << fill(line) << "\n" << log;
        ASSERT_EQ(world.prompts.messages.size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_TRUE(Contains(world.prompts.messages[i], fill(c.messages[i]))) << world.prompts.messages[i];
        // Told, the user goes on with the panel either way.
        EXPECT_TRUE(Contains(log, "当前目录：")) << "the startup stopped";
    }
}

TEST(BundleRights, AVolumeWithoutRightsIsOnlyReported) {
    RightsWorld world;
    world.rights.rights[world.Root()] = {State::NoRights, {}};
    world.StartPanel();
    EXPECT_TRUE(world.prompts.confirms.empty()) << "nothing can be protected there";
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_TRUE(Contains(world.prompts.messages[0], "控制面板无法保护此文件夹"));
    EXPECT_TRUE(Contains(world.Log(), "控制面板无法保护此文件夹"));
    EXPECT_TRUE(world.rights.protectedFolders.empty());
}

TEST(BundleRights, AFolderWhoseRightsCannotBeReadIsNotedAndTheOthersStillChecked) {
    struct Unreadable : test::FakeFolderRights {
        platform::FolderRights Check(const std::string& folder) override {
            if (checked.empty()) {
                checked.push_back(folder);
                throw platform::SystemError("Cannot read the rights of folder \"" + folder + "\": denied", 5);
            }
            return FakeFolderRights::Check(folder);
        }
    } rights;
    test::PanelWorld world;
    world.ctx.folderRights = &rights;
    world.StartPanel();
    EXPECT_EQ(rights.checked.size(), 5u);
    EXPECT_TRUE(Contains(world.console.Text(), "Cannot read the rights of folder"));
    EXPECT_TRUE(world.prompts.messages.empty());
}

TEST(InstanceClaim, ASecondStartEndsQuietlyOnlyWhenItCouldShowTheRunningPanel) {
    using Claim = platform::InstanceClaim;
    const struct {
        const char* name;
        Claim claim;
        bool found;  // a panel window of this session came to the front
        StartupOutcome outcome;
        bool asked;  // the window was looked for
        const char* message;
    } cases[] = {
        {"first", Claim::First, false, StartupOutcome::Continue, false, nullptr},
        {"unchecked", Claim::Unchecked, false, StartupOutcome::Continue, false, nullptr},
        {"here", Claim::AlreadyRunning, true, StartupOutcome::Terminate, true, nullptr},
        {"another session", Claim::AlreadyRunning, false, StartupOutcome::Terminate, true, "elsewhere"},
        {"name taken", Claim::NameTaken, true, StartupOutcome::Terminate, false, "taken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PanelWorld world;
        // The bundle's own texts, read before the settings.
        world.dir.Write("runner/languages/zh_cn.ini",
                        "[message]\npanelRunningElsewhere = elsewhere\npanelClaimTaken = taken\n");
        bool asked = false;
        EXPECT_EQ(AnswerInstanceClaim(world.ctx, c.claim, [&] {
            asked = true;
            return c.found;
        }), c.outcome);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(world.prompts.messages, c.message ? Texts{c.message} : Texts{});
        EXPECT_TRUE(world.spawner.requests.empty());
    }
    // Without language files the built-in text says it.
    test::FakeWorld bare;
    EXPECT_EQ(AnswerInstanceClaim(bare.ctx, platform::InstanceClaim::AlreadyRunning, [] { return false; }),
              StartupOutcome::Terminate);
    ASSERT_EQ(bare.prompts.messages.size(), 1u);
    EXPECT_TRUE(Contains(bare.prompts.messages[0], "可能属于另一位用户或另一个远程桌面会话"));
}

}  // namespace
}  // namespace tv
