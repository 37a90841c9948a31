/*
 * Runs the panel's startup against an in-memory tree of access rights and checks what the user is
 * told, what is asked, and whether the tree gets changed. Each test alters the descriptors of a
 * sound tree, queues the answer to the protection question if one may come, calls StartPanel, and
 * then reads the log, the prompts and the tree. Answers have to be queued before StartPanel,
 * because the question is put during it. The last test covers how a second start of the panel is
 * answered.
 */
#include "app/BundleRights.h"

#include <gtest/gtest.h>

#include <set>

#include "app/Settings.h"
#include "app/Startup.h"
#include "core/Text.h"
#include "support/PanelWorld.h"

namespace tv {
namespace {

using Texts = std::vector<std::string>;

const std::string kBob = "S-1-5-21-1004336348-1177238915-682003330-1001";
// An SDDL descriptor owned by Bob, in which he has full access (FA) beside SYSTEM and the
// administrators. The ID flag marks the entries as inherited, so the check must count inherited
// rights as well as explicit ones.
const std::string kBobsFolder = "O:" + kBob + "D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" + kBob + ")";
const std::string kSafeFolder = test::FakeRightsTree::kAdminFolder;
// Ordinary users (BU) have an entry here too, but with the mask 0x1200a9 instead of FA; the check
// has to accept that as no right to change the file.
const std::string kSafeFile = "O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The bundle's tree in memory, with the panel's files in it.
struct RightsWorld : test::PanelWorld {
    test::FakeRightsTree tree;
    RightsWorld() {
        // The context keeps a pointer to this member, so startup reads the rights from memory and
        // not from the disk, and the tree has to outlive each use of the context.
        ctx.folderRights = &tree;
        tree.Add(Root(), true, kSafeFolder);
        for (const char* folder : {"apache", "apache/bin", "mysql", "php", "runner"})
            tree.Add(Root() + folder, true, kSafeFolder);
        for (const char* file : {"apache/bin/httpd.exe", "mysql/my.ini", "runner/vc_detector_x86.bat"})
            tree.Add(Root() + file, false, kSafeFile);
    }
    // Gives a path in the form the tree uses as its key. Indexing tree.nodes with another spelling
    // would miss the node the test means to change.
    std::string Path(const char* relative) const { return test::FakeRightsTree::Key(Root() + relative); }
};

TEST(BundleRights, ASafeTreeIsWalkedWithoutAWord) {
    RightsWorld world;
    world.StartPanel();
    // The root and the five folders below it make six; the three files are checked but not listed.
    EXPECT_EQ(world.tree.listed.size(), 6u) << "every folder of the tree";
    EXPECT_TRUE(world.prompts.confirms.empty());
    EXPECT_TRUE(world.prompts.messages.empty());
    EXPECT_FALSE(Contains(world.Log(), "安全警告"));
    EXPECT_TRUE(world.tree.applied.empty());
}

TEST(BundleRights, OthersWhoMayChangeAFileAreNamedAndTheTreeIsProtectedOnlyOnYes) {
    // In the "refused" case the user agrees but the system does not, so the failure is expected
    // both in the log, with its reason, and in a message box. The other two cases leave only a log
    // line.
    const struct {
        const char* name;
        bool answer;
        bool refuse;  // the system refuses the protection
        Texts logged;
        Texts messages;
    } cases[] = {
        {"yes", true, false, {"已保护文件夹 %ROOT%。"}, {}},
        {"no", false, false, {"文件夹权限未更改。"}, {}},
        {"refused", true, true, {"无法保护文件夹 %ROOT%：Cannot protect"}, {"无法保护文件夹 %ROOT%："}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RightsWorld world;
        // Replaces the first %ROOT% (six characters) with the folder of this world, which isn't
        // known when the table is written. A text without the mark comes back unchanged.
        auto fill = [&](std::string text) {
            if (std::size_t at = text.find("%ROOT%"); at != std::string::npos) text.replace(at, 6, world.Root());
            return text;
        };
        // Owned by the account that unpacked it, below a safe folder.
        const std::string httpd = world.Path("apache/bin/httpd.exe");
        // Unsafe in two ways: Bob owns the file, and an owner can rewrite its access list, while
        // Users hold full access through an entry of the file's own (no ID flag). Hence the
        // warning below names both accounts.
        world.tree.nodes[httpd].sddl = "O:" + kBob + "D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;;FA;;;BU)";
        // Only this one file refuses; a single refusal is enough for the protection to be reported
        // as failed.
        if (c.refuse) world.tree.refuse.insert(httpd);
        world.prompts.confirmAnswers.push_back(c.answer);
        world.StartPanel();

        const std::string log = world.Log();
        EXPECT_TRUE(Contains(log, "安全警告：文件 " + httpd + " 可以被以下账户修改：" + kBob + ", BUILTIN\\Users"))
            << log;
        ASSERT_EQ(world.prompts.confirms.size(), 1u);
        EXPECT_TRUE(Contains(world.prompts.confirms[0], "是否立即保护程序包文件夹 " + world.Root() + "？"));
        for (const std::string& line : c.logged) EXPECT_TRUE(Contains(log, fill(line))) << fill(line) << "\n" << log;
        ASSERT_EQ(world.prompts.messages.size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_TRUE(Contains(world.prompts.messages[i], fill(c.messages[i]))) << world.prompts.messages[i];
        // Looks at the tree itself as well as the log, since the success line alone would not
        // prove that the rights were changed.
        if (c.answer && !c.refuse) {
            EXPECT_TRUE(platform::CheckTree(world.tree, world.Root()).Safe());
            // Said once, before the protection: the check after it finds nothing.
            EXPECT_EQ(log.find("安全警告"), log.rfind("安全警告")) << log;
        }
        if (!c.answer) {
            EXPECT_TRUE(world.tree.applied.empty());
        }
        // Told, the user goes on with the panel either way.
        EXPECT_TRUE(Contains(log, "当前目录：")) << "the startup stopped";
    }
}

TEST(BundleRights, ManyFindingsAreNamedByTheFirstFewAndCounted) {
    RightsWorld world;
    // The root, five folders and three files are nine nodes; with the 20 libraries added next, 29
    // are open to Bob. The log names the first kShown of them and counts the other 29 - kShown in
    // one line.
    for (auto& [path, node] : world.tree.nodes) node.sddl = kBobsFolder;
    for (int i = 0; i < 20; ++i) world.tree.Add(world.Root() + "php/ext" + std::to_string(i) + ".dll", false, kBobsFolder);
    world.prompts.confirmAnswers.push_back(false);
    world.StartPanel();
    const std::string log = world.Log();
    const std::size_t total = world.tree.nodes.size();
    EXPECT_TRUE(Contains(log, "安全警告：文件夹 " + world.Root() + " 可以被以下账户修改：" + kBob)) << log;
    EXPECT_TRUE(Contains(log, "另有 " + std::to_string(total - platform::Findings::kShown) +
                                  " 个文件或文件夹也可以被管理员以外的账户修改（涉及的账户：" + kBob + "）"))
        << log;
    // However many findings there are, the user is asked once for the whole tree.
    ASSERT_EQ(world.prompts.confirms.size(), 1u);
}

TEST(BundleRights, ADescriptorThatCannotBeReadIsReportedAndAsksTheQuestion) {
    RightsWorld world;
    const std::string ini = world.Path("mysql/my.ini");
    // The warning quotes only "Access is denied."; the system error number in brackets is left out
    // of the text for the user.
    world.tree.nodes[ini].unreadable = "Access is denied. (system error 5)";
    world.prompts.confirmAnswers.push_back(true);
    world.StartPanel();
    EXPECT_TRUE(Contains(world.Log(), "安全警告：无法读取 " + ini + " 的访问权限（Access is denied.），按不安全处理。"))
        << world.Log();
    ASSERT_EQ(world.prompts.confirms.size(), 1u);
    EXPECT_TRUE(Contains(world.prompts.confirms[0], "是否立即保护程序包文件夹"));
    // Agreeing also mends a file whose descriptor could not be read: the protection replaces the
    // descriptor, and the check can then read it.
    EXPECT_TRUE(platform::CheckTree(world.tree, world.Root()).Safe()) << world.tree.Sddl(ini);
}

TEST(BundleRights, AFolderAboveThatLetsOthersMoveTheBundleIsNamedWithTheRemedy) {
    for (bool treeSafe : {true, false}) {
        SCOPED_TRACE(treeSafe);
        RightsWorld world;
        const std::string above = test::FakeRightsTree::Key(world.tree.Parent(world.Root()));
        // Bob owns the folder above and has full access to it, so he could rename the bundle's
        // folder or put another in its place whatever the rights inside it are.
        world.tree.Add(above, true, "O:" + kBob + "D:P(A;OICI;FA;;;" + kBob + ")");
        // Adds a finding inside the bundle, which the protection can mend; that alone decides
        // whether the user is asked a question or only told.
        if (!treeSafe) world.tree.nodes[world.Path("php")].sddl = kBobsFolder;
        // Queued in both rounds, but with a sound tree no question comes and the answer stays
        // unused.
        world.prompts.confirmAnswers.push_back(false);
        world.StartPanel();
        const std::string parent = "安全警告：上级文件夹 " + above + " 允许以下账户重命名或替换程序包文件夹：" + kBob;
        const std::string remedy =
            "请把整个文件夹移动到由管理员创建的文件夹中，例如 " + SuggestedBundleFolder(world.ctx.OsEnvironment.Location);
        EXPECT_TRUE(Contains(world.Log(), parent)) << world.Log();
        EXPECT_TRUE(Contains(world.Log(), remedy)) << world.Log();
        if (treeSafe) {
            // Protecting the tree would not help: told, not asked.
            EXPECT_TRUE(world.prompts.confirms.empty());
            ASSERT_EQ(world.prompts.messages.size(), 1u);
            EXPECT_TRUE(Contains(world.prompts.messages[0], parent));
            EXPECT_TRUE(Contains(world.prompts.messages[0], remedy));
        } else {
            // With both problems there is one box: the question carries the warning about the
            // folder above and its remedy, so no separate message is needed for them.
            ASSERT_EQ(world.prompts.confirms.size(), 1u);
            EXPECT_TRUE(Contains(world.prompts.confirms[0], "是否立即保护程序包文件夹"));
            EXPECT_TRUE(Contains(world.prompts.confirms[0], parent));
            EXPECT_TRUE(Contains(world.prompts.confirms[0], remedy));
        }
    }
}

TEST(BundleRights, ALinkInTheBundleIsShownAndLeftAlone) {
    RightsWorld world;
    world.tree.AddLink(world.Root() + "apache/logs", true);
    world.StartPanel();
    const std::string said = "安全警告：" + world.Path("apache/logs") + " 是联接点或符号链接";
    EXPECT_TRUE(Contains(world.Log(), said)) << world.Log();
    EXPECT_TRUE(world.prompts.confirms.empty()) << "protecting the tree does not mend a link";
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_TRUE(Contains(world.prompts.messages[0], said));
}

TEST(BundleRights, AVolumeWithoutRightsIsOnlyReportedAndASystemWithoutListsNotChecked) {
    RightsWorld world;
    // Stands for a volume that stores no access rights. Asking would be pointless, so the user
    // gets one message and no descriptor is written.
    world.tree.keepsRights = false;
    world.StartPanel();
    EXPECT_TRUE(world.prompts.confirms.empty()) << "nothing can be protected there";
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_TRUE(Contains(world.prompts.messages[0], "控制面板无法保护此文件夹"));
    EXPECT_TRUE(Contains(world.Log(), "控制面板无法保护此文件夹"));
    EXPECT_TRUE(world.tree.applied.empty());

    RightsWorld wine;
    // Here the check gives a reason for not running at all. That goes to the console only, without
    // a message or a question.
    wine.tree.unchecked = "Wine keeps no access lists";
    wine.StartPanel();
    EXPECT_TRUE(wine.prompts.confirms.empty());
    EXPECT_TRUE(wine.prompts.messages.empty());
    EXPECT_TRUE(Contains(wine.console.Text(), "Wine keeps no access lists"));
}

TEST(InstanceClaim, ASecondStartEndsQuietlyOnlyWhenItCouldShowTheRunningPanel) {
    using Claim = platform::InstanceClaim;
    // "found" is what the window search would return, "asked" whether it may run at all. For "name
    // taken" found is true but asked is false: the result must not depend on a window, because the
    // search is never made. A null message means that no box appears.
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
        // The search is passed as a callback, so it runs only for a claim that needs it; the flag
        // records whether it did.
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
    // This world has no bundle folder with language files, so the text has to come from the
    // program itself, and the start still ends.
    EXPECT_EQ(AnswerInstanceClaim(bare.ctx, platform::InstanceClaim::AlreadyRunning, [] { return false; }),
              StartupOutcome::Terminate);
    ASSERT_EQ(bare.prompts.messages.size(), 1u);
    EXPECT_TRUE(Contains(bare.prompts.messages[0], "可能属于另一位用户或另一个远程桌面会话"));
}

}  // namespace
}  // namespace tv
