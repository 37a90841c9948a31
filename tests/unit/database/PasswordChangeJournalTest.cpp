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

    // Ends the panel right after its step number `step` (1 is the first).
    void KillAfter(int step) {
        steps = 0;
        killAt = step;
    }
    // The panel's next start, with nothing armed.
    void Restart() {
        killAt = -1;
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

    int steps = 0;
    int killAt = -1;

private:
    void Step() {
        if (++steps == killAt) throw test::PanelKilled{};
    }
};

struct Kind {
    const char* name;
    bool alterUser, pro;
};

class KilledChange : public ::testing::TestWithParam<Kind> {};

// Killed after each step in turn, the next start brings server and product
// into step and says so in the log whenever a record was left.
TEST_P(KilledChange, TheNextStartBringsServerAndProductIntoStep) {
    const Kind kind = GetParam();
    int total = 0;
    {
        JournalWorld world(kind.alterUser, kind.pro);
        world.KillAfter(-1);
        ASSERT_TRUE(ChangeMySqlPassword(world.ctx, kNew)) << world.Log();
        total = world.steps;
        world.ExpectInStep();
        EXPECT_EQ(world.serverPassword, kNew);
    }
    ASSERT_GT(total, 6);
    for (int step = 1; step <= total; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step) + " of " + std::to_string(total));
        JournalWorld world(kind.alterUser, kind.pro);
        world.KillAfter(step);
        EXPECT_THROW(ChangeMySqlPassword(world.ctx, kNew), test::PanelKilled);
        const bool recordLeft = world.RecordExists();
        const std::size_t mark = world.Log().size();
        world.Restart();
        world.ExpectInStep();
        const std::string log = world.Log().substr(mark);
        if (recordLeft) {
            EXPECT_THAT(log, ::testing::AnyOf(HasSubstr("上次中断的数据库密码更改已完成"),
                                              HasSubstr("上次中断的数据库密码更改没有生效")))
                << log;
        }
        world.ExpectNoPasswordShown();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, KilledChange,
                         ::testing::Values(Kind{"AccountTableUpdate", false, false},
                                           Kind{"AlterUserWithProfessionalEdition", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    world.KillAfter(3);  // the status query, the check of my.php, the record
    EXPECT_THROW(ChangeMySqlPassword(world.ctx, kNew), test::PanelKilled);
    ASSERT_TRUE(world.RecordExists());
    world.serverPassword = world.productAccountPassword = "Elsewhere_1";
    world.Restart();
    EXPECT_THAT(world.Log(), HasSubstr("上次中断的数据库密码更改无法核对：新旧密码都无法登录 MySQL（ERROR 1045 (28000)"));
    EXPECT_FALSE(world.RecordExists());
    world.ExpectNoPasswordShown();
}

}  // namespace
}  // namespace tv
