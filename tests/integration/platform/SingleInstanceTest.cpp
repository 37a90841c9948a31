// One panel per bundle on POSIX: the lock file in the runner folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "support/Fakes.h"

namespace tv {
namespace {

using platform::ClaimBundleInstance;
using platform::InstanceClaim;

// A bundle folder with its runner folder.
struct Bundle {
    test::TempDir dir;
    Bundle() { std::filesystem::create_directory(dir.Path() + "runner"); }
    const std::string& Path() const { return dir.Path(); }
};

TEST(SingleInstance, OneClaimPerBundleAndOtherBundlesAreNotAffected) {
    Bundle first, other;
    EXPECT_EQ(ClaimBundleInstance(first.Path()), InstanceClaim::First);
    // Each claim opens the lock anew, so a second one finds it held.
    EXPECT_EQ(ClaimBundleInstance(first.Path()), InstanceClaim::AlreadyRunning);
    EXPECT_EQ(ClaimBundleInstance(other.Path()), InstanceClaim::First);
    EXPECT_NE(platform::BundleInstanceKey(first.Path()), platform::BundleInstanceKey(other.Path()));
    EXPECT_EQ(platform::BundleInstanceKey(first.Path()), platform::BundleInstanceKey(first.Path()));

    // No runner folder to lock in: the panel runs unchecked rather than not at all.
    test::TempDir bare;
    EXPECT_EQ(ClaimBundleInstance(bare.Path() + "missing/"), InstanceClaim::Unchecked);
}

TEST(SingleInstance, TheClaimEndsWithThePanelAndIsNotInheritedByItsChildren) {
    Bundle bundle;
    // A panel that claims the bundle and then becomes another program, as a
    // server it starts would: the lock must not live on in it. The pipe's
    // write end closes at that exec, which tells the parent when to look.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        if (ClaimBundleInstance(bundle.Path()) != InstanceClaim::First) ::_exit(3);
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(4);
    }
    ::close(ready[1]);
    char byte;
    while (::read(ready[0], &byte, 1) > 0) {
    }
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child did not claim the bundle: " << status;
    // The exec closes the lock's descriptor just after the pipe's: a moment's grace.
    InstanceClaim claim = InstanceClaim::AlreadyRunning;
    for (int i = 0; i < 40 && claim != InstanceClaim::First; ++i) {
        if (i) ::usleep(25000);
        claim = ClaimBundleInstance(bundle.Path());
    }
    EXPECT_EQ(claim, InstanceClaim::First) << "the program the panel started still holds the lock";
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "and it still runs";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(SingleInstance, AnEndedPanelLeavesTheBundleFree) {
    Bundle bundle;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(ClaimBundleInstance(bundle.Path()) == InstanceClaim::First ? 0 : 3);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The lock file stays behind; only the lock has gone.
    EXPECT_TRUE(std::filesystem::exists(bundle.Path() + "runner/tvpanel.lock"));
    EXPECT_EQ(ClaimBundleInstance(bundle.Path()), InstanceClaim::First);
}

}  // namespace
}  // namespace tv
