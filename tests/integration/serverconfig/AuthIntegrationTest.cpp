// Access authentication with the real command runner: a stand-in htpasswd that
// records its argv, and Debian's htpasswd whose file must verify.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/CommandRunner.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "serverconfig/Auth.h"
#include "support/Fakes.h"
#include "support/RealSeamWorld.h"
#include "support/ServerConfigBundle.h"

namespace tv {
namespace {

constexpr const char* kDebianHtpasswd = "/usr/bin/htpasswd";

struct RealRunnerBundle : ::testing::Test, test::RealSpawnerWorld {
    test::ServerConfigBundle bundle;

    // tool: the body of the htpasswd stand-in, a shell script.
    void Prepare(const std::string& tool) {
        ctx.DebugMode = 2;
        bundle.FillLayout(ctx);
        bundle.WriteAccessTemplates(ctx);
        bundle.dir.WriteScript("apache/bin/htpasswd.exe", tool);
        ctx.UserConfiguration.ApacheAuthAccount = "tarvo";
        ctx.UserConfiguration.ApacheAuthPassword = "pa55Word";
    }

    // Whether Debian's htpasswd accepts the password for the account.
    bool Verifies(const std::string& account, const std::string& password) {
        // The command line holds the quoted form, which differs from the raw password once that
        // has blanks or quotes, so both forms go into the last list. The test searches the console
        // for the password at its end, after these calls too.
        const std::string quoted = QuoteWindowsArgument(password);
        CommandOutput result = ExecuteCommand(ctx,
                                              std::string(kDebianHtpasswd) + " -vb " +
                                                  QuoteWindowsArgument(ctx.ApacheConfig.PasswordFile) + " " +
                                                  QuoteWindowsArgument(account) + " " + quoted,
                                              true, true, std::chrono::seconds(30), {quoted, password});
        return result.exitCode == 0;
    }

    std::string PasswordFile() const { return bundle.dir.Read("apache/auth/.htaccess"); }
};

TEST_F(RealRunnerBundle, TheToolGetsEachArgumentWhole) {
    // Each argument is written with a NUL after it. An argument can't hold a NUL, so blanks,
    // quotes and backslashes in it can't be mistaken for a border.
    Prepare("for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/argv.bin\"\n");
    const std::string account = "my \"user\\ ";
    // Backslashes before a quote and at the very end are the cases where Windows quoting has to
    // double them; left single, the last one would escape the closing quote.
    const std::string password = "pa55 \\\"x\\\\\" y\\";
    ctx.UserConfiguration.ApacheAuthAccount = account;
    ctx.UserConfiguration.ApacheAuthPassword = password;
    ApplyApacheAuth(ctx);

    std::vector<std::string> argv;
    std::string recorded = bundle.dir.Read("apache/bin/argv.bin");
    for (std::size_t start = 0, end; (end = recorded.find('\0', start)) != std::string::npos; start = end + 1)
        argv.push_back(recorded.substr(start, end - start));
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[0], "-b");
    EXPECT_EQ(argv[1], ctx.ApacheConfig.PasswordFile);
    EXPECT_EQ(argv[2], account);
    // EXPECT_TRUE on the comparison prints just the message on failure, where EXPECT_EQ would
    // print both passwords.
    EXPECT_TRUE(argv[3] == password) << "the password argument differs from the password";
    EXPECT_EQ(console.Text().find("pa55"), std::string::npos) << "the password reached the console";
    EXPECT_NE(console.Text().find(ctx.ApacheConfig.HtpasswdExe + " -b"), std::string::npos);
}

struct DebianCredentials {
    const char* name;
    std::string account;
    std::string password;
};
// googletest finds this by argument lookup and describes the row by its name alone, not by its
// account and password.
void PrintTo(const DebianCredentials& row, std::ostream* out) { *out << row.name; }

class DebianHtpasswd : public RealRunnerBundle, public ::testing::WithParamInterface<DebianCredentials> {
protected:
    void SetUp() override {
        if (!platform::FileExists(kDebianHtpasswd)) GTEST_SKIP() << "apache2-utils is not installed";
        // The exec puts htpasswd in the shell's place, so its exit code reaches the runner
        // unchanged, and the quoted $@ keeps arguments with blanks whole.
        Prepare(std::string("exec ") + kDebianHtpasswd + " \"$@\"\n");
    }
};

TEST_P(DebianHtpasswd, OnOffOnAndAnAccountChangeKeepOneMatchingEntry) {
    const DebianCredentials& row = GetParam();
    ctx.UserConfiguration.ApacheAuthAccount = row.account;
    ctx.UserConfiguration.ApacheAuthPassword = row.password;

    ApplyApacheAuth(ctx);
    EXPECT_TRUE(Verifies(row.account, row.password));
    // The password in each row is longer than eight characters, so a hash that reads only the
    // first eight, as traditional crypt does, would accept this one and fail the test.
    EXPECT_FALSE(Verifies(row.account, row.password + "x"));

    apacheAuthToggleChange(ctx, false);
    EXPECT_EQ(PasswordFile(), "");

    apacheAuthToggleChange(ctx, true);
    EXPECT_TRUE(Verifies(row.account, row.password));

    // The old account leaves the file with the change.
    ctx.UserConfiguration.ApacheAuthAccount = "other";
    ApplyApacheAuth(ctx);
    EXPECT_TRUE(Verifies("other", row.password));
    EXPECT_FALSE(Verifies(row.account, row.password));
    EXPECT_EQ(PasswordFile().rfind("other:", 0), 0u);
    // The first line end must also be the last character. On an empty file both sides would be
    // npos, which the prefix check above rules out.
    EXPECT_EQ(PasswordFile().find('\n'), PasswordFile().size() - 1);  // one entry

    EXPECT_EQ(console.Text().find("pa55"), std::string::npos) << "the password reached the console";
}

// In the last row -D and -c are also htpasswd options (delete an entry, create the file), so an
// account or a split password taken for options would change what the tool does.
INSTANTIATE_TEST_SUITE_P(Table, DebianHtpasswd,
                         ::testing::Values(DebianCredentials{"Plain", "tarvo", "pa55Word123"},
                                           DebianCredentials{"BlanksQuotesBackslashes", "my \"user\\",
                                                             "pa55 \\\"x\\\\\" y\\"},
                                           DebianCredentials{"AccountLikeAnOption", "-D", "pa55 -c tarvo"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv
