#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/Text.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "serverconfig/Auth.h"
#include "support/Fakes.h"
#include "support/ServerConfigBundle.h"

namespace tv {
namespace {

using test::FakeWorld;
using test::ServerConfigBundle;
using ::testing::HasSubstr;

std::string AuthBlock(const std::string& root, const std::string& id) {
    return "AuthName \"" + id + " runner authentication required\"\r\nAuthType Basic\r\nAuthUserFile \"" +
           test::Slashed(root) + "apache/auth/.htaccess\"\r\nRequire valid-user";
}

// Checks htpasswd's argv; the password is compared without being printed,
// since test output never shows one.
void ExpectHtpasswdArgs(const std::vector<std::string>& argv, const Context& ctx, const std::string& account,
                        const std::string& password) {
    ASSERT_EQ(argv.size(), 5u);
    EXPECT_EQ(argv[0], ctx.ApacheConfig.HtpasswdExe);
    EXPECT_EQ(argv[1], "-b");
    EXPECT_EQ(argv[2], ctx.ApacheConfig.PasswordFile);
    EXPECT_EQ(argv[3], account);
    EXPECT_TRUE(argv[4] == password) << "the password argument differs from the password";
}

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

struct AuthFixture : ::testing::Test {
    FakeWorld world;
    ServerConfigBundle bundle;
    // What the fake htpasswd saw: its argv and the password file's size then.
    std::vector<std::vector<std::string>> htpasswdCalls;
    std::vector<platform::SpawnRequest> htpasswdRequests;
    std::vector<std::string> passwordFileAtCall;
    // How the fake tool ends: its exit code, and whether it adds the account.
    int htpasswdExitCode = 0;
    bool htpasswdWrites = true;
    bool htpasswdHangs = false;  // it never ends (after writing, when it writes)

    void Prepare(const std::string& proVersion = "") {
        bundle.FillLayout(world.ctx, "tarvo", proVersion);
        bundle.WriteAccessTemplates(world.ctx);
        bundle.dir.Write("apache/auth/.htaccess", "old:$apr1$entry\n");
        world.ctx.UserConfiguration.ApacheAuthAccount = "tarvo";
        world.ctx.UserConfiguration.ApacheAuthPassword = "Secr3tPassw0rd";
        world.spawner.handler = [this](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
            htpasswdRequests.push_back(request);
            htpasswdCalls.push_back(SplitWindowsCommandLine(request.commandLine));
            passwordFileAtCall.push_back(bundle.dir.Read("apache/auth/.htaccess"));
            if (htpasswdWrites) bundle.dir.Write("apache/auth/.htaccess", "x:$apr1$fake$hash\n");
            reply.out = "Adding password for user x\n";
            reply.exitCode = htpasswdExitCode;
            reply.hangs = htpasswdHangs;
            return true;
        };
    }

    std::string Access(const std::string& relative) const { return bundle.dir.Read(relative); }
};

TEST_F(AuthFixture, OnRunsHtpasswdOnAnEmptiedFileAndProtectsThreeFolders) {
    Prepare();
    EXPECT_TRUE(ApplyApacheAuth(world.ctx));

    const std::string& root = bundle.Root();
    ASSERT_EQ(htpasswdCalls.size(), 1u);
    EXPECT_EQ(world.ctx.ApacheConfig.HtpasswdExe, root + "apache/bin/htpasswd.exe");
    EXPECT_EQ(world.ctx.ApacheConfig.PasswordFile, root + "apache/auth/.htaccess");
    ExpectHtpasswdArgs(htpasswdCalls[0], world.ctx, "tarvo", "Secr3tPassw0rd");
    EXPECT_TRUE(htpasswdRequests[0].wait);  // its exit code is judged
    EXPECT_TRUE(htpasswdRequests[0].hidden);
    EXPECT_EQ(passwordFileAtCall[0], "");  // emptied before the tool adds the account

    const std::string block = "  " + AuthBlock(root, "tarvo") + "\r\n";
    EXPECT_EQ(Access("tarvo/www/.tvaccess"), "# default\r\n" + block);
    EXPECT_EQ(Access("adminer/.tvaccess"), "# adminer\r\n" + block);
    EXPECT_EQ(Access("htdocs/.tvaccess"), "# htdocs\r\n" + block);

    EXPECT_TRUE(world.prompts.messages.empty());
}

// Without the account in the password file every request gets 401: the user
// hears of it, with the exit code and never the password.
TEST_F(AuthFixture, AFailedHtpasswdIsToldAndReported) {
    struct Case {
        const char* name;
        int exitCode;
        bool writes;
        const char* code;
        bool hangs;
    } cases[] = {
        {"error exit", 1, false, "1", false},
        {"error exit after writing", 3, true, "3", false},
        {"success without an account", 0, false, "0", false},
        // Ended at its limit: what it wrote is not trusted.
        {"never ends after writing", 0, true, "259", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        world.prompts.messages.clear();
        htpasswdExitCode = c.exitCode;
        htpasswdWrites = c.writes;
        htpasswdHangs = c.hangs;
        EXPECT_FALSE(ApplyApacheAuth(world.ctx));
        if (c.hangs) {
            EXPECT_THAT(world.Log(), HasSubstr("htpasswd.exe 在 30 秒内没有结束，已被终止。"));
            EXPECT_EQ(htpasswdRequests.back().timeLimitMs, 30000u);
        }
        const std::string expected = std::string("无法设置访问账号（htpasswd 退出码 ") + c.code +
                                     "），网站会拒绝所有登录。请检查 apache\\bin\\htpasswd.exe 后重新设置访问账号。";
        ASSERT_EQ(world.prompts.messages.size(), 1u);
        EXPECT_EQ(world.prompts.messages[0], expected);
        EXPECT_THAT(world.Log(), HasSubstr(expected));
        EXPECT_FALSE(Contains(world.Log(), "Secr3tPassw0rd"));
        // The rest of the work is still done.
        EXPECT_THAT(Access("htdocs/.tvaccess"), HasSubstr("Require valid-user"));
    }
}

TEST_F(AuthFixture, OffEmptiesThePasswordFileAndGrantsEveryone) {
    Prepare();
    world.ctx.UserConfiguration.EnableApacheAuth = false;
    EXPECT_TRUE(ApplyApacheAuth(world.ctx));  // no login, nothing to fail
    EXPECT_TRUE(world.prompts.messages.empty());

    EXPECT_TRUE(htpasswdCalls.empty());
    EXPECT_TRUE(platform::FileExists(world.ctx.ApacheConfig.PasswordFile));
    EXPECT_EQ(std::filesystem::file_size(world.ctx.ApacheConfig.PasswordFile), 0u);
    EXPECT_EQ(Access("tarvo/www/.tvaccess"), "# default\r\n  Require all granted\r\n");
    EXPECT_EQ(Access("adminer/.tvaccess"), "# adminer\r\n  Require all granted\r\n");
    EXPECT_EQ(Access("htdocs/.tvaccess"), "# htdocs\r\n  Require all granted\r\n");
}

TEST_F(AuthFixture, AProfessionalEditionIsTheFourthFolder) {
    Prepare("tarvopro");
    ApplyApacheAuth(world.ctx);
    EXPECT_EQ(Access("tarvopro/www/.tvaccess"), "# pro\r\n  " + AuthBlock(bundle.Root(), "tarvo") + "\r\n");

    // Without one, no fourth file is written, even where the folder exists.
    world.ctx.ProductSystemConfig.ProVersion.clear();
    world.ctx.ProductSystemConfig.ProDir.clear();
    std::filesystem::remove(bundle.Root() + "tarvopro/www/.tvaccess");
    ApplyApacheAuth(world.ctx);
    EXPECT_FALSE(platform::FileExists(bundle.Root() + "tarvopro/www/.tvaccess"));
    EXPECT_FALSE(platform::FileExists(bundle.Root() + "www/.tvaccess"));
}

TEST_F(AuthFixture, ToggleSwitchesTheSettingAndRewritesEverything) {
    Prepare();
    ASSERT_TRUE(world.ctx.UserConfiguration.EnableApacheAuth);
    apacheAuthToggleChange(world.ctx, false);
    EXPECT_FALSE(world.ctx.UserConfiguration.EnableApacheAuth);
    EXPECT_TRUE(htpasswdCalls.empty());
    EXPECT_EQ(Access("htdocs/.tvaccess"), "# htdocs\r\n  Require all granted\r\n");
    // Turning it off is said: the folders are open now.
    EXPECT_EQ(world.Log(), "\r\n已关闭 Apache 用户访问验证：网站目录现在无需登录即可访问。");

    // Turning it back on is said too, once htpasswd has taken the login.
    apacheAuthToggleChange(world.ctx, true);
    EXPECT_EQ(world.Log(), "\r\n已关闭 Apache 用户访问验证：网站目录现在无需登录即可访问。"
                           "\r\n已开启 Apache 用户访问验证：访问网站目录需要登录（用户名 tarvo）。");
    EXPECT_TRUE(world.ctx.UserConfiguration.EnableApacheAuth);
    ASSERT_EQ(htpasswdCalls.size(), 1u);
    ExpectHtpasswdArgs(htpasswdCalls[0], world.ctx, "tarvo", "Secr3tPassw0rd");
    EXPECT_THAT(Access("htdocs/.tvaccess"), HasSubstr("Require valid-user"));
}

TEST_F(AuthFixture, AMissingAuthFolderEndsBeforeTheToolAndTheAccessFiles) {
    Prepare();
    std::filesystem::remove_all(bundle.Root() + "apache/auth");
    EXPECT_THROW(ApplyApacheAuth(world.ctx), std::exception);
    EXPECT_TRUE(htpasswdCalls.empty());
    EXPECT_FALSE(platform::FileExists(bundle.Root() + "tarvo/www/.tvaccess"));
}

TEST_F(AuthFixture, AMissingAccessTemplateEndsTheRestOfTheWork) {
    Prepare();
    std::filesystem::remove(world.ctx.ApacheConfig.AccessFileDir + "adminer.tvaccess");
    EXPECT_THROW(ApplyApacheAuth(world.ctx), std::exception);
    EXPECT_TRUE(platform::FileExists(bundle.Root() + "tarvo/www/.tvaccess"));
    EXPECT_FALSE(platform::FileExists(bundle.Root() + "htdocs/.tvaccess"));
}

// Accounts and passwords the tool must receive exactly, as one argument each,
// and passwords that must never reach the console trace.
struct Credentials {
    const char* name;
    std::string account;
    std::string password;
};
// Test output names the row, never its password.
void PrintTo(const Credentials& row, std::ostream* out) { *out << row.name; }

class HtpasswdArguments : public AuthFixture, public ::testing::WithParamInterface<Credentials> {};

TEST_P(HtpasswdArguments, ReachTheToolUnchangedAndThePasswordStaysOutOfTheTrace) {
    const Credentials& row = GetParam();
    Prepare();
    world.ctx.DebugMode = 2;
    world.ctx.UserConfiguration.ApacheAuthAccount = row.account;
    world.ctx.UserConfiguration.ApacheAuthPassword = row.password;
    ApplyApacheAuth(world.ctx);

    ASSERT_EQ(htpasswdCalls.size(), 1u);
    ExpectHtpasswdArgs(htpasswdCalls[0], world.ctx, row.account, row.password);
    const std::string& trace = world.console.Text();
    EXPECT_THAT(trace, HasSubstr("> Excute Commands: " + world.ctx.ApacheConfig.HtpasswdExe));
    // Every row's password begins with "pa55": no piece of it, such as its
    // quote-escaped inside, may show. (Checked without printing the trace.)
    EXPECT_FALSE(Contains(trace, row.password));
    EXPECT_FALSE(Contains(trace, QuoteWindowsArgument(row.password)));
    EXPECT_FALSE(Contains(trace, "pa55"));
    EXPECT_FALSE(Contains(world.Log(), "pa55"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HtpasswdArguments,
    ::testing::Values(Credentials{"Plain", "tarvo", "pa55word"},
                      Credentials{"Blanks", "my user", "pa55 with blanks"},
                      Credentials{"Quotes", "a\"b", "pa55\"q\"uote\""},
                      Credentials{"Backslashes", "dom\\user\\", "pa55\\\\end\\"},
                      Credentials{"BackslashesBeforeQuotes", "x\\\"y", "pa55\\\"\\\\\" -c x"},
                      Credentials{"OnlyBlanksAndTab", "   ", "pa55 \t "},
                      Credentials{"LooksLikeOptions", "-D", "pa55 -D tarvo"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv

namespace tv {
namespace {

TEST(HtpasswdCanTake, PrintableAsciiOnlyAndNoColonInTheAccount) {
    const struct {
        std::string text;
        bool account, password;
    } cases[] = {
        {"tarvo", true, true},
        {"with blanks  ", true, true},
        {"", true, true},  // emptiness is the dialog's own rule
        {"p@ss!w0rd~\"'\\", true, true},
        {"user:name", false, true},
        {"中文", false, false},
        {"caf\xc3\xa9", false, false},
        {"tab\there", false, false},
        {"line\r\n", false, false},
        {"del\x7f", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtpasswdCanTake(c.text, true), c.account) << c.text;
        EXPECT_EQ(HtpasswdCanTake(c.text, false), c.password) << c.text;
    }
    // The generated password always passes.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(HtpasswdCanTake(RandomString(10), false));
}

}  // namespace
}  // namespace tv
