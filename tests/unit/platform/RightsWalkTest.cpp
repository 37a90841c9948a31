// The walk over the bundle's tree and the folders above it, over a tree made
// up in memory (Wine stores no access lists; the real read-backs are the
// Windows tests').
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/AccessRights.h"
#include "support/Fakes.h"

namespace tv::platform {
namespace {

using Sids = std::vector<std::string>;

// An ordinary account outside AdministrativeSids(). Findings name him by this raw SID, while the
// built-in groups in the cases below come back under their names, such as BUILTIN\Users.
const std::string kBob = "S-1-5-21-1004336348-1177238915-682003330-1001";
// What a file unpacked by bob in his profile carries: bob owns it and may do
// anything, as may SYSTEM and Administrators.
const std::string kBobs = "O:" + kBob + "D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" + kBob + ")";
// The same entries as kBobs without OI and CI, since a file has nothing below it to pass them on
// to. ID marks each entry as inherited, so it is not one the file was given for itself.
const std::string kBobsFile = "O:" + kBob + "D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FA;;;" + kBob + ")";
const std::string kRoot = "C:/tvbundle";

// A bundle as unpacked: folders and programs, a secret file with its closed list.
void Unpack(test::FakeRightsTree& tree, const std::string& rootSddl = kBobs) {
    // Only the root's descriptor can be chosen by the caller; what lies below starts out as bob's.
    // The tree gets 17 objects: the root, nine folders, six files and the secret.
    tree.Add(kRoot, true, rootSddl);
    for (const char* folder : {"apache", "apache/bin", "apache/conf", "php", "php/ext", "mysql", "runner", "tarvo",
                               "tarvo/config"})
        tree.Add(kRoot + "/" + folder, true, kBobs);
    for (const char* file : {"apache/bin/httpd.exe", "apache/conf/httpd.conf", "php/ext/php_mysqli.dll",
                             "mysql/my.ini", "runner/vc_detector_x86.bat", "tarvo/index.php"})
        tree.Add(kRoot + "/" + file, false, kBobsFile);
    // Written by the elevated panel with the services' secrets' list.
    tree.Add(kRoot + "/tarvo/config/my.php", false, "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)");
}

// Every object of the tree: no one but the administrators may change it or
// owns it, and the secret stays closed.
void ExpectProtected(test::FakeRightsTree& tree) {
    // Links are skipped because the protection leaves them alone. What a link leads to is not
    // skipped, so this helper does not suit a tree that holds such objects. An ASSERT that fails
    // here leaves only the helper, and the calling test runs on.
    for (const auto& [path, node] : tree.nodes) {
        if (node.link) continue;
        std::optional<SecurityDescriptor> descriptor = ParseSddl(node.sddl);
        ASSERT_TRUE(descriptor) << path << ": " << node.sddl;
        EXPECT_EQ(descriptor->owner, kSidAdministrators) << path << ": " << node.sddl;
        EXPECT_EQ(UntrustedWriters(*descriptor, AdministrativeSids()), Sids{}) << path << ": " << node.sddl;
    }
    // The loop above looks at writers and owners, so a read entry for users that came down from
    // the root would slip through it. The secret is therefore checked for readers on its own.
    std::optional<SecurityDescriptor> secret = ParseSddl(tree.Sddl(kRoot + "/tarvo/config/my.php"));
    ASSERT_TRUE(secret);
    EXPECT_EQ(UntrustedReaders(*secret, AdministrativeSids()), Sids{}) << "the secret became readable";
}

TEST(RightsWalk, AnUnpackedBundleIsFoundObjectByObjectAndProtectedToTheLastFile) {
    test::FakeRightsTree tree;
    Unpack(tree);
    // The root is passed with a slash at the end, and its finding comes back with the path as it
    // was passed. A caller that compares paths must allow for that.
    TreeRights found = CheckTree(tree, kRoot + "/");
    ASSERT_EQ(found.state, TreeRights::State::Checked);
    EXPECT_EQ(found.objects, tree.nodes.size());
    // Everything bob owns: all but the secret, which the panel wrote.
    EXPECT_EQ(found.writable.count, tree.nodes.size() - 1);
    // Findings count every object but keep only the first kShown of them. With the 17 objects of
    // Unpack the count is 16, however short the kept list is.
    EXPECT_EQ(found.writable.first.size(), Findings::kShown);
    EXPECT_EQ(found.writable.first[0].path, kRoot + "/");
    EXPECT_EQ(found.writable.first[0].accounts, Sids{kBob});
    // The accounts of the findings are merged here: bob is behind each of them and is still listed
    // once.
    EXPECT_EQ(found.writers, Sids{kBob});
    EXPECT_FALSE(found.Safe());

    ProtectTree(tree, kRoot + "/");
    ExpectProtected(tree);
    // The root must end up with exactly this text, not merely an equivalent list, because it is
    // what the objects below inherit from.
    EXPECT_EQ(tree.Sddl(kRoot), kProtectedFolderSddl);
    TreeRights after = CheckTree(tree, kRoot);
    EXPECT_TRUE(after.Safe()) << (after.writable.first.empty() ? "" : after.writable.first[0].path);
    EXPECT_EQ(after.writable.count, 0u);
}

TEST(RightsWalk, WhatTheRootsProtectionLeavesBelowIsFoundAndMended) {
    // The root already carries the panel's list; below it, objects keep an
    // owner or entries of their own (what protecting seven folders left).
    const struct {
        const char* name;
        const char* path;
        std::string sddl;
        // An empty list marks the case whose descriptor cannot be read: it has to turn up under
        // unreadable instead of writable.
        Sids writers;
        // The expected repair depends on what is wrong. With sound inherited entries and a wrong
        // owner, Owner is enough; entries of the object's own call for Inherited. A closed list on
        // tarvo/index.php gives Secret, so that it stays closed, whereas the closed list on the
        // folder mysql gives Inherited.
        Mend mend;
    } cases[] = {
        {"a program bob still owns", "apache/bin/httpd.exe", "O:" + kBob + "D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)",
         {kBob}, Mend::Owner},
        {"an extension with an explicit entry", "php/ext/php_mysqli.dll",
         "O:BAD:AI(A;;FA;;;BU)(A;ID;FA;;;SY)(A;ID;FA;;;BA)", {"BUILTIN\\Users"}, Mend::Inherited},
        {"a configuration users may write", "apache/conf/httpd.conf", "O:BAD:AI(A;;0x116;;;AU)(A;ID;FA;;;BA)",
         {"NT AUTHORITY\\Authenticated Users"}, Mend::Inherited},
        {"a subfolder with its own closed list", "mysql", "O:" + kBob + "D:P(A;OICI;FA;;;" + kBob + ")",
         {kBob}, Mend::Inherited},
        {"a script that denies reading its list", "runner/vc_detector_x86.bat", "", {}, Mend::Inherited},
        {"a product file with a closed list of its own", "tarvo/index.php", "O:" + kBob + "D:P(A;;FA;;;" + kBob + ")",
         {kBob}, Mend::Secret},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeRightsTree tree;
        // The root starts out protected, so it yields no finding of its own, and the one altered
        // object accounts for the whole result.
        Unpack(tree, kProtectedFolderSddl);
        // The rest as the root's list passed it down.
        for (auto& [path, node] : tree.nodes)
            if (path != kRoot && path != kRoot + "/tarvo/config/my.php")
                node.sddl = node.folder ? "O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)"
                                        : "O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)";
        const std::string path = kRoot + "/" + c.path;
        // Set after the loop, which would otherwise overwrite the case's descriptor with the
        // inherited one.
        tree.nodes[path].sddl = c.sddl;
        if (c.sddl.empty()) tree.nodes[path].unreadable = "Access is denied.";

        TreeRights found = CheckTree(tree, kRoot);
        EXPECT_FALSE(found.Safe());
        // The count of exactly one also shows that the other objects, whose lists let users read
        // and run them, are not reported.
        if (c.writers.empty()) {
            ASSERT_EQ(found.unreadable.count, 1u);
            EXPECT_EQ(found.unreadable.first[0].path, path);
            EXPECT_EQ(found.unreadable.first[0].reason, "Access is denied.");
        } else {
            ASSERT_EQ(found.writable.count, 1u);
            EXPECT_EQ(found.writable.first[0].path, path);
            EXPECT_EQ(found.writable.first[0].accounts, c.writers);
        }

        ProtectTree(tree, kRoot);
        // Only that object was changed, and as it needed.
        ASSERT_EQ(tree.applied.size(), 1u);
        // The pair checks both the target and the kind of repair. A walk that rewrote sound
        // objects too would already fail on the size above.
        EXPECT_EQ(tree.applied[0], std::make_pair(path, c.mend));
        ExpectProtected(tree);
        EXPECT_TRUE(CheckTree(tree, kRoot).Safe());
    }
}

TEST(RightsWalk, LinksAreReportedAndNeitherFollowedNorChanged) {
    test::FakeRightsTree tree;
    Unpack(tree);
    tree.AddLink(kRoot + "/apache/logs", true);       // a junction to somewhere else
    tree.AddLink(kRoot + "/php/php.ini", false);      // a symbolic link to a file
    // Bob may write this file, so going through the junction would show up twice: as one more
    // writable object in the check and as an entry in applied after the protection.
    tree.Add(kRoot + "/apache/logs/inside.log", false, kBobsFile);  // what the junction leads to

    TreeRights found = CheckTree(tree, kRoot);
    ASSERT_EQ(found.links.count, 2u);
    std::vector<std::string> links = {found.links.first[0].path, found.links.first[1].path};
    // Sorted first, so the test does not depend on the order in which the walk meets the two
    // links.
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string>{kRoot + "/apache/logs", kRoot + "/php/php.ini"}));
    // Listing the junction is what following it would mean, so its path must not be among the
    // listed folders.
    EXPECT_EQ(std::count(tree.listed.begin(), tree.listed.end(), kRoot + "/apache/logs"), 0) << "followed";

    ProtectTree(tree, kRoot);
    for (const auto& [path, mend] : tree.applied) {
        EXPECT_NE(path, kRoot + "/apache/logs");
        EXPECT_NE(path, kRoot + "/php/php.ini");
        EXPECT_NE(path, kRoot + "/apache/logs/inside.log");
    }
    TreeRights after = CheckTree(tree, kRoot);
    // inside.log still has bob's descriptor at this point. The count is zero because the walk does
    // not reach the file, not because it was mended.
    EXPECT_EQ(after.writable.count, 0u);
    EXPECT_EQ(after.links.count, 2u) << "a link stays a finding";
    // With nothing writable left, the two links alone keep the result from being safe; protecting
    // the tree again would not change that.
    EXPECT_FALSE(after.Safe());
}

TEST(RightsWalk, WhatCannotBeReadOrUnderstoodIsNeverAPass) {
    const struct {
        const char* name;
        std::string sddl;
        // When this is empty the tree hands out the text and the parser has to reject it. In the
        // second case a literal holds a parenthesis and junk follows the list; taking either as
        // the end of a good list would hide an entry for everyone.
        std::string unreadable;
    } cases[] = {
        {"a deny on reading the list", "", "Access is denied."},
        {"a condition with a parenthesis in a literal",
         "O:BAD:P(A;;FA;;;BA)(XA;;FA;;;WD;(@User.title == \"a)b\"))junk", ""},
        {"an entry type the rule does not know", "O:BAD:P(A;;FA;;;BA)(AU;SA;FA;;;WD)", ""},
        {"a damaged text", "O:BAD:P(A;;FA;;;BA", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeRightsTree tree;
        Unpack(tree, kProtectedFolderSddl);
        // All objects below the root, files and the secret included, get the folder's list here.
        // That makes my.ini the only possible finding.
        for (auto& [path, node] : tree.nodes)
            if (path != kRoot) node.sddl = kProtectedFolderSddl;
        tree.nodes[kRoot + "/mysql/my.ini"].sddl = c.sddl;
        tree.nodes[kRoot + "/mysql/my.ini"].unreadable = c.unreadable;
        TreeRights found = CheckTree(tree, kRoot);
        ASSERT_EQ(found.unreadable.count, 1u);
        EXPECT_EQ(found.unreadable.first[0].path, kRoot + "/mysql/my.ini");
        // For a text that does not parse, the wording is left open, but some reason must be given.
        // Only a reason that came from the tree is compared word for word.
        EXPECT_NE(found.unreadable.first[0].reason, "");
        if (!c.unreadable.empty()) {
            EXPECT_EQ(found.unreadable.first[0].reason, c.unreadable);
        }
        EXPECT_FALSE(found.Safe());
        // An object that is not understood is counted once, as unreadable, and no writers are
        // guessed for it.
        EXPECT_EQ(found.writable.count, 0u);
        // The protection gives it the panel's list all the same.
        ProtectTree(tree, kRoot);
        EXPECT_TRUE(CheckTree(tree, kRoot).Safe()) << tree.Sddl(kRoot + "/mysql/my.ini");
    }
    // A folder that cannot be listed hides what it holds: not a pass either.
    test::FakeRightsTree tree;
    Unpack(tree, kProtectedFolderSddl);
    for (auto& [path, node] : tree.nodes) node.sddl = kProtectedFolderSddl;
    // The folder's own descriptor is sound and readable; only listing its content fails. The
    // finding therefore names php itself, since php/ext and the library in it cannot be reached.
    tree.unlistable.insert(kRoot + "/php");
    TreeRights found = CheckTree(tree, kRoot);
    ASSERT_EQ(found.unreadable.count, 1u);
    EXPECT_EQ(found.unreadable.first[0].path, kRoot + "/php");
    EXPECT_EQ(found.unreadable.first[0].reason, "Access is denied.");
}

TEST(RightsWalk, FoldersAboveThatLetOthersMoveTheBundleAreNamedUpToTheVolumesRoot) {
    const std::string drive =
        "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"
        "(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)";
    // Expected parents run from the nearest folder upwards, so Desktop comes before bob. A sound
    // folder does not end the walk: D:/apps/web passes, yet D:/apps above it is still named. The
    // drive is in every case and is not reported in any, so its owner and its entries for users
    // must be accepted there.
    const struct {
        const char* name;
        std::string root;
        std::map<std::string, std::string> above;
        std::vector<std::pair<std::string, Sids>> parents;
    } cases[] = {
        // C:\ lets every user make a folder, which replaces nothing.
        {"a folder an administrator made under C:\\", "C:/tvbundle", {{"C:", drive}}, {}},
        {"on bob's desktop", "C:/Users/bob/Desktop/tv",
         {{"C:", drive},
          {"C:/Users", "O:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)"},
          {"C:/Users/bob", "O:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + kBob + ")"},
          {"C:/Users/bob/Desktop", "O:" + kBob + "D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" + kBob +
                                       ")"}},
         {{"C:/Users/bob/Desktop", {kBob}}, {"C:/Users/bob", {kBob}}}},
        {"a shared folder where users may delete", "D:/shared/tv",
         {{"D:", drive}, {"D:/shared", "O:BAD:PAI(A;OICI;FA;;;BA)(A;;0x1200e9;;;AU)"}},
         {{"D:/shared", {"NT AUTHORITY\\Authenticated Users"}}}},
        {"a parent users may rename", "D:/apps/web/tv",
         {{"D:", drive}, {"D:/apps", "O:BAD:PAI(A;OICI;FA;;;BA)(A;;SD;;;BU)"}, {"D:/apps/web", drive}},
         {{"D:/apps", {"BUILTIN\\Users"}}}},
        {"a parent whose list cannot be read", "D:/odd/tv", {{"D:", drive}, {"D:/odd", ""}}, {{"D:/odd", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeRightsTree tree;
        tree.Add(c.root, true, kProtectedFolderSddl);
        for (const auto& [path, sddl] : c.above) {
            tree.Add(path, true, sddl);
            // A parent that cannot be read is expected among the parents with an empty account
            // list, not under unreadable, which belongs to the tree itself.
            if (sddl.empty()) tree.nodes[path].unreadable = "Access is denied.";
        }
        // The slash at the end must not make the bundle's own folder count as its parent.
        TreeRights found = CheckTree(tree, c.root + "/");
        EXPECT_TRUE(found.TreeSafe());
        std::vector<std::pair<std::string, Sids>> parents;
        for (const RightsFinding& finding : found.parents.first) parents.emplace_back(finding.path, finding.accounts);
        EXPECT_EQ(parents, c.parents);
        // TreeSafe() looks at the bundle alone and holds in every case, while Safe() also needs
        // the folders above to be free of findings.
        EXPECT_EQ(found.Safe(), c.parents.empty());
        // Nothing above the bundle is ever changed.
        if (!found.TreeSafe()) ProtectTree(tree, c.root);
        for (const auto& [path, mend] : tree.applied) EXPECT_EQ(path.rfind(c.root, 0), 0u) << path;
    }
}

// The checks build on one another. The empty tree is Missing; once unpacked, a volume that keeps
// no rights gives NoRights. That flag stays off when unchecked is set, so Unchecked takes
// precedence over it. The last line covers all three calls: none of them listed a folder.
TEST(RightsWalk, AVolumeWithoutRightsAndASystemWithoutListsAreToldApart) {
    test::FakeRightsTree tree;
    EXPECT_EQ(CheckTree(tree, kRoot).state, TreeRights::State::Missing);
    Unpack(tree);
    tree.keepsRights = false;
    EXPECT_EQ(CheckTree(tree, kRoot).state, TreeRights::State::NoRights);
    tree.unchecked = "no lists here";
    TreeRights found = CheckTree(tree, kRoot);
    EXPECT_EQ(found.state, TreeRights::State::Unchecked);
    EXPECT_EQ(found.reason, "no lists here");
    EXPECT_TRUE(tree.listed.empty());
}

TEST(RightsWalk, AFailedProtectionRaisesNamingTheObject) {
    test::FakeRightsTree tree;
    Unpack(tree);
    // A single refusal deep in the tree has to surface as an error, or a half-protected bundle
    // would pass for a protected one.
    tree.refuse.insert(kRoot + "/mysql/my.ini");
    try {
        ProtectTree(tree, kRoot);
        // FAIL() records the failure and returns instead of throwing SystemError, so the catch
        // below does not swallow it.
        FAIL() << "no error";
    } catch (const SystemError& error) {
        EXPECT_NE(std::string(error.what()).find(kRoot + "/mysql/my.ini"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace tv::platform
