// The database password change as one journaled change: the panel may end at
// any of its steps (a kill at the seams: each tool run and each file call),
// and a file may refuse the new password before or after the server took it.
// Whatever happens, server and product end up holding the same password, at
// the latest after the next start, and the user is told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Startup.h"
#include "core/Text.h"
#include "database/MySqlPassword.h"
#include "platform/Platform.h"
#include "support/PanelWorld.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kOld = "580917";
const std::string kNew = "Journal_Pw_42";
const std::string kUnreachable = "ERROR 2003 (HY000): Can't connect to MySQL server on 'localhost:3306' (10061)\n";

std::string ReadText(const std::string& path) {
    std::string bytes;
    platform::ReadFile(path, bytes);
    return bytes;
}

// A started panel with MySQL running; kills and faults are armed per test.
struct JournalWorld : test::PanelWorld {
    explicit JournalWorld(bool alterUser = false, bool pro = false) {
        alterUserServer = alterUser;
        if (pro) {
            dir.Write("runner/config.ini", "[debug]\nmode = 2\n[product]\nid = tarvo\ntitle = 塔沃\nproversion = tarvopro\n");
            dir.Write("tarvopro/config/my.php", "<?php\n$config->db->password = '" + kOld + "';\n");
            fs::create_directories(Root() + "tarvopro/www");
        }
        services["mysqltv"].state = test::SimService::State::Running;
        StartPanel();
        // Every tool run and file call from here on counts as a step.
        auto answer = spawner.handler;
        spawner.handler = [this, answer](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
            const bool handled = answer(request, reply);
            Step();
            return handled;
        };
        files.after = [this](const std::string&, const std::string&) { Step(); };
    }

    // The panel's next start, with nothing armed.
    void Restart() {
        killAt = unreachableFrom = -1;
        StartPanel();
    }

    // The product's my.php as the panel names it.
    const std::string& MyPhp() const { return ctx.ProductSystemConfig.MyConfigFile; }
    std::vector<std::string> Files() const {
        std::vector<std::string> files{MyPhp()};
        if (!ctx.ProductSystemConfig.ProMyConfigFile.empty()) files.push_back(ctx.ProductSystemConfig.ProMyConfigFile);
        return files;
    }
    std::string PasswordIn(const std::string& file) const {
        std::string bytes;
        platform::ReadFile(file, bytes);
        return FindMySqlPassword(SplitLines(bytes));
    }
    bool RecordExists() const { return fs::exists(MySqlPasswordChangeRecord(ctx)); }

    // Server (both accounts, also after its next start) and every file hold
    // the same password, one of the two.
    void ExpectInStep() {
        RestartServer();
        EXPECT_EQ(productAccountPassword, serverPassword);
        EXPECT_TRUE(serverPassword == kOld || serverPassword == kNew);
        for (const std::string& file : Files()) EXPECT_TRUE(PasswordIn(file) == serverPassword) << file;
        EXPECT_FALSE(RecordExists());
    }
    void ExpectNoPasswordShown() const {
        for (const std::string& secret : {kOld, kNew}) {
            for (const std::string& form : test::PasswordForms(secret)) {
                EXPECT_EQ(console.Text().find(form), std::string::npos) << "a password reached the debug console";
                EXPECT_EQ(Log().find(form), std::string::npos) << "a password reached the activity log";
            }
        }
    }

    // Ends the panel right after its step number `step` (1 is the first),
    // or makes the server unreachable from that step on.
    int steps = 0;
    int killAt = -1;
    int unreachableFrom = -1;

private:
    void Step() {
        ++steps;
        if (steps == unreachableFrom) mysqlAnswer = kUnreachable;
        if (steps == killAt) throw test::PanelKilled{};
    }
};

// How a change stops at a step.
enum class Stop {
    Killed,            // the panel ends; the server runs on as it was
    Unreachable,       // the server stops answering (and comes back with a restart)
    KilledAndRestart,  // the panel ends, and the server restarts before the next start
};

struct Kind {
    const char* name;
    bool alterUser, pro;
};

class InterruptedChange : public ::testing::TestWithParam<std::tuple<Kind, Stop>> {};

// The change stopped after each of its steps in turn: it ends, at the latest
// after the next start, with the server's accounts and every file holding
// the same password and no record left; or the record is kept and the user
// is told. Whenever a record was left, the next start says what it did.
TEST_P(InterruptedChange, EndsInStepOrKeepsTheRecordAndSaysSo) {
    const auto [kind, stop] = GetParam();
    int total = 0;
    {
        JournalWorld world(kind.alterUser, kind.pro);
        ASSERT_TRUE(ChangeMySqlPassword(world.ctx, kNew)) << world.Log();
        total = world.steps;
        world.ExpectInStep();
        EXPECT_EQ(world.serverPassword, kNew);
    }
    ASSERT_GT(total, 6);
    for (int step = 1; step <= total; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step) + " of " + std::to_string(total));
        JournalWorld world(kind.alterUser, kind.pro);
        if (stop == Stop::Unreachable) {
            world.unreachableFrom = step;
            const bool changed = ChangeMySqlPassword(world.ctx, kNew);
            EXPECT_FALSE(world.prompts.messages.empty()) << "the user is told";
            if (world.RecordExists()) {
                EXPECT_FALSE(changed);
                EXPECT_THAT(world.Log(), ::testing::AnyOf(HasSubstr("记录已保留"), HasSubstr("下次启动时面板会再次处理")))
                    << world.Log();
            }
            // The server comes back (a restart) before the next start.
            world.mysqlAnswer.clear();
            world.RestartServer();
            if (!world.RecordExists()) {
                world.ExpectInStep();
                EXPECT_EQ(world.serverPassword, changed ? kNew : kOld);
            }
        } else {
            world.killAt = step;
            EXPECT_THROW(ChangeMySqlPassword(world.ctx, kNew), test::PanelKilled);
            if (stop == Stop::KilledAndRestart) world.RestartServer();
        }
        const bool recordLeft = world.RecordExists();
        const std::size_t mark = world.Log().size();
        world.Restart();
        const std::string log = world.Log().substr(mark);
        if (recordLeft) {
            EXPECT_THAT(log, ::testing::AnyOf(HasSubstr("上次中断的数据库密码更改已完成"),
                                              HasSubstr("上次中断的数据库密码更改没有生效")))
                << log;
        }
        world.ExpectInStep();
        world.ExpectNoPasswordShown();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, InterruptedChange,
    ::testing::Combine(::testing::Values(Kind{"AccountTableUpdate", false, false},
                                         Kind{"AlterUserWithProfessionalEdition", true, true}),
                       ::testing::Values(Stop::Killed, Stop::Unreachable, Stop::KilledAndRestart)),
    [](const auto& info) {
        const Stop stop = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) +
               (stop == Stop::Killed        ? "_Killed"
                : stop == Stop::Unreachable ? "_ServerUnreachable"
                                            : "_KilledServerRestarted");
    });

// The file is checked before the server is touched: a read-only my.php stops
// the change with the system's reason, and the server keeps its password.
TEST(PasswordChangeJournal, AFileThatCannotBeWrittenStopsTheChangeBeforeTheServer) {
    JournalWorld world;
    world.files.before = [&world](const std::string& operation, const std::string& path) {
        if (operation == "check" && path == world.MyPhp())
            throw platform::SystemError("Cannot write file \"" + path + "\": Access is denied. (system error 5)", 5,
                                        "Access is denied.");
    };
    const std::size_t runs = world.Runs("mysql.exe").size();
    EXPECT_FALSE(ChangeMySqlPassword(world.ctx, kNew));
    EXPECT_EQ(world.Runs("mysql.exe").size(), runs) << "the server was asked";
    const std::string said = "更改数据库密码失败：无法写入 " + world.MyPhp() +
                             "（Access is denied.）。数据库密码没有更改。";
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{said});
    EXPECT_THAT(world.Log(), HasSubstr(said));
    world.ExpectInStep();
    EXPECT_EQ(world.serverPassword, kOld);
}

// The file refuses the write after the check let it through (a scanner, a
// user's editor): the server gets the old password back, and the user reads why.
TEST(PasswordChangeJournal, AWriteThatFailsAfterTheServerChangePutsTheOldPasswordBack) {
    for (bool alterUser : {false, true}) {
        SCOPED_TRACE(alterUser ? "ALTER USER" : "account table");
        JournalWorld world(alterUser, true);
        // The professional edition's file fails, after the product's was written.
        const std::string pro = world.ctx.ProductSystemConfig.ProMyConfigFile;
        world.files.before = [&pro](const std::string& operation, const std::string& path) {
            if (operation == "replace" && path == pro)
                throw platform::SystemError("Cannot replace file \"" + path + "\": in use (system error 32)", 32,
                                            "The process cannot access the file because it is being used by "
                                            "another process.");
        };
        EXPECT_FALSE(ChangeMySqlPassword(world.ctx, kNew));
        world.ExpectInStep();
        EXPECT_EQ(world.serverPassword, kOld);
        const std::string said = "更改数据库密码失败：无法写入 " + pro +
                                 "（The process cannot access the file because it is being used by another process."
                                 "）。MySQL 服务器已恢复原密码。";
        EXPECT_EQ(world.prompts.messages, std::vector<std::string>{said});
        EXPECT_THAT(world.Log(), HasSubstr(said));
        world.ExpectNoPasswordShown();
    }
}

// Neither the file nor the server's old password can be had back: the record
// stays, the user is told that they differ, and the next start that can
// write the file completes the change.
TEST(PasswordChangeJournal, WhenNothingCanBePutBackTheNextStartCompletesTheChange) {
    JournalWorld world;
    bool fileRefuses = true;
    // The server stops answering when the file refuses the new password.
    bool serverGone = false;
    world.files.before = [&](const std::string& operation, const std::string& path) {
        if (fileRefuses && operation == "replace" && path == world.MyPhp()) {
            serverGone = true;
            throw platform::SystemError("Cannot replace file", 5, "Access is denied.");
        }
    };
    auto answer = world.spawner.handler;
    world.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        if (serverGone && request.commandLine.find("mysql.exe") != std::string::npos) {
            reply.err = "ERROR 2003 (HY000): Can't connect to MySQL server on 'localhost' (10061)\n";
            reply.exitCode = 1;
            return true;
        }
        return answer(request, reply);
    };
    EXPECT_FALSE(ChangeMySqlPassword(world.ctx, kNew));
    ASSERT_EQ(world.prompts.messages.size(), 1u);
    EXPECT_THAT(world.prompts.messages[0], HasSubstr("数据库密码不一致：MySQL 服务器已使用新密码，但无法写入 " +
                                                     world.MyPhp() + "（Access is denied.）"));
    EXPECT_THAT(world.prompts.messages[0], HasSubstr("Can't connect to MySQL server"));
    EXPECT_TRUE(world.RecordExists());

    // Next start: MySQL stopped, so the record waits; then it runs again.
    fileRefuses = false;
    serverGone = false;
    world.services["mysqltv"].state = test::SimService::State::Stopped;
    const std::size_t mark = world.Log().size();
    world.Restart();
    EXPECT_THAT(world.Log().substr(mark), HasSubstr("有一次数据库密码更改没有完成，面板会在 MySQL 运行时继续处理。"));
    EXPECT_TRUE(world.RecordExists());
    world.services["mysqltv"].state = test::SimService::State::Running;
    world.Restart();
    EXPECT_THAT(world.Log(), HasSubstr("上次中断的数据库密码更改已完成：MySQL 服务器和 " + world.MyPhp() +
                                       " 都使用新密码。"));
    world.ExpectInStep();
    EXPECT_EQ(world.serverPassword, kNew);
    world.ExpectNoPasswordShown();
}

// A record that neither password matches any more (the password was changed
// elsewhere since) goes, with a line that says so.
TEST(PasswordChangeJournal, ARecordThatNoPasswordMatchesGoesWithALogLine) {
    JournalWorld world;
    world.killAt = 3;  // the status query, the check of my.php, the record
    EXPECT_THROW(ChangeMySqlPassword(world.ctx, kNew), test::PanelKilled);
    ASSERT_TRUE(world.RecordExists());
    world.serverPassword = world.productAccountPassword = "Elsewhere_1";
    world.Restart();
    EXPECT_THAT(world.Log(), HasSubstr("上次中断的数据库密码更改无法核对：新旧密码都无法登录 MySQL（ERROR 1045 (28000)"));
    EXPECT_FALSE(world.RecordExists());
    world.ExpectNoPasswordShown();
}

// The record of a change whose new password the server took waits, since the
// server cannot take a connection now. Meanwhile no new change may start: it
// would write its own pair over the only note of the password the server
// holds. The proposal after a start is not made, and the menu's change says
// that the earlier change must be finished first, and why.
TEST(PasswordChangeJournal, WhileARecordWaitsNoNewChangeStarts) {
    JournalWorld world;
    WriteChangeRecord(world.ctx, {kOld, kNew});
    const std::string record = ReadText(MySqlPasswordChangeRecord(world.ctx));
    world.serverPassword = world.productAccountPassword = kNew;
    world.mysqlAnswer = "ERROR 1040 (HY000): Too many connections\n";
    world.Restart();
    EXPECT_THAT(world.Log(), HasSubstr("有一次数据库密码更改没有完成：无法向 MySQL 服务器核对密码（ERROR 1040 (HY000): "
                                       "Too many connections）。记录已保留"));

    EXPECT_FALSE(CheckMySqlPassword(world.ctx));
    EXPECT_TRUE(world.prompts.inputs.empty()) << "the weak password was proposed for a change";
    const std::string first =
        "上一次数据库密码更改还没有完成，必须先完成它才能再次更改密码：无法向 MySQL 服务器核对密码（ERROR 1040 "
        "(HY000): Too many connections）。面板会在下次启动时，或再次选择此菜单时再试。";
    EXPECT_FALSE(ConfirmMySqlPassword(world.ctx));
    EXPECT_TRUE(world.prompts.inputs.empty()) << "the dialog was shown";
    EXPECT_FALSE(ChangeMySqlPassword(world.ctx, "Third_Pw_777"));
    EXPECT_EQ(world.prompts.messages, (std::vector<std::string>{first, first}));
    EXPECT_EQ(ReadText(MySqlPasswordChangeRecord(world.ctx)), record) << "the record was written over";

    // The server answers again: the next start completes the change.
    world.mysqlAnswer.clear();
    world.Restart();
    world.ExpectInStep();
    EXPECT_EQ(world.serverPassword, kNew);
    world.ExpectNoPasswordShown();
}

// At a start, a MySQL that runs under the service name but is another
// bundle's (it may listen on this bundle's port) is never asked about this
// bundle's record: the record waits for this bundle's own server.
TEST(PasswordChangeJournal, AnotherBundlesMySqlIsNeverAskedAboutTheRecord) {
    JournalWorld world;
    world.killAt = 3;  // the status query, the check of my.php, the record
    EXPECT_THROW(ChangeMySqlPassword(world.ctx, kNew), test::PanelKilled);
    ASSERT_TRUE(world.RecordExists());
    // The other bundle's server, with its own passwords, now runs as mysqltv.
    world.services["mysqltv"].binaryPath = "C:\\other\\mysql\\bin\\mysqld.exe --defaults-file=C:\\other\\my.ini mysqltv";
    world.serverPassword = world.productAccountPassword = "Other_Bundle_1";
    const std::size_t runs = world.Runs("mysql.exe").size();
    world.Restart();
    EXPECT_EQ(world.Runs("mysql.exe").size(), runs) << "the other bundle's server was asked";
    EXPECT_TRUE(world.RecordExists());
    EXPECT_THAT(world.Log(), HasSubstr("有一次数据库密码更改没有完成：运行的 MySQL 属于另一个程序包（C:\\other\\）。记录已保留"));

    // This bundle's server again: the record is settled.
    world.services["mysqltv"].binaryPath.clear();
    world.serverPassword = world.productAccountPassword = kOld;
    world.Restart();
    EXPECT_THAT(world.Log(), HasSubstr("上次中断的数据库密码更改没有生效"));
    world.ExpectInStep();
}

}  // namespace
}  // namespace tv
