// The POSIX backend's reports: a file that cannot be read says why, and a
// desktop opener that fails is reported, without the password of a login.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/Platform.h"
#include "support/Fakes.h"

namespace tv {
namespace {

TEST(ReadFile, AFailureCarriesTheSystemsReasonInTheFormOfTheWriteErrors) {
    test::TempDir dir;
    dir.Write("sub/file.txt", "text");
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {dir.Path() + "missing.txt", ENOENT},
        {dir.Path() + "sub", EISDIR},
        {dir.Path() + "sub/file.txt/below", ENOTDIR},
    };
    for (const Case& c : cases) {
        std::string bytes = "kept";
        std::string error;
        EXPECT_FALSE(platform::ReadFile(c.path, bytes, &error));
        EXPECT_EQ(error, "Cannot read file \"" + c.path + "\": " + std::strerror(c.code) + " (system error " +
                             std::to_string(c.code) + ")");
        EXPECT_EQ(bytes, "kept");
    }
    std::string bytes;
    std::string error = "untouched";
    EXPECT_TRUE(platform::ReadFile(dir.Path() + "sub/file.txt", bytes, &error));
    EXPECT_EQ(bytes, "text");
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(platform::ReadFile(dir.Path() + "missing.txt", bytes));  // the reason is optional
}

// PATH holds only the folder with the stand-in opener for the test's length.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        ::setenv("PATH", (bin.Path() + "bin").c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    // The text of the error ShellOpen raises, empty when it raises none.
    static std::string ErrorOf(const std::string& target) {
        try {
            platform::ShellOpen(target);
        } catch (const platform::SystemError& error) {
            return error.what();
        }
        return "";
    }

    test::TempDir bin;

private:
    std::string savedPath_;
};

TEST_F(ShellOpenTest, AnOpenerThatEndsWellIsSilentAndGetsTheTarget) {
    bin.WriteScript("bin/xdg-open", "echo \"$1\" > \"" + bin.Path() + "opened\"");
    EXPECT_EQ(ErrorOf("http://127.0.0.1:8080/"), "");
    EXPECT_EQ(bin.Read("opened"), "http://127.0.0.1:8080/\n");
}

TEST_F(ShellOpenTest, AFailingOrMissingOpenerIsReportedWithoutThePassword) {
    bin.WriteScript("bin/xdg-open", "exit 4");
    const std::string failed = ErrorOf("http://tarvo:pa55Word@127.0.0.1:8080/tarvo/");
    EXPECT_EQ(failed, "Cannot open \"http://tarvo@127.0.0.1:8080/tarvo/\": xdg-open ended with exit code 4");

    std::remove((bin.Path() + "bin/xdg-open").c_str());
    const std::string missing = ErrorOf("http://tarvo:pa55Word@127.0.0.1:8080/");
    EXPECT_EQ(missing.find("Cannot open \"http://tarvo@127.0.0.1:8080/\": xdg-open cannot be started: "), 0u)
        << missing;
    EXPECT_EQ(missing.find("pa55"), std::string::npos);

    // A folder path has no login to remove.
    bin.WriteScript("bin/xdg-open", "exit 2");
    EXPECT_EQ(ErrorOf("/srv/bundle/tarvo@home/"), "Cannot open \"/srv/bundle/tarvo@home/\": xdg-open ended with exit code 2");
}

TEST_F(ShellOpenTest, AnOpenerThatKeepsRunningCountsAsOpenedAfterAShortWait) {
    // A browser run by the opener itself. Should the panel wait for it to
    // end, it would see it fail: returning without an error shows that it did
    // not wait.
    const std::string pids = bin.Path() + "pids";
    bin.WriteScript("bin/xdg-open", "/bin/sleep 60 &\necho \"$$ $!\" > \"" + pids + ".new\"\n/bin/mv \"" + pids +
                                        ".new\" \"" + pids + "\"\nwait $!\nexit 9");
    EXPECT_EQ(ErrorOf("http://127.0.0.1:8080/"), "");
    // The opener still runs: it is ended here, with its browser.
    std::string text;
    for (int i = 0; i < 500 && !platform::ReadFile(pids, text); ++i) platform::SleepMs(10);
    std::istringstream in(text);
    for (long pid; in >> pid;) ::kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_FALSE(text.empty()) << "the opener never ran";
}

}  // namespace
}  // namespace tv
