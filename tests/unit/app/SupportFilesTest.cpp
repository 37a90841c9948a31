// What the panel leaves behind: the kept log of a startup, the notice of an
// earlier crash, and the diagnostic report (its sections, and no secret).
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "app/DiagnosticReport.h"
#include "app/StackFlow.h"
#include "app/SupportFiles.h"
#include "database/MySqlPassword.h"
#include "platform/CrashReport.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "support/PanelWorld.h"

namespace tv {
namespace {

using ::testing::HasSubstr;

// The world's clock stands at 2026-05-17 10:30:00, which gives both the file's name and the stamp
// before the first line. The version line opens the startup's log and the folder line ends it, so
// finding both shows the file covers the whole run.
TEST(SupportFiles, TheStartupKeepsItsLogFromTheFirstLine) {
    test::PanelWorld w;
    w.StartPanel();
    const std::string kept = w.dir.Read("runner/logs/panel-20260517.log");
    EXPECT_THAT(kept, ::testing::StartsWith("2026-05-17 10:30:00 控制面板 "));
    EXPECT_THAT(kept, HasSubstr("当前目录："));
}

TEST(SupportFiles, AnEarlierCrashIsNamedOnceAndOnlyTheNewestFiveReportsStay) {
    test::PanelWorld w;
    // Seven days with a .txt and a .dmp each make fourteen files. Keeping five reports must leave
    // days 12 to 16, ten files.
    for (int day = 10; day <= 16; ++day) {
        const std::string stem = "runner/crash/crash-202605" + std::to_string(day) + "-080000";
        w.dir.Write(stem + ".txt", "report");
        w.dir.Write(stem + ".dmp", "dump");
    }
    // The marker holds only the report's stem and a line break. The logged time and the .txt name
    // both follow from it: crash-20260516-080000 is read as 2026-05-16 08:00:00.
    w.dir.Write(std::string("runner/crash/") + platform::crash::kPendingFile, "crash-20260516-080000\n");
    w.StartPanel();
    // As the program names it: the folder in its own path form.
    const std::string crashFolder = NativePath(w.Root() + "runner\\crash\\");
    EXPECT_THAT(w.Log(), HasSubstr("控制面板上次于 2026-05-16 08:00:00 意外停止。错误报告：" + crashFolder +
                                   "crash-20260516-080000.txt"));
    // The marker has to go once it is reported, or the next start would announce the same crash
    // again.
    EXPECT_FALSE(platform::FileExists(crashFolder + platform::crash::kPendingFile));
    std::vector<std::string> left;
    for (const platform::FolderEntry& entry : platform::ListFolder(crashFolder)) left.push_back(entry.name);
    // Sorted, so the check does not depend on the folder's listing order. Of one day's pair .dmp
    // comes before .txt, so day 12's dump in front means days 10 and 11 lost both files.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left.size(), 10u);
    EXPECT_EQ(left.front(), "crash-20260512-080000.dmp");

    // Said once: the next look has nothing to say.
    const std::string before = w.Log();
    ReportEarlierCrash(w.ctx);
    EXPECT_EQ(w.Log(), before);
}

// A started stack whose Apache port is held by someone else and whose
// servers have written their logs.
struct ReportWorld : test::PanelWorld {
    ReportWorld() {
        StartPanel();
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor. The log is printed to show why a start failed.
        EXPECT_TRUE(StartAllServices(ctx)) << Log();
        dir.Write("apache/logs/error.log", "[notice] AH00094: Command line: 'httpd.exe -d C:/tv/apache'\n");
        ctx.ApacheConfig.LogDir = Root() + "apache/logs/";
        // Set only after the start, so the start itself does not meet this entry. The report turns
        // it into "taken" and a line with the holder's name and PID 2345.
        probe.taken[ctx.MysqlConfig.Port] = true;
        probe.listeners[ctx.MysqlConfig.Port] = {true, 2345, "mysqld.exe"};
    }
};

TEST(DiagnosticReport, HoldsEverySection) {
    ReportWorld w;
    const std::string report = MakeDiagnosticReport(w.ctx);
    const std::string mysqlPort = std::to_string(w.ctx.MysqlConfig.Port);
    // Each entry is looked for on its own, so their order does not matter. Those that end after a
    // colon fix only the label, not the value behind it.
    const std::string lines[] = {
        "控制面板诊断报告 (tvpanel diagnostic report)",
        "Created: 2026-05-17 10:30:00",
        "Panel: tvpanel ",
        "System: ",
        "Bundle folder: " + w.ctx.OsEnvironment.Location,
        "Folder rights: ",
        "PHP: ",
        "Apache: settings " + std::to_string(w.ctx.UserConfiguration.ApachePort) + ", in effect " +
            std::to_string(w.ctx.ApacheConfig.Port),
        "Change ports automatically: " + std::string(w.ctx.UserConfiguration.AutoChangePort ? "yes" : "no"),
        "Apache service apachetv:",
        "MySQL service mysqltv:",
        "    registered: yes",
        "    this bundle's: yes",
        "    state: running",
        "    start type: ",
        "Port " + mysqlPort + " (MySQL): taken",
        "    端口 " + mysqlPort + " 被 mysqld.exe（PID 2345）占用。",
        "== Activity log (last 200 lines) ==",
        "    控制面板 ",
        "== Apache error log (last 50 lines) ==",
        "    [notice] AH00094: Command line: 'httpd.exe -d C:/tv/apache'",
        "== MySQL error log (last 50 lines) ==",
    };
    for (const std::string& line : lines) EXPECT_THAT(report, HasSubstr(line)) << report;
}

TEST(DiagnosticReport, NoSecretAppearsAnywhere) {
    ReportWorld w;
    const std::string apachePassword = w.ctx.UserConfiguration.ApacheAuthPassword;
    // An empty password would be skipped by the loop below, and the test would then prove nothing
    // about it.
    ASSERT_FALSE(apachePassword.empty());
    // Where a secret could leak into it.
    struct Leak {
        const char* where;
        std::function<void(ReportWorld&)> plant;
        // False for the password change: no secret is expected in that log to begin with, so no
        // mark is required.
        bool marked = true;  // a secret stood there: a mark takes its place
    };
    const Leak leaks[] = {
        {"the activity log after a password change",
         [](ReportWorld& world) { EXPECT_TRUE(ChangeMySqlPassword(world.ctx, "New_Secret_42")) << world.Log(); },
         false},
        {"a server log's command line",
         [](ReportWorld& world) {
             // Two spellings of the same thing: a lower-case option with a bare value, and an
             // upper-case name with a quoted one.
             world.dir.Write("apache/logs/error.log",
                             "mysqld.exe --user=root --password=Typed_Secret_9 --port=3306\n"
                             "php -r connect(PASSWORD=\"Other_Secret_3\")\n");
         }},
        {"a server log that echoes the known passwords",
         [apachePassword](ReportWorld& world) {
             world.dir.Write("apache/logs/error.log", "login " + apachePassword + " db 580917\n");
         }},
        {"the settings file and the login hashes, were they ever logged",
         [](ReportWorld& world) {
             world.ctx.log.LogMessage(world.dir.Read("runner/config.user.json"));
             world.ctx.log.LogMessage("hash " + world.dir.Read("apache/auth/.htpasswd"));
         }},
    };
    for (const Leak& leak : leaks) {
        // A fresh world for each case, so a mark left by one planted secret cannot satisfy the
        // check for another.
        ReportWorld world;
        leak.plant(world);
        const std::string report = MakeDiagnosticReport(world.ctx);
        // The whole list is checked in every case, whichever secret was planted. The login is read
        // after planting, so it is the one then in effect.
        std::vector<std::string> secrets = {"580917", "New_Secret_42", "Typed_Secret_9", "Other_Secret_3",
                                            world.ctx.UserConfiguration.ApacheAuthPassword};
        std::string hashes;
        // Only the part after the first colon counts as secret: from "tarvo:abc" the search is for
        // "abc", since the user name may appear.
        if (platform::ReadFile(world.ctx.ApacheConfig.PasswordFile, hashes))
            for (const std::string& line : SplitLines(hashes))
                if (line.find(':') != std::string::npos) secrets.push_back(line.substr(line.find(':') + 1));
        for (const std::string& secret : secrets) {
            // An empty string is found in any text, so it would fail the check below without a
            // leak.
            if (secret.empty()) continue;
            EXPECT_THAT(report, ::testing::Not(HasSubstr(secret))) << leak.where << "\n" << report;
        }
        // A missing secret alone would also pass if the report dropped the log altogether. The
        // mark shows the text was reached and replaced.
        if (leak.marked) {
            EXPECT_THAT(report, HasSubstr(kSecretMark)) << leak.where;
        }
    }
}

TEST(DiagnosticReport, IsSavedBesideTheKeptLogAndTheLogSaysWhere) {
    ReportWorld w;
    const std::string report = SaveDiagnosticReport(w.ctx);
    // The name carries the clock's date and time to the second, 20260517-103000, in the folder
    // that also holds panel-20260517.log.
    const std::string path = NativePath(w.Root() + "runner\\logs\\report-20260517-103000.txt");
    std::string saved;
    ASSERT_TRUE(platform::ReadFile(path, saved));
    // The returned text and the file must be identical, so what the caller gets is what was saved.
    EXPECT_EQ(saved, report);
    EXPECT_THAT(w.Log(), HasSubstr("诊断报告已复制到剪贴板，并保存为 " + path + "。"));
}

}  // namespace
}  // namespace tv
