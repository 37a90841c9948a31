/*
 * Checks the change of the database password from the dialog down to the files, with a scripted
 * client in place of a server. The old password is read from the product's my.php, client runs
 * bring the new one to the server, and the configuration files are rewritten once a check run with
 * the new password has succeeded. PasswordWorld supplies the service state and the client's
 * answers and records each client command line, so the tests can assert the order of the runs or
 * that none took place. Many tests end by checking that no password reached the log or the
 * console.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "database/MySqlPassword.h"
#include "unit/PanelBundle.h"

namespace tv {
namespace {

using test::PanelBundle;
using test::ReadFixture;

// The macro has to expand to a string literal, since it is joined to the path by plain literal
// concatenation.
const std::string kMysqlFixtures = TV_FIXTURES_DIR "/windows-outputs/mysql/";
const std::string kScFixtures = TV_FIXTURES_DIR "/windows-outputs/sc/";

const std::string kOld = "Old_pass_17";
// Has 11 characters, the length from which the manual change no longer asks whether a short
// password is really wanted.
const std::string kNew = "NewPass_93x";

// Gives a configuration with CRLF line ends and a neighbour on either side of the password line,
// so a rewrite that touched more than that line would differ from the expected text. Passing some
// other line yields a file without a password.
std::string MyPhp(const std::string& passwordLine) {
    return "<?php\r\n$config->db->host     = '127.0.0.1';\r\n" + passwordLine + "\r\n$config->db->name     = 'tarvo';\r\n";
}

// A bundle whose MySQL service answers "sc query" as running or stopped, and
// whose client answers the four runs from a script.
struct PasswordWorld : PanelBundle {
    bool mysqlRunning = true;
    // Indexed by the order of the runs, not by what a run does. A plain successful change makes
    // five runs, so the last one falls past these four entries and gets an empty reply, which
    // counts as success.
    std::vector<std::string> clientOutputs{"", "", "", ""};  // one per run, standard error
    std::vector<std::string> clientLines;
    // When set, answers the client runs instead of clientOutputs.
    std::function<void(const std::string& commandLine, test::ScriptedSpawner::Reply&)> server;

    PasswordWorld() {
        // Tells the requests apart by the start of the command line. Returning false says that a
        // request was not answered here.
        spawner.handler = [this](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
            const std::string& line = request.commandLine;
            // rfind with position 0 is a prefix test: it can match at the start of the line and
            // nowhere else.
            if (line.rfind("sc query", 0) == 0) {
                reply.out = ReadFixture(kScFixtures + (mysqlRunning ? "query_running_en_win11_powershell.txt"
                                                                    : "query_stopped_en_win11_powershell.txt"));
                return true;
            }
            if (line.rfind(ctx.MysqlConfig.ClientExe, 0) == 0) {
                // The number is taken before the line is recorded, so the first run reads entry 0.
                // The line is recorded before the callback is called, so the callback finds its
                // own run already in clientLines.
                std::size_t run = clientLines.size();
                clientLines.push_back(line);
                if (server)
                    server(line, reply);
                else
                    reply.err = run < clientOutputs.size() ? clientOutputs[run] : "";
                return true;
            }
            return false;
        };
    }

    void WriteProductConfig(const std::string& content) { dir.Write("tarvo/config/my.php", content); }
    std::string ProductConfig() const { return dir.Read("tarvo/config/my.php"); }

    // Neither channel may carry a password.
    void ExpectNoSecretShown(const std::vector<std::string>& secrets) const {
        for (const std::string& secret : secrets) {
            // find with an empty text matches at position 0, so an empty secret would be reported
            // as shown in whatever text is searched.
            if (secret.empty()) continue;
            EXPECT_EQ(Console().find(secret), std::string::npos) << "a password reached the debug console";
            EXPECT_EQ(Log().find(secret), std::string::npos) << "a password reached the activity log";
        }
    }
};

// A match needs the name in its exact letter case, one equals sign, a quote, letters, digits or
// underscores, and a quote with the semicolon right behind it. The two quotes may differ, as the
// "mixed" row shows. When the first candidate in a line fails, the search goes on, which yields
// "second". An empty value is a match and must not be confused with nullopt, which means that the
// line holds no password.
TEST(MySqlPassword, ReadsTheAssignmentWithEitherQuoteAndAnyBlanks) {
    struct Case {
        const char* line;
        std::optional<std::string> password;
    } cases[] = {
        {"$config->db->password = '580917';", "580917"},
        {"$config->db->password=\"Abc_123\";", "Abc_123"},
        {"$config->db->password\t =  \t'x'; // the account's password", "x"},
        {"  $config->db->password = \"mixed';", "mixed"},
        {"$config->db->password = '';", ""},
        {"$config->db->password = 'with space';", std::nullopt},
        {"$config->db->password = 'dash-ed';", std::nullopt},
        {"$config->db->password = 'no semicolon'", std::nullopt},
        {"$config->db->password = 'x' ;", std::nullopt},
        {"$config->db->password = x;", std::nullopt},
        {"$Config->db->password = 'x';", std::nullopt},
        {"$config->db->password == 'x';", std::nullopt},
        {"// $config->db->password = $x; $config->db->password = 'second';", "second"},
        {"$config->db->passwordOld = 'x';", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchMySqlPasswordLine(c.line), c.password) << c.line;
}

// The lines are about a million characters long (1 << 20 is 1,048,576). In the first, each opening
// quote is followed by "$", which a password cannot hold, so there are tens of thousands of false
// starts. A matcher that recursed for each character, or scanned the whole rest for each start,
// would run out of stack or time.
TEST(MySqlPassword, LongLinesDoNotDefeatTheReader) {
    std::string repeated;
    while (repeated.size() < (1u << 20)) repeated += "$config->db->password = '";
    EXPECT_EQ(MatchMySqlPasswordLine(repeated), std::nullopt);
    std::string longValue(1u << 20, 'a');
    EXPECT_EQ(MatchMySqlPasswordLine("$config->db->password = '" + longValue + "';"), longValue);
    EXPECT_EQ(MatchMySqlPasswordLine(std::string(1u << 20, ' ')), std::nullopt);
}

TEST(MySqlPassword, GetReadsTheFirstMatchingLineWhateverTheLineEnds) {
    PasswordWorld world;
    for (const char* end : {"\r\n", "\n", "\r"}) {
        // The "broken" line has an opening quote but no closing one, so it is passed over, and
        // First_1 wins over the later Second. A lone "\r" has to separate the lines as well, or
        // the file would be a single line.
        world.WriteProductConfig(std::string("<?php") + end + "$config->db->password = 'broken" + end +
                                 "$config->db->password = \"First_1\";" + end + "$config->db->password = 'Second';" +
                                 end);
        EXPECT_EQ(GetMySqlPassword(world.ctx), "First_1");
    }
    world.WriteProductConfig("<?php\n$config->db->user = 'root';\n");
    EXPECT_EQ(GetMySqlPassword(world.ctx), "");
    world.WriteProductConfig("");
    EXPECT_EQ(GetMySqlPassword(world.ctx), "");
    EXPECT_EQ(world.Console().find("First_1"), std::string::npos);

    // A missing file gives the same empty string as a file without a password; the console line is
    // what tells the two apart.
    std::filesystem::remove(world.ctx.ProductSystemConfig.MyConfigFile);
    EXPECT_EQ(GetMySqlPassword(world.ctx), "");
    EXPECT_NE(world.Console().find("\r\n> GetMySqlPassword\r\n   Can not open file."), std::string::npos);
}

// A password brings the proposal when it equals 580917 or reads as empty, whether the value is
// empty, its line is missing or the whole file is. The neighbour 580918 brings none, so this is a
// comparison and not a measure of strength.
TEST(MySqlPassword, OnlyAWeakPasswordBringsTheProposal) {
    struct Case {
        std::string file;
        bool proposed;
    } cases[] = {
        {MyPhp("$config->db->password = '580917';"), true},
        {MyPhp("$config->db->password = \"\";"), true},
        {MyPhp("$config->db->user = 'root';"), true},
        {"", true},
        {MyPhp("$config->db->password = '580918';"), false},
        {MyPhp("$config->db->password = 'Strong_one';"), false},
    };
    for (const Case& c : cases) {
        PasswordWorld world;
        world.WriteProductConfig(c.file);
        // The result is false both when nothing was offered and when the offer was cancelled, so
        // the number of input dialogs has to tell the two apart.
        EXPECT_FALSE(CheckMySqlPassword(world.ctx)) << "cancelled or not offered";
        ASSERT_EQ(world.prompts.inputs.size(), c.proposed ? 1u : 0u) << c.file;
        EXPECT_TRUE(world.clientLines.empty());
        if (!c.proposed) continue;
        const auto& asked = world.prompts.inputs[0];
        EXPECT_EQ(asked.caption, "更改数据库密码");
        EXPECT_EQ(asked.prompt, "当前数据库密码太弱，继续使用旧的密码存在安全风险，建议立即修改密码为:");
        EXPECT_FALSE(asked.masked) << "the prompt presents the proposal";
        // 11 characters is just long enough to escape the question about short passwords in the
        // manual change.
        EXPECT_EQ(asked.proposal.size(), 11u);
        EXPECT_TRUE(IsAllowedMySqlPassword(asked.proposal));
        EXPECT_EQ(world.ProductConfig(), c.file) << "cancelling changes nothing";
        EXPECT_THAT(world.Log(), ::testing::HasSubstr("数据库仍使用原来的弱密码。以后可以在菜单“密码 > 数据库密码”中更改。"));
        world.ExpectNoSecretShown({asked.proposal});
    }
}

TEST(MySqlPassword, AcceptedProposalChangesServerAndFile) {
    PasswordWorld world;
    world.WriteProductConfig(MyPhp("$config->db->password = '580917';"));
    world.prompts.inputAnswers.push_back({true, kNew});
    EXPECT_TRUE(CheckMySqlPassword(world.ctx));
    // Two account updates, a reload, a check with the new password and a query as the product's
    // account make five runs. TheClientRunsAndTheUpdatedFiles spells them out.
    EXPECT_EQ(world.clientLines.size(), 5u);
    EXPECT_EQ(GetMySqlPassword(world.ctx), kNew);
    world.ExpectNoSecretShown({"580917", kNew});
}

TEST(MySqlPassword, TheManualChangeStartsEmptyAndKeepsTheDialogOpenUntilATextIsTaken) {
    PasswordWorld world;
    world.WriteProductConfig(MyPhp("$config->db->password = '" + kOld + "';"));
    // Typed in turn into the open dialog: refused, refused, refused, weak and
    // not confirmed, then cancelled.
    world.prompts.inputAnswers = {{true, kOld}, {true, "two words"}, {true, ""}, {true, "Short_1"}, {false, ""}};
    // Short_1 has 7 characters, fewer than the 11 named in the question. Answering no adds no
    // refusal text and closes nothing: the same dialog goes on to the next entry, the cancel.
    world.prompts.confirmAnswers = {false};
    EXPECT_FALSE(ConfirmMySqlPassword(world.ctx));
    ASSERT_EQ(world.prompts.inputs.size(), 1u) << "one dialog, open throughout";
    EXPECT_TRUE(world.prompts.inputs[0].masked);
    EXPECT_EQ(world.prompts.inputs[0].proposal, "") << "the current password is not offered";
    EXPECT_EQ(world.prompts.inputs[0].prompt, "请输入新密码:");
    EXPECT_EQ(world.prompts.refusals,
              (std::vector<std::string>{"新密码与当前密码相同。", "密码只能包含字母、数字和下划线。", "密码不能为空。"}));
    EXPECT_EQ(world.prompts.confirms, std::vector<std::string>{"此密码较弱（少于 11 个字符）：仍要使用吗？"});
    EXPECT_TRUE(world.clientLines.empty());
    EXPECT_TRUE(world.prompts.messages.empty());

    // A weak one that the user confirms is taken.
    world.prompts.inputAnswers = {{true, "Short_1"}};
    world.prompts.confirmAnswers = {true};
    EXPECT_TRUE(ConfirmMySqlPassword(world.ctx));
    EXPECT_EQ(GetMySqlPassword(world.ctx), "Short_1");
    world.ExpectNoSecretShown({kOld, "Short_1"});
}

// The service state has to be asked before the dialog opens. The queued answer is there to be left
// unused; with the order reversed, the dialog would open and inputs would no longer be empty.
TEST(MySqlPassword, TheManualChangeSaysAtOnceThatMySqlIsStopped) {
    PasswordWorld world;
    world.mysqlRunning = false;
    world.WriteProductConfig(MyPhp("$config->db->password = '" + kOld + "';"));
    world.prompts.inputAnswers = {{true, kNew}};
    EXPECT_FALSE(ConfirmMySqlPassword(world.ctx));
    EXPECT_TRUE(world.prompts.inputs.empty()) << "nothing to type in vain";
    EXPECT_EQ(world.prompts.messages,
              std::vector<std::string>{"更改数据库密码失败，MySql 服务器没有运行，请先启动服务再试。"});
}

// ChangeMySqlPassword checks the service state and the characters itself, so a caller that comes
// without the dialog meets the same rules. Both refusals have to come before the first client run.
TEST(MySqlPassword, StoppedServerOrDisallowedCharacterRunsNothing) {
    {
        PasswordWorld world;
        world.mysqlRunning = false;
        world.WriteProductConfig(MyPhp("$config->db->password = '" + kOld + "';"));
        EXPECT_FALSE(ChangeMySqlPassword(world.ctx, kNew));
        EXPECT_EQ(world.prompts.messages,
                  std::vector<std::string>{"更改数据库密码失败，MySql 服务器没有运行，请先启动服务再试。"});
        EXPECT_TRUE(world.clientLines.empty());
        EXPECT_NE(world.Console().find("> ChangeMySqlPassword fail, mysql is stop. "), std::string::npos);
        world.ExpectNoSecretShown({kNew});
    }
    // The password goes into an unquoted command-line option, an SQL literal and a quoted PHP
    // string, so a blank, a quote or a backslash would end or alter one of them. What is allowed
    // is letters, digits and the underscore, and 密码123 shows that letters outside ASCII are not
    // among them.
    for (const std::string& refused :
         {std::string("two words"), std::string("quote'd"), std::string("dq\"x"), std::string("a;drop"),
          std::string("back\\slash"), std::string("密码123"), std::string("tab\there")}) {
        PasswordWorld world;
        const std::string file = MyPhp("$config->db->password = '" + kOld + "';");
        world.WriteProductConfig(file);
        EXPECT_FALSE(ChangeMySqlPassword(world.ctx, refused));
        ASSERT_EQ(world.prompts.messages.size(), 1u);
        EXPECT_EQ(world.prompts.messages[0].rfind("更改数据库密码失败。", 0), 0u);
        EXPECT_TRUE(world.clientLines.empty()) << refused;
        EXPECT_EQ(world.ProductConfig(), file);
    }
}

// Fixes the command lines word for word, and with them their order. Both accounts are updated
// under the old password, then the privileges are reloaded, because MySQL does not notice direct
// edits of its account table until then. The second reload logs in with the new password and so
// serves as the check that the change took effect.
TEST(MySqlPassword, TheClientRunsAndTheUpdatedFiles) {
    PasswordWorld world;
    // With two products there are two configuration files to rewrite. The second one holds an
    // empty password, yet the client runs use kOld, so the old password has to come from the
    // first.
    world.SetProduct("tarvo", "tarvopro");
    // Differs from the 3306 that the other tests run with, so a fixed port in the command line
    // would be noticed.
    world.ctx.MysqlConfig.Port = 3307;
    world.WriteProductConfig(MyPhp("$config->db->password = \"" + kOld + "\";"));
    world.dir.Write("tarvopro/config/my.php", MyPhp("$config->db->password='';"));
    // A client that echoed a statement must not carry the password into the trace.
    world.clientOutputs = {"UPDATE ... PASSWORD('" + kNew + "')\n", "", "", ""};

    EXPECT_TRUE(ChangeMySqlPassword(world.ctx, kNew));
    const std::string& client = world.ctx.MysqlConfig.ClientExe;
    const std::vector<std::string> expected{
        client + " --user=root --password=" + kOld + " --port=3307 --connect-timeout=10 -e \"UPDATE mysql.user SET password=PASSWORD('" +
            kNew + "') WHERE user='root';\"",
        client + " --user=root --password=" + kOld + " --port=3307 --connect-timeout=10 -e \"UPDATE mysql.user SET password=PASSWORD('" +
            kNew + "') WHERE user='tarvo';\"",
        client + " --user=root --password=" + kOld + " --port=3307 --connect-timeout=10 -e \"flush privileges;\"",
        client + " --user=root --password=" + kNew + " --port=3307 --connect-timeout=10 -e \"flush privileges;\"",
        // The product's account is asked itself: on this route it was changed by a run of its own.
        client + " --user=tarvo --password=" + kNew + " --port=3307 --connect-timeout=10 -e \"SELECT 1;\"",
    };
    EXPECT_EQ(world.clientLines, expected);
    for (const auto& request : world.spawner.requests) {
        // The spawner has also recorded the service query, so requests that do not start with the
        // client program are passed over.
        if (request.commandLine.rfind(client, 0) != 0) continue;
        EXPECT_TRUE(request.wait);
        EXPECT_TRUE(request.hidden);
    }

    // The line is written anew in one fixed form, with four blanks before the equals sign and
    // single quotes, whatever quotes and spacing the old one had.
    const std::string newLine = "$config->db->password    = '" + kNew + "';";
    EXPECT_EQ(world.ProductConfig(), MyPhp(newLine));
    EXPECT_EQ(world.dir.Read("tarvopro/config/my.php"), MyPhp(newLine));
    // Said in the log and in a message, with where the product keeps it.
    const std::string said = "数据库密码已更改：MySQL 服务器和 " + world.ctx.ProductSystemConfig.MyConfigFile +
                             " 都已使用新密码。";
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{said});
    EXPECT_NE(world.Log().find(said), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(MySqlPasswordChangeRecord(world.ctx))) << "the record goes at the end";
    EXPECT_NE(world.Console().find("> UpdateMySqlPassword: " + world.ctx.ProductSystemConfig.ProMyConfigFile),
              std::string::npos);
    world.ExpectNoSecretShown({kOld, kNew});
}

// Covers both ways in. The dialog shows the bare reason and goes on, while the direct call has no
// dialog to show it in and puts the reason behind a general sentence in a message.
TEST(MySqlPassword, AnEmptyNewPasswordIsRefusedBeforeAnythingRuns) {
    // The proposal emptied before OK: the dialog refuses it and stays open.
    PasswordWorld world;
    const std::string file = MyPhp("$config->db->password = '580917';");
    world.WriteProductConfig(file);
    world.prompts.inputAnswers.push_back({true, ""});
    EXPECT_FALSE(CheckMySqlPassword(world.ctx));
    EXPECT_EQ(world.prompts.refusals, std::vector<std::string>{"密码不能为空。"});
    // Asked for directly, the change refuses it with a message.
    EXPECT_FALSE(ChangeMySqlPassword(world.ctx, ""));
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{"更改数据库密码失败。密码不能为空。"});
    EXPECT_TRUE(world.clientLines.empty());
    EXPECT_EQ(world.ProductConfig(), file);
}

// The fourth run, the reload under the new password, decides whether the change counts. Its first
// line is judged, or the line after it when the first is the password warning, and the word
// "error" in any letter case means failure. An empty line or no output at all means success.
TEST(MySqlPassword, TheCheckRunDecides) {
    struct Case {
        std::string output;
        bool failed;
        std::string shownLine;
    } cases[] = {
        {"", false, ""},
        {"\n", false, ""},
        {ReadFixture(kMysqlFixtures + "client_warning_mysql56_format.txt"), false, ""},
        {ReadFixture(kMysqlFixtures + "client_2003_not_running_windows_cmd.txt"), true,
         "ERROR 2003 (HY000): Can't connect to MySQL server on 'localhost:3306' (10061)"},
        {"error 1045: access denied\r\n", true, "error 1045: access denied"},
        {"Some ErRoR text\n", true, "Some ErRoR text"},
        // Recent clients print their warning about a password on the command
        // line first; the error after it still counts.
        {ReadFixture(kMysqlFixtures + "client_warning_then_1045_linux_mysql57.txt"), true,
         "ERROR 1045 (28000): Access denied for user 'user2'@'localhost' (using password: YES)"},
        {test::WithCrLf(ReadFixture(kMysqlFixtures + "client_warning_then_2003_windows_powershell.txt")), true,
         "ERROR 2003 (HY000): Can't connect to MySQL server on 'localhost:3306' (10061)"},
        // Any other first line decides alone: a later error is not seen.
        {"Query OK\nERROR 1045 (28000): Access denied\n", false, ""},
    };
    for (const Case& c : cases) {
        PasswordWorld world;
        const std::string file = MyPhp("$config->db->password = '" + kOld + "';");
        world.WriteProductConfig(file);
        // After a failure each account is tried with the new and the old
        // password: here neither opens the server, so nothing is put back.
        // After a success the product's account is asked: it refuses both
        // here (no such account), so it is no account of the change.
        const std::string denied = "ERROR 1045 (28000): Access denied for user 'root'@'localhost'";
        // Entries 0 to 2 are the three statements under the old password and entry 3 is the check
        // run. The refusals behind it answer the tries that follow.
        world.clientOutputs = {"", "", "", c.output, denied, denied, denied, denied};
        EXPECT_EQ(ChangeMySqlPassword(world.ctx, kNew), !c.failed) << c.output;
        // Four runs lead up to the check in either case. After a failure two accounts are tried
        // with two passwords each, 4 + 4 = 8. After a success the product's account alone is tried
        // with both, 4 + 2 = 6.
        EXPECT_EQ(world.clientLines.size(), c.failed ? 8u : 6u);
        EXPECT_FALSE(std::filesystem::exists(MySqlPasswordChangeRecord(world.ctx)));
        ASSERT_EQ(world.prompts.messages.size(), 1u);
        if (c.failed) {
            EXPECT_EQ(world.prompts.messages[0], "更改数据库密码失败。" + c.shownLine);
            EXPECT_EQ(world.ProductConfig(), file) << "a refused password is not written";
            EXPECT_NE(world.Console().find("\r\n  Change MySql Password fail"), std::string::npos);
        } else {
            EXPECT_EQ(world.prompts.messages[0].rfind("数据库密码已更改", 0), 0u);
            EXPECT_EQ(GetMySqlPassword(world.ctx), kNew);
        }
        world.ExpectNoSecretShown({kOld, kNew});
    }
}

// The password line has to be looked for before the first client run. That order is what allows
// the message to say that the database password was not changed.
TEST(MySqlPassword, AFileWithoutPasswordLineStopsTheChangeBeforeTheServer) {
    PasswordWorld world;
    // No password line: the old password reads as empty, and nothing to rewrite.
    const std::string file = MyPhp("$config->db->user = 'root';");
    world.WriteProductConfig(file);
    EXPECT_FALSE(ChangeMySqlPassword(world.ctx, kNew));
    EXPECT_TRUE(world.clientLines.empty()) << "the server would hold a password the product never gets";
    const std::string said = "更改数据库密码失败：无法写入 " + world.ctx.ProductSystemConfig.MyConfigFile +
                             "（文件中没有 $config->db->password 这一行）。数据库密码没有更改。";
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{said});
    EXPECT_NE(world.Log().find(said), std::string::npos);
    EXPECT_EQ(world.ProductConfig(), file);
    EXPECT_FALSE(std::filesystem::exists(MySqlPasswordChangeRecord(world.ctx)));
}

// The update goes by the name of the setting and not by a well-formed value: the line with
// get('x') would not satisfy the reader, yet it is replaced whole, with its indent and its
// trailing comment. The result says whether a line was replaced, so false covers a file written
// back without a match as well as one that could not be opened.
TEST(MySqlPassword, UpdateReplacesOnlyTheFirstLineAndWritesCrLf) {
    PanelBundle world;
    const std::string path = world.dir.Write(
        "my.php", "<?php\n  $config->db->password = get('x'); # set\n$config->db->password = 'two';\n");
    EXPECT_TRUE(UpdateMySqlPassword(world.ctx, path, "Abc_1"));
    EXPECT_EQ(world.dir.Read("my.php"),
              "<?php\r\n$config->db->password    = 'Abc_1';\r\n$config->db->password = 'two';\r\n");
    EXPECT_EQ(world.Console().find("Abc_1"), std::string::npos);

    world.dir.Write("none.php", "<?php\n$x = 1;");
    EXPECT_FALSE(UpdateMySqlPassword(world.ctx, world.dir.Path() + "none.php", "Abc_1"));
    // The last line had no line end and gets one, because each line is written back with "\r\n"
    // behind it.
    EXPECT_EQ(world.dir.Read("none.php"), "<?php\r\n$x = 1;\r\n") << "written back also without a match";

    // An empty file has no lines to end, so it stays empty rather than gaining a "\r\n".
    world.dir.Write("empty.php", "");
    EXPECT_FALSE(UpdateMySqlPassword(world.ctx, world.dir.Path() + "empty.php", "Abc_1"));
    EXPECT_EQ(world.dir.Read("empty.php"), "");

    EXPECT_FALSE(UpdateMySqlPassword(world.ctx, world.dir.Path() + "missing.php", "Abc_1"));
    EXPECT_NE(world.Console().find("missing.php\r\n   Can not open file. Cannot read file \""), std::string::npos);
}

TEST(MySqlPassword, UpdateReportsAFileItCannotReplace) {
    // Readable, but nothing can be created beside it (also not by root).
    const std::string path = "/proc/version";
    // On a system without /proc, such as Windows, the test skips itself instead of failing.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "needs a readable file in a folder that takes no new files";
    PanelBundle world;
    EXPECT_FALSE(UpdateMySqlPassword(world.ctx, path, "Abc_1"));
    EXPECT_NE(world.Console().find(path + "\r\n   Can not write file. Cannot write file \"" + path + "\": "),
              std::string::npos);
}

// The account-table update as today's servers refuse it (the MariaDB client
// echoes the failed statement first; MySQL 8 quotes the password back).
struct ServerCase {
    const char* name;
    std::string version;
    std::string updateRefusal;  // standard error of the refused update
    bool alterUser;             // the statement that server understands
};

// Imitates a client that prints the statement between two rulers before the error, so the error
// line is not the first one and has to be searched for.
std::string Echoed(const std::string& statement, const std::string& error) {
    return "--------------\n" + statement + "\n--------------\n\n" + error + "\n";
}

// The first three servers take ALTER USER and the last two need the older statement. The echoed
// statement and the MySQL 8 error both contain the new password, so the secrecy check has
// something to find if a refusal is passed on as it came.
std::vector<ServerCase> ServerCases() {
    const std::string update = "UPDATE mysql.user SET password=PASSWORD('" + kNew + "') WHERE user='root';";
    return {
        {"MariaDB 10.11 (a view)", "10.11.6-MariaDB-0+deb12u1",
         Echoed(update, "ERROR 1356 (HY000) at line 1: View 'mysql.user' references invalid table(s) or column(s) "
                        "or function(s) or definer/invoker of view lack rights to use them"),
         true},
        {"MySQL 8.0 (no PASSWORD())", "8.0.36",
         "mysql: [Warning] Using a password on the command line interface can be insecure.\nERROR 1064 (42000) at "
         "line 1: You have an error in your SQL syntax; check the manual that corresponds to your MySQL server "
         "version for the right syntax to use near '('" + kNew + "') WHERE user='root'' at line 1\n",
         true},
        {"MySQL 5.7 (no password column)", "5.7.44-log",
         "mysql: [Warning] Using a password on the command line interface can be insecure.\nERROR 1054 (42S22) at "
         "line 1: Unknown column 'password' in 'field list'\n",
         true},
        // Versions before ALTER USER ... IDENTIFIED BY, should they refuse the update.
        {"MySQL 5.7.5", "5.7.5-m15", "ERROR 1054 (42S22) at line 1: Unknown column 'password' in 'field list'\n",
         false},
        {"MariaDB 10.1", "10.1.48-MariaDB", "ERROR 1142 (42000): UPDATE command denied\n", false},
    };
}

class PasswordOnTodaysServers : public ::testing::TestWithParam<ServerCase> {};

// Follows the second route to a new password. When the direct updates are refused, one query
// fetches the server version and the existing accounts, and a single further run changes those
// accounts with the statement that fits the version. The refusals on the way must not show: the
// user gets one message, the success.
TEST_P(PasswordOnTodaysServers, TheRefusedUpdateIsFollowedByTheStatementTheServerUnderstands) {
    const ServerCase& c = GetParam();
    PasswordWorld world;
    world.WriteProductConfig(MyPhp("$config->db->password = '580917';"));
    world.server = [&](const std::string& line, test::ScriptedSpawner::Reply& reply) {
        // Matches the update for root as well as the one for the product's account, so both runs
        // are refused.
        if (line.find("UPDATE mysql.user") != std::string::npos) {
            reply.err = c.updateRefusal;
            reply.exitCode = 1;
        } else if (line.find("SELECT VERSION()") != std::string::npos) {
            // The version comes first, then one account per line as user, tab and host, the shape
            // that --batch with --skip-column-names gives. MySQL treats each pair of user and host
            // as an account of its own, so the three root lines need three entries in the
            // statement.
            reply.out = c.version + "\nroot\tlocalhost\nroot\t127.0.0.1\nroot\t::1\ntarvo\tlocalhost\n";
        }
    };
    EXPECT_TRUE(ChangeMySqlPassword(world.ctx, kNew));
    EXPECT_EQ(world.prompts.messages.size(), 1u) << "the success";

    const std::string client = world.ctx.MysqlConfig.ClientExe + " --user=root --password=580917 --port=3306 --connect-timeout=10 ";
    // ALTER USER takes a list of accounts in one statement. SET PASSWORD FOR names one account at
    // a time, so it is repeated, and it needs the text wrapped in PASSWORD().
    const std::string statement =
        c.alterUser ? "ALTER USER 'root'@'localhost' IDENTIFIED BY '" + kNew + "', 'root'@'127.0.0.1' IDENTIFIED BY '" +
                          kNew + "', 'root'@'::1' IDENTIFIED BY '" + kNew + "', 'tarvo'@'localhost' IDENTIFIED BY '" +
                          kNew + "';"
                    : "SET PASSWORD FOR 'root'@'localhost' = PASSWORD('" + kNew +
                          "'); SET PASSWORD FOR 'root'@'127.0.0.1' = PASSWORD('" + kNew +
                          "'); SET PASSWORD FOR 'root'@'::1' = PASSWORD('" + kNew +
                          "'); SET PASSWORD FOR 'tarvo'@'localhost' = PASSWORD('" + kNew + "');";
    // Two refused updates, the query, the account statement, the check and the query as the
    // product's account: six runs against five on the direct route.
    ASSERT_EQ(world.clientLines.size(), 6u);
    EXPECT_NE(world.clientLines[0].find("WHERE user='root'"), std::string::npos);
    EXPECT_NE(world.clientLines[1].find("WHERE user='tarvo'"), std::string::npos);
    EXPECT_EQ(world.clientLines[2], client + "--batch --skip-column-names -e \"SELECT VERSION(); SELECT User, Host "
                                             "FROM mysql.user WHERE User IN ('root','tarvo');\"");
    EXPECT_EQ(world.clientLines[3], client + "-e \"" + statement + "\"");
    // No reload with the old password, which no longer opens the server; the
    // check with the new one decides.
    EXPECT_EQ(world.clientLines[4], world.ctx.MysqlConfig.ClientExe + " --user=root --password=" + kNew +
                                        " --port=3306 --connect-timeout=10 -e \"flush privileges;\"");
    EXPECT_EQ(world.clientLines[5], world.ctx.MysqlConfig.ClientExe + " --user=tarvo --password=" + kNew +
                                        " --port=3306 --connect-timeout=10 -e \"SELECT 1;\"");
    EXPECT_EQ(GetMySqlPassword(world.ctx), kNew);
    world.ExpectNoSecretShown({"580917", kNew});
}

INSTANTIATE_TEST_SUITE_P(Servers, PasswordOnTodaysServers, ::testing::ValuesIn(ServerCases()),
                         [](const auto& info) {
                             // GoogleTest does not accept blanks or punctuation in a test name, so
                             // "MySQL 8.0 (no PASSWORD())" becomes MySQL80noPASSWORD. Names must
                             // also be unique, so two rows that differ in punctuation alone would
                             // collide.
                             std::string name;
                             for (char ch : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

// The 1356 refusal of the direct updates is not what the user gets to read. Shown is the error of
// the step that ended the second route, either the query for version and accounts or the account
// statement.
TEST(MySqlPassword, AFailedChangeNamesTheStatementsOwnErrorAndKeepsTheFile) {
    const std::string refusal =
        "ERROR 1356 (HY000) at line 1: View 'mysql.user' references invalid table(s) or column(s)\n";
    struct Case {
        const char* name;
        std::string queryErr;  // of the version and account query
        std::string alterErr;  // of the account statement
        std::string shown;
        // Counts the runs up to and including the one that fails: two updates and the query make
        // 3, and the account statement makes 4. The four login tries afterwards are added where
        // the number is checked.
        std::size_t runs;
    } cases[] = {
        {"the old password does not open the server",
         "ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using password: YES)\n", "",
         "ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using password: YES)", 3},
        // The server's echo of the statement carries the password; the message does not.
        {"the statement is refused", "",
         Echoed("ALTER USER ...", "ERROR 1064 (42000) at line 1: You have an error in your SQL syntax near "
                                  "'IDENTIFIED BY '" + kNew + "'' at line 1"),
         "ERROR 1064 (42000) at line 1: You have an error in your SQL syntax near 'IDENTIFIED BY ''' at line 1", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordWorld world;
        const std::string file = MyPhp("$config->db->password = '580917';");
        world.WriteProductConfig(file);
        world.server = [&](const std::string& line, test::ScriptedSpawner::Reply& reply) {
            if (line.find("UPDATE mysql.user") != std::string::npos) reply.err = refusal;
            if (line.find("SELECT VERSION()") != std::string::npos) {
                // Without a query error the server names a version that takes ALTER USER and a
                // single account, so the run gets as far as the account statement.
                reply.out = c.queryErr.empty() ? "10.11.6-MariaDB\nroot\tlocalhost\n" : "";
                reply.err = c.queryErr;
            }
            if (line.find("ALTER USER") != std::string::npos) reply.err = c.alterErr;
            if (line.find("SELECT 1;") != std::string::npos)
                reply.err = "ERROR 1045 (28000): Access denied for user 'root'@'localhost' (using password: YES)\n";
            // A refused run ends with exit code 1 as well as an error text, since a statement run
            // is judged by both.
            if (!reply.err.empty()) reply.exitCode = 1;
        };
        EXPECT_FALSE(ChangeMySqlPassword(world.ctx, kNew));
        EXPECT_EQ(world.prompts.messages, std::vector<std::string>{"更改数据库密码失败。" + c.shown});
        // The server's own words reach the activity log too.
        EXPECT_EQ(world.Log(), "\r\n更改数据库密码失败。" + c.shown);
        // No check run after a refused change; then each account is tried
        // with the new and the old password, neither opens the server here.
        EXPECT_EQ(world.clientLines.size(), c.runs + 4);
        EXPECT_EQ(world.ProductConfig(), file);
        world.ExpectNoSecretShown({"580917", kNew});
    }
}

// A run is refused when a line holds "error" in any letter case or when the exit code reports a
// failure; StillActive does not count as one. Unlike the check run, where a later error can go
// unseen, the whole output is searched here. Without an error line the text that is neither
// warning nor ruler is given, such as "Lost connection", and with no output the line is empty.
TEST(MySqlPassword, AStatementRunIsJudgedByItsErrorLineWhereverItStands) {
    struct Case {
        std::vector<std::string> lines;
        int exitCode;
        bool refused;
        std::string errorLine;
    } cases[] = {
        {{}, 0, false, ""},
        {{"mysql: [Warning] Using a password on the command line interface can be insecure."}, 0, false, ""},
        {{"--------------", "UPDATE x", "--------------", "", "ERROR 1356 (HY000) at line 1: View"}, 1, true,
         "ERROR 1356 (HY000) at line 1: View"},
        {{"Warning: Using a password", "  error 1045: denied  "}, 1, true, "error 1045: denied"},
        {{"mysql: [ERROR] unknown option '--x'"}, 7, true, "mysql: [ERROR] unknown option '--x'"},
        // A failure the client names without the word still counts by its exit code.
        {{"Warning: Using a password", "--------------", "Lost connection"}, 1, true, "Lost connection"},
        {{}, 1, true, ""},
        {{"Query OK"}, platform::StillActive, false, ""},
    };
    for (const Case& c : cases) {
        // Starts with a text that no case expects, so a refused run that leaves the argument unset
        // is noticed even where the expected line is empty. For a run that is not refused, its
        // content is left open.
        std::string errorLine = "untouched";
        EXPECT_EQ(MySqlStatementRefused(c.lines, c.exitCode, errorLine), c.refused);
        if (c.refused) {
            EXPECT_EQ(errorLine, c.errorLine);
        }
    }
}

// The rows mark the borders: MySQL takes ALTER USER from 5.7.6 and MariaDB from 10.2. The kind of
// server matters, since MariaDB 10.1.48 has the higher number but not the statement. The parts are
// compared as numbers; as text, 10.11 would sort before 10.2. An unknown version counts as able.
TEST(MySqlPassword, ServerVersionsAndTheirStatements) {
    struct Case {
        const char* text;
        bool alterUser;
    } cases[] = {
        {"10.11.6-MariaDB-0+deb12u1", true}, {"10.4.32-MariaDB", true}, {"10.2.0-MariaDB", true},
        {"10.1.48-MariaDB", false},          {"5.5.68-MariaDB", false}, {"11.4.2-MariaDB-log", true},
        {"8.0.36", true},                    {"5.7.6", true},           {"5.7.5-m15", false},
        {"5.6.51-log", false},               {"5.5.62", false},         {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(UnderstandsAlterUser(ParseServerVersion(c.text)), c.alterUser) << c.text;

    // The first line is the version. Of the rest, lines with a tab are accounts, which drops the
    // client's warning and leaves two entries. The "\r" behind the second host has to go, or it
    // would end up inside the account name.
    ServerAccounts accounts = ParseServerAccounts(
        {"10.11.6-MariaDB", "root\tlocalhost", "tarvo\t127.0.0.1\r", "mysql: [Warning] Using a password"});
    EXPECT_EQ(accounts.version, "10.11.6-MariaDB");
    ASSERT_EQ(accounts.entries.size(), 2u);
    EXPECT_EQ(accounts.entries[1].user, "tarvo");
    EXPECT_EQ(accounts.entries[1].host, "127.0.0.1");
    // A host from the server cannot end the literal it is written into.
    EXPECT_EQ(AccountPasswordStatement("8.0.36", {{"root", "a'b"}}, "Pw_1"),
              "ALTER USER 'root'@'a''b' IDENTIFIED BY 'Pw_1';");
}

// Quotes and backslashes are both doubled. For a\' that gives two backslashes and two quotes
// inside the outer pair. If the backslash stayed single, MySQL would by default read \' as an
// escaped quote, and the literal would no longer end at its last quote.
TEST(MySqlPassword, SqlLiteralsCannotBeEnded) {
    EXPECT_EQ(SqlStringLiteral("abc_1"), "'abc_1'");
    EXPECT_EQ(SqlStringLiteral("a'b"), "'a''b'");
    EXPECT_EQ(SqlStringLiteral("a\\'"), "'a\\\\'''");
}

}  // namespace
}  // namespace tv
