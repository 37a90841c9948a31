// Whether a registered program is there decides whether a registration is
// stale: only the system's "no such file" counts as gone.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "support/Fakes.h"

namespace tv {
namespace {

TEST(FilePresent, OnlyAMissingFileOrFolderIsGoneAndAnythingElseIsRaised) {
    test::TempDir dir;
    const std::string program = dir.Write("apache/bin/httpd.exe", "MZ");
    EXPECT_TRUE(platform::FilePresent(program));
    EXPECT_TRUE(platform::FilePresent(dir.Path() + "apache"));
    EXPECT_FALSE(platform::FilePresent(dir.Path() + "apache/bin/mysqld.exe"));
    // The bundle's folder renamed: the folder on the way is gone.
    EXPECT_FALSE(platform::FilePresent(dir.Path() + "old/apache/bin/httpd.exe"));
    // A file where a folder should be.
    EXPECT_FALSE(platform::FilePresent(program + "/httpd.exe"));
#ifndef _WIN32
    // A folder that may not be looked into: not known, so not gone.
    if (::geteuid() == 0) GTEST_SKIP() << "root passes every folder's permissions";
    ASSERT_EQ(::chmod((dir.Path() + "apache").c_str(), 0), 0);
    EXPECT_THROW(platform::FilePresent(program), platform::SystemError);
    ::chmod((dir.Path() + "apache").c_str(), 0755);
#endif
}

}  // namespace
}  // namespace tv
