/*
 * Ties the log and the crash reporter to folders on disk. Both startup steps make their folder
 * first and give up on their own part when that fails, so the start goes on. OpenKeptLog needs the
 * loaded settings and language, and ReportEarlierCrash logs after it, so a crash notice also
 * reaches the kept file. InstallCrashReports and ReportEarlierCrash share CrashFolder, where one
 * run's report is found by the next.
 */
#include "app/SupportFiles.h"

#include <algorithm>
#include <memory>
#include <set>

#include "app/Settings.h"
#include "core/KeptLog.h"
#include "core/Text.h"
#include "platform/CrashReport.h"
#include "platform/Platform.h"
#include "stack/Language.h"
#include "tools/MenuCommands.h"

namespace tv {

std::string KeptLogFolder(const Context& ctx) { return LogFolderPath(ctx, LogFolder::Panel); }

std::string CrashFolder(const Context& ctx) { return NativePath(ctx.OsEnvironment.Location + "runner\\crash\\"); }

std::string ProgramLine() {
#ifdef _WIN32
    const char* system = "Windows";
#else
    const char* system = "Linux";
#endif
    // The width is that of the build, not of the system: 8-byte pointers give 64, 4-byte ones 32.
    return "tvpanel " + GetAppVersion("auto") + " (" + std::to_string(sizeof(void*) * 8) + "-bit, " + system + ")";
}

void OpenKeptLog(Context& ctx) {
    // Comes before the keeper is made, which is handed these secrets along with the folder.
    ctx.log.Secrets().Add(ctx.UserConfiguration.ApacheAuthPassword);
    const std::string folder = KeptLogFolder(ctx);
    try {
        platform::MakeFolder(folder);
    } catch (const std::exception& error) {
        ctx.log.LogFormat(Translate(ctx, "message/keptLogFailed", "无法写入活动日志文件（%s），日志只显示在此窗口中。"),
                          {std::string(error.what())});
        return;
    }
    PruneKeptLogs(folder, ctx.clock.Now(), kKeptLogDays, kKeptLogBytes);
    // The notice is made now, in the language of the startup: the keeper
    // runs under the log's lock, where the catalogue must not be read.
    const std::string notice = Translate(ctx, "message/keptLogFailed", "无法写入活动日志文件（%s），日志只显示在此窗口中。");
    ctx.log.AttachKeeper(std::make_unique<KeptLog>(folder, ctx.clock, ctx.log.Secrets(), [notice](const std::string& error) {
        return FormatText(notice, {error});
    }));
}

void ReportEarlierCrash(Context& ctx) {
    const std::string folder = CrashFolder(ctx);
    try {
        platform::MakeFolder(folder);
    } catch (const std::exception& error) {
        // No reports then; the panel goes on.
        ctx.console.ConsoleLog("crash reports: ", error.what());
        return;
    }
    std::string stem;
    // The pending file holds the report's name without extension; when it cannot be read, no crash
    // is announced.
    if (platform::ReadFile(folder + platform::crash::kPendingFile, stem)) {
        stem = Trim(stem);
        // "crash-yyyymmdd-hhmmss"
        const bool named = stem.size() == 21 && stem.compare(0, 6, "crash-") == 0;
        // "crash-20240131-235907" gives "2024-01-31 23:59:07". Only length and prefix were tested,
        // so a stem of another shape shows "?" as its time.
        const std::string time = named ? stem.substr(6, 4) + "-" + stem.substr(10, 2) + "-" + stem.substr(12, 2) + " " +
                                             stem.substr(15, 2) + ":" + stem.substr(17, 2) + ":" + stem.substr(19, 2)
                                       : "?";
        ctx.log.LogFormat(Translate(ctx, "message/panelCrashed", "控制面板上次于 %s 意外停止。错误报告：%s"),
                          {time, folder + stem + ".txt"});
        try {
            // Without this the next start would announce the same crash again.
            platform::RemoveFile(folder + platform::crash::kPendingFile);
        } catch (const std::exception& error) {
            ctx.console.ConsoleLog("crash reports: ", error.what());
        }
    }
    // The newest reports stay (their names sort by time).
    std::set<std::string> stems;
    // A set, so the .txt and .dmp of one crash count as one report.
    for (const platform::FolderEntry& entry : platform::ListFolder(folder))
        if (entry.name.compare(0, 6, "crash-") == 0 && entry.name.size() > 4)
            stems.insert(entry.name.substr(0, entry.name.find('.')));
    while (stems.size() > static_cast<std::size_t>(kKeptCrashReports)) {
        for (const char* extension : {".txt", ".dmp"}) {
            try {
                platform::RemoveFile(folder + *stems.begin() + extension);
            } catch (const std::exception& error) {
                ctx.console.ConsoleLog("crash reports: ", error.what());
            }
        }
        // Dropped even when a file could not be removed, or the loop would never end.
        stems.erase(stems.begin());
    }
}

void InstallCrashReports(const Context& ctx) {
    // With an empty location the crash folder would become a relative path.
    if (!ctx.OsEnvironment.Location.empty()) platform::InstallCrashReporter(CrashFolder(ctx), ProgramLine());
}

}  // namespace tv
