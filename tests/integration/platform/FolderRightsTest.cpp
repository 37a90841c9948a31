// The bundle folder's rights on POSIX: the mode bits of real folders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "support/Fakes.h"

namespace tv {
namespace {

using State = platform::FolderRights::State;

mode_t ModeOf(const std::string& path) {
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(FolderRights, AFolderOthersMayWriteIsFoundAndProtectedByItsOwnBitsOnly) {
    test::TempDir dir;
    const std::string folder = dir.Path() + "bundle";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(platform::CheckFolderRights(folder).state, State::Safe);

    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);  // sticky: others may still add files
    platform::FolderRights rights = platform::CheckFolderRights(folder);
    EXPECT_EQ(rights.state, State::Writable);
    EXPECT_EQ(rights.writers, std::vector<std::string>{"Everyone"});

    platform::ProtectFolder(folder);
    EXPECT_EQ(ModeOf(folder), 01755u);
    EXPECT_EQ(platform::CheckFolderRights(folder).state, State::Safe);

    EXPECT_EQ(platform::CheckFolderRights(dir.Path() + "missing").state, State::Missing);
    EXPECT_THROW(platform::ProtectFolder(dir.Path() + "missing"), platform::SystemError);
}

}  // namespace
}  // namespace tv
