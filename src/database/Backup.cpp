#include "database/Backup.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "core/Text.h"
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

namespace fs = std::filesystem;

fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The names in this month's backup folder (files and folders), so that
// what a run added can be told from earlier backups.
std::set<std::string> BackupEntries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(PathOf(folder), error), end; !error && it != end; it.increment(error))
        names.insert(Utf8Of(it->path().filename()));
    return names;
}

// What a cancelled or failed run added to the backup folder would look like a
// backup: each such file or folder is kept (nothing is deleted) under a name
// that says it is incomplete, and the log says so.
void SetAsideIncomplete(Context& ctx, const std::string& folder, const std::set<std::string>& before) {
    for (const std::string& name : BackupEntries(folder)) {
        if (before.count(name) || name.ends_with(".incomplete")) continue;
        const std::string from = NativePath(folder + "\\" + name);
        std::string to = from + ".incomplete";
        std::error_code error;
        for (int n = 2; fs::exists(PathOf(to), error); ++n) to = from + ".incomplete-" + std::to_string(n);
        fs::rename(PathOf(from), PathOf(to), error);
        if (!error)
            ctx.log.LogFormat(Translate(ctx, "message/backupSetAside", "未完成的备份 %s 已改名为 %s。"), {from, to});
        else
            ctx.log.LogFormat(Translate(ctx, "message/backupNotSetAside", "未完成的备份 %s 无法改名（%s），它不是完整的备份。"),
                              {from, error.message()});
    }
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

    // A large database may take an hour: no clock cuts it off, only the
    // user's cancel, after which what it said so far is shown below.
    const std::string monthFolder = BackupFolder(ctx, ctx.clock.Now());
    const std::set<std::string> before = BackupEntries(monthFolder);
    CommandOutput output;
    try {
        output = ExecuteCommand(ctx, ctx.PhpConfig.Exe + " \"" + script + "\"", false, true,
                                UntilCancelled(&ctx.JobCancel));
    } catch (const CommandCancelled& cancelled) {
        outcome.cancelled = true;
        output = cancelled.Output();
    }
    if (outcome.cancelled) {
        ctx.log.LogMessage(Translate(ctx, "message/backupCancelled", "备份已取消。"));
        SetAsideIncomplete(ctx, monthFolder, before);
        return outcome;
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
    // Nothing saved: whatever it left is no backup. (With one part saved,
    // the folder holds that part, and the user is told which is missing.)
    if (!databaseSaved && !filesSaved) SetAsideIncomplete(ctx, monthFolder, before);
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
    // Cancelled by the user: the log says so, nothing more to ask.
    if (outcome.cancelled) return;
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
