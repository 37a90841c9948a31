#include "database/Backup.h"

#include <cstdio>

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "core/Text.h"
#include "stack/CommandTimeouts.h"
#include "stack/Language.h"
#include "stack/UserErrors.h"

namespace tv {

namespace {

const std::string kDatabaseSaved = "Backuping database, successfully saved";
const std::string kFilesSaved = "Backuping files, successfully saved";

bool AnyLineHolds(const OutputLines& lines, const std::string& marker) {
    for (std::string_view line : lines)
        if (line.find(marker) != std::string_view::npos) return true;
    return false;
}

}  // namespace

std::string BackupFolder(const Context& ctx, const platform::LocalTime& date) {
    char yearMonth[32];
    std::snprintf(yearMonth, sizeof yearMonth, "%04d%02d", date.year, date.month);
    return NativePath(ctx.OsEnvironment.Location + ctx.ProductSystemConfig.Id + "\\backup\\" + yearMonth);
}

BackupOutcome RunBackupParts(Context& ctx) {
    BackupOutcome outcome;
    const std::string& script = ctx.ProductSystemConfig.BackFile;
    if (script.empty()) return outcome;

    ctx.log.LogMessage("");
    ctx.log.LogMessage(Translate(ctx, "message/bakuping", "正在备份......"));

    // A large database takes minutes; one that never ends is cut off, and what
    // it said so far is shown with the failure below.
    CommandOutput output;
    try {
        output = ExecuteCommand(ctx, ctx.PhpConfig.Exe + " \"" + script + "\"", false, true, std::chrono::minutes(30));
    } catch (const CommandTimeout& timeout) {
        LogCommandTimeout(ctx, timeout);
        output = timeout.Output();
    }

    const bool databaseSaved = outcome.databaseSaved = AnyLineHolds(output.lines, kDatabaseSaved);
    const bool filesSaved = outcome.filesSaved = AnyLineHolds(output.lines, kFilesSaved);
    const std::string saved = Translate(ctx, "message/bakupSuccess", "备份成功。");
    if (databaseSaved) ctx.log.AppendLogText("Database " + saved + "  ");
    if (filesSaved) ctx.log.AppendLogText("Files " + saved + "  ");

    if (databaseSaved || filesSaved) outcome.folder = BackupFolder(ctx, ctx.clock.Now());

    if (!databaseSaved || !filesSaved) {
        ctx.log.LogMessage("Backup failed. Message: ");
        for (std::string_view line : output.lines) ctx.log.LogMessage("- " + platform::ConsoleOutputToUtf8(line));
    }
    return outcome;
}

std::string RunBackup(Context& ctx) { return RunBackupParts(ctx).folder; }

void MenuItemBackupClick(Context& ctx) {
    if (ctx.ProductSystemConfig.BackFile.empty()) {
        ctx.prompts.ShowMessage(Translate(ctx, "message/nobackupfile", "备份功能此版本不可用"));
        return;
    }
    // The statuses recorded by the last query; not asked again here.
    if (ctx.ApacheConfig.Status != "running" || ctx.MysqlConfig.Status != "running") {
        ctx.prompts.ShowMessage(Translate(ctx, "message/backupWithServerNotRunning",
                                          "备份失败，因为服务没有运行，请启动服务后进行备份。"));
        return;
    }

    const BackupOutcome outcome = RunBackupParts(ctx);
    const std::string& folder = outcome.folder;
    if (folder.empty()) {
        ctx.prompts.ShowMessage(Translate(ctx, "message/backupFailed", "备份失败，详情参见面板输出信息。"));
        return;
    }
    // One part only is no success: the box says which part is missing.
    std::string pattern;
    if (!outcome.filesSaved)
        pattern = Translate(ctx, "message/backupDatabaseOnlyTip",
                            "数据库已备份到%s目录，但文件备份失败，详情参见面板输出信息。是否进入该目录查看？");
    else if (!outcome.databaseSaved)
        pattern = Translate(ctx, "message/backupFilesOnlyTip",
                            "文件已备份到%s目录，但数据库备份失败，详情参见面板输出信息。是否进入该目录查看？");
    else
        pattern = Translate(ctx, "message/backupCompleteTip", "成功备份到%s目录, 是否进入该目录查看？");
    std::string question = FormatText(pattern, {folder});
    if (ctx.prompts.Confirm(question)) OpenInShell(ctx, folder, true);
}

}  // namespace tv
