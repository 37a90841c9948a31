// The bundle's rights on POSIX: the mode bits of a real tree, walked without
// following symbolic links.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/AccessRights.h"
#include "platform/Platform.h"
#include "support/Fakes.h"

namespace tv {
namespace {

using State = platform::TreeRights::State;

mode_t ModeOf(const std::string& path) {
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::vector<std::string> Paths(const platform::Findings& findings) {
    std::vector<std::string> paths;
    for (const platform::RightsFinding& finding : findings.first) paths.push_back(finding.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(FolderRights, TheWholeTreeIsCheckedAndProtectedWithoutFollowingLinks) {
    test::TempDir dir;
    const std::string root = dir.Path() + "bundle/";
    const std::string outside = dir.Path() + "outside.ini";
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "apache").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "apache/bin").c_str(), 0755), 0);
    dir.Write("bundle/apache/bin/httpd", "#!/bin/sh\n");
    dir.Write("bundle/php.ini", "");
    dir.Write("outside.ini", "");
    ASSERT_EQ(::chmod((root + "apache/bin/httpd").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(outside.c_str(), 0666), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (root + "apache/linked.ini").c_str()), 0);
    std::unique_ptr<platform::IRightsTree> tree = platform::SystemRightsTree();

    platform::TreeRights found = platform::CheckTree(*tree, root);
    ASSERT_EQ(found.state, State::Checked);
    EXPECT_EQ(found.writable.count, 0u);
    EXPECT_EQ(found.objects, 5u);
    EXPECT_EQ(Paths(found.links), std::vector<std::string>{root + "apache/linked.ini"});
    // The temporary folder above is sticky: no one moves another's folder out of it.
    EXPECT_EQ(found.parents.count, 0u) << found.parents.first[0].path;

    // A program others may write, a folder others may add to.
    ASSERT_EQ(::chmod((root + "apache/bin/httpd").c_str(), 0757), 0);
    ASSERT_EQ(::chmod((root + "apache").c_str(), 0757), 0);
    found = platform::CheckTree(*tree, root);
    EXPECT_EQ(Paths(found.writable), (std::vector<std::string>{root + "apache", root + "apache/bin/httpd"}));
    EXPECT_FALSE(found.Safe());

    platform::ProtectTree(*tree, root);
    EXPECT_EQ(ModeOf(root + "apache/bin/httpd"), 0755u);
    EXPECT_EQ(ModeOf(root + "apache"), 0755u);
    EXPECT_EQ(ModeOf(outside), 0666u) << "the link was followed";
    found = platform::CheckTree(*tree, root);
    EXPECT_EQ(found.writable.count, 0u);
    EXPECT_EQ(found.links.count, 1u);

    EXPECT_EQ(platform::CheckTree(*tree, dir.Path() + "missing").state, State::Missing);
    EXPECT_THROW(platform::ProtectTree(*tree, dir.Path() + "missing"), platform::SystemError);
}

TEST(FolderRights, AFolderAboveThatOthersMayWriteIsNamed) {
    test::TempDir dir;
    const std::string above = dir.Path() + "shared";
    ASSERT_EQ(::mkdir(above.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((above + "/bundle").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(above.c_str(), 0777), 0);
    std::unique_ptr<platform::IRightsTree> tree = platform::SystemRightsTree();
    platform::TreeRights found = platform::CheckTree(*tree, above + "/bundle/");
    EXPECT_TRUE(found.TreeSafe());
    ASSERT_EQ(found.parents.count, 1u);
    EXPECT_EQ(found.parents.first[0].path, above);
    EXPECT_EQ(found.parents.first[0].accounts, std::vector<std::string>{"Everyone"});
}

}  // namespace
}  // namespace tv
