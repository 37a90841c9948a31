/*
 * Runs the backup command against a scripted process spawner and checks what the user and the disk
 * see afterwards. The lines printed by the backup script decide the result: RunBackup looks for
 * one success marker for the database and one for the files, logs the outcome and returns the
 * month's folder, or an empty string when neither was found. MenuItemBackupClick puts checks in
 * front of that run and a message or a question behind it. The folder name follows the bundle's
 * clock, so the expected month is fixed by the test.
 */
#include <gtest/gtest.h>

#include "core/Format.h"
#include "core/Text.h"
#include "database/Backup.h"
#include "unit/PanelBundle.h"

namespace tv {
namespace {

using test::PanelBundle;

// The marker stands between a date and a file name, so it has to be found inside a longer line
// rather than equal it.
const std::string kDatabaseLine = "[2026-05-17 10:30] Backuping database, successfully saved to db.sql";
const std::string kFilesLine = "Backuping files, successfully saved (1234 files)";

struct BackupWorld : PanelBundle {
    BackupWorld() {
        ctx.ProductSystemConfig.BackFile = NativePath(dir.Path() + "tarvo\\bin\\backup.php");
        // Year 2026 and month 5 must give the 202605 that MayFolder spells out; the month is
        // counted from 1.
        clock.date = {2026, 5, 31, 23, 59, 59, 0};
    }
    // The PHP program as configured, a blank, then the script path in quotes. The menu test
    // compares the started command lines with this text, so a change in quoting shows up there.
    std::string BackupCommand() const {
        return ctx.PhpConfig.Exe + " \"" + ctx.ProductSystemConfig.BackFile + "\"";
    }
    std::string MayFolder() const { return NativePath(dir.Path() + "tarvo\\backup\\202605"); }
};

TEST(Backup, BothMarkersMakeOneSuccessLineAndGiveThisMonthsFolder) {
    BackupWorld world;
    // The database marker arrives on standard output and the files marker on standard error, so
    // both streams have to be searched.
    world.spawner.On(world.BackupCommand(), {"start\n" + kDatabaseLine + "\n", kFilesLine + "\n", 0});
    EXPECT_EQ(RunBackup(world.ctx), world.MayFolder());
    EXPECT_EQ(world.Log(), "\r\n\r\n正在备份......Database 备份成功。  Files 备份成功。  ");
    ASSERT_EQ(world.spawner.requests.size(), 1u);
    EXPECT_FALSE(world.spawner.requests[0].wait);
    EXPECT_TRUE(world.spawner.requests[0].hidden);
}

TEST(Backup, TheFolderCarriesYearAndMonthOfTheDay) {
    BackupWorld world;
    // Month 5 must be padded to 05 while 12 stays as it is, and the year has to come from the same
    // date as the month.
    for (auto [year, month, yearMonth] :
         {std::tuple{2031, 5, "203105"}, std::tuple{2026, 12, "202612"}, std::tuple{2027, 1, "202701"}}) {
        world.clock.date = {year, month, 1, 0, 0, 0, 0};
        // BackupFolder is handed its date and starts no process. RunBackup further down gets no
        // date from the caller and has to follow the clock itself.
        std::string folder = BackupFolder(world.ctx, world.clock.Now());
        EXPECT_EQ(folder, NativePath(world.dir.Path() + "tarvo\\backup\\" + yearMonth));
    }
    // Through the whole command, on a day in May.
    world.clock.date = {2031, 5, 9, 8, 0, 0, 0};
    world.spawner.On(world.BackupCommand(), kDatabaseLine + "\n" + kFilesLine);
    std::string folder = RunBackup(world.ctx);
    const std::string suffix = NativePath("\\backup\\") + "2031" + "05";
    // Without this guard a folder shorter than the suffix would make the subtraction below wrap
    // around, and substr would throw instead of the test failing plainly.
    ASSERT_GE(folder.size(), suffix.size());
    EXPECT_EQ(folder.substr(folder.size() - suffix.size()), suffix);
}

// The listing puts standard output before standard error, each line behind "- "; a silent run
// leaves just the heading. One marker is enough for the folder to be returned, even though the log
// then speaks of a failure.
TEST(Backup, AMissingMarkerListsTheWholeOutput) {
    struct Case {
        std::string out, err;
        bool folder;
        std::string log;
    } cases[] = {
        // Database only: the saved part is reported, then the failure lines.
        {"line one\n" + kDatabaseLine + "\n", "warn\n", true,
         "\r\n\r\n正在备份......Database 备份成功。  \r\nBackup failed. Message: \r\n- line one\r\n- " + kDatabaseLine +
             "\r\n- warn"},
        // Another letter case is not a marker.
        {"backuping database, successfully saved\r\nBACKUPING FILES, SUCCESSFULLY SAVED\r\n", "", false,
         "\r\n\r\n正在备份......\r\nBackup failed. Message: \r\n- backuping database, successfully saved\r\n- BACKUPING "
         "FILES, SUCCESSFULLY SAVED"},
        {"", "PHP Fatal error:  Uncaught Exception\n", false,
         "\r\n\r\n正在备份......\r\nBackup failed. Message: \r\n- PHP Fatal error:  Uncaught Exception"},
        {"", "", false, "\r\n\r\n正在备份......\r\nBackup failed. Message: "},
    };
    for (const Case& c : cases) {
        BackupWorld world;
        // The exit code is 0 in each case, so it is the missing marker and not the code that makes
        // the run count as failed.
        world.spawner.On(world.BackupCommand(), {c.out, c.err, 0});
        EXPECT_EQ(RunBackup(world.ctx), c.folder ? world.MayFolder() : "");
        EXPECT_EQ(world.Log(), c.log);
    }
}

// A backup may take an hour: no clock ends it. What a cancelled or failed run
// left in this month's folder keeps a name that says it is incomplete;
// earlier backups are left as they are.
TEST(Backup, ACancelledOrFailedRunLeavesNothingThatLooksLikeABackup) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "failed");
        BackupWorld world;
        world.ctx.ApacheConfig.Status = world.ctx.MysqlConfig.Status = "running";
        // Lies in the same month's folder but was there before the run. It must keep its name, so
        // the renaming has to pick out what the run itself left behind.
        world.dir.Write("tarvo/backup/202605/tarvo_20260501_080000.sql", "earlier");
        // The handler takes the place of the script, so the files written in it appear once the
        // backup has begun.
        world.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
            // A limit of 0 stands for no limit. The address is compared because a copy of the flag
            // would miss a cancel that is set during the run, as happens below.
            EXPECT_EQ(request.timeLimitMs, 0u);
            EXPECT_EQ(request.cancel, &world.ctx.JobCancel);
            // Half a dump and half a copy of the files, then the user's cancel.
            world.dir.Write("tarvo/backup/202605/tarvo_20260531_235959.sql", "CREATE TABLE");
            world.dir.Write("tarvo/backup/202605/files_20260531_235959/www/index.php", "<?php");
            if (cancel) world.ctx.JobCancel = true;
            reply.out = cancel ? "" : "Backuping database failed.\nReason: disk full\n";
            return true;
        };
        MenuItemBackupClick(world.ctx);
        const std::string folder = world.MayFolder() + NativePath("\\");
        const std::string sql = folder + "tarvo_20260531_235959.sql", files = folder + "files_20260531_235959";
        // The suffix goes behind the whole name, so the dump no longer ends in .sql. The folder is
        // renamed as one piece and keeps its contents.
        EXPECT_EQ(world.dir.Read("tarvo/backup/202605/tarvo_20260531_235959.sql.incomplete"), "CREATE TABLE");
        EXPECT_EQ(world.dir.Read("tarvo/backup/202605/files_20260531_235959.incomplete/www/index.php"), "<?php");
        EXPECT_FALSE(platform::FileExists(sql));
        EXPECT_EQ(world.dir.Read("tarvo/backup/202605/tarvo_20260501_080000.sql"), "earlier");
        // The files folder is reported first although the dump was written first; the expected
        // order is that of the names.
        const std::string setAside = "\r\n未完成的备份 " + files + " 已改名为 " + files + ".incomplete。" +
                                     "\r\n未完成的备份 " + sql + " 已改名为 " + sql + ".incomplete。";
        if (cancel) {
            EXPECT_EQ(world.Log(), "\r\n\r\n正在备份......\r\n备份已取消。" + setAside);
            EXPECT_TRUE(world.prompts.messages.empty());  // the log says it; no box
        } else {
            EXPECT_EQ(world.Log(), "\r\n\r\n正在备份......\r\nBackup failed. Message: \r\n- Backuping database failed.\r\n"
                                   "- Reason: disk full" + setAside);
            EXPECT_EQ(world.prompts.messages, std::vector<std::string>{"备份失败，详情参见面板输出信息。"});
        }
    }
}

// Each row follows one path: the checks for the script and the two services, the run, then a
// message or a question. The question comes as soon as one part was saved, with a wording that
// names the part that failed.
TEST(Backup, TheMenuCommandChecksFirstThenReports) {
    struct Case {
        const char* name;
        bool backFile;
        const char* apache;
        const char* mysql;
        std::string out;
        // The answer to the folder question; it has no effect in rows where nothing is asked.
        bool answer;
        std::vector<std::string> messages;
        bool scriptRuns;
        bool asked;
        bool opened;  // the folder went to the shell
        // the question, when asked, with the folder for %s
        std::string question = "成功备份到%s目录, 是否进入该目录查看？";
    } cases[] = {
        {"no script", false, "running", "running", "", false, {"备份功能此版本不可用"}, false, false, false},
        {"mysql stopped", true, "running", "stopped", "", false,
         {"备份失败，因为服务没有运行，请启动服务后进行备份。"}, false, false, false},
        {"apache unknown", true, "unknown", "running", "", false,
         {"备份失败，因为服务没有运行，请启动服务后进行备份。"}, false, false, false},
        {"failed", true, "running", "running", "nothing saved\n", false, {"备份失败，详情参见面板输出信息。"}, true,
         false, false},
        {"saved, No", true, "running", "running", kDatabaseLine + "\n" + kFilesLine, false, {}, true, true, false},
        {"saved, Yes", true, "running", "running", kDatabaseLine + "\n" + kFilesLine, true, {}, true, true, true},
        // One part only: the box tells which part failed and still offers the folder.
        {"files only, Yes", true, "running", "running", kFilesLine + "\nBackuping database failed", true, {}, true,
         true, true, "文件已备份到%s目录，但数据库备份失败，详情参见面板输出信息。是否进入该目录查看？"},
        {"database only, No", true, "running", "running", kDatabaseLine, false, {}, true, true, false,
         "数据库已备份到%s目录，但文件备份失败，详情参见面板输出信息。是否进入该目录查看？"},
    };
    for (const Case& c : cases) {
        BackupWorld world;
        // An empty script path is what makes the command answer that backup is not available.
        if (!c.backFile) world.ctx.ProductSystemConfig.BackFile.clear();
        // Both services have to read "running": "unknown" for Apache refuses the backup just as
        // "stopped" for MySQL does.
        world.ctx.ApacheConfig.Status = c.apache;
        world.ctx.MysqlConfig.Status = c.mysql;
        world.spawner.On(world.BackupCommand(), c.out);
        world.prompts.confirmAnswers.push_back(c.answer);

        MenuItemBackupClick(world.ctx);
        EXPECT_EQ(world.prompts.messages, c.messages) << c.name;
        if (c.asked) {
            EXPECT_EQ(world.prompts.confirms, std::vector<std::string>{FormatText(c.question, {world.MayFolder()})})
                << c.name;
        } else {
            EXPECT_TRUE(world.prompts.confirms.empty()) << c.name;
        }

        std::vector<std::string> expected;
        // One run or none; a second start of the script would fail the comparison as well.
        if (c.scriptRuns) expected.push_back(world.BackupCommand());
        EXPECT_EQ(world.spawner.CommandLines(), expected) << c.name;
        EXPECT_EQ(world.shell.folders, c.opened ? std::vector<std::string>{world.MayFolder()} : std::vector<std::string>{})
            << c.name;
    }
}

}  // namespace
}  // namespace tv
