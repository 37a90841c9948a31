// The activity log kept on disk: daily files, one line per window line,
// secrets masked, retention, and a failure told once.
#include <gtest/gtest.h>

#include "core/ActivityLog.h"
#include "core/KeptLog.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "support/Fakes.h"

namespace tv {
namespace {

#ifdef _WIN32
const std::string NL = "\r\n";
#else
const std::string NL = "\n";
#endif

struct KeptWorld {
    test::TempDir dir;
    test::VirtualClock clock;
    ActivityLog log;

    void Keep() {
        log.AttachKeeper(std::make_unique<KeptLog>(dir.Path(), clock, log.Secrets(),
                                                   [](const std::string& error) { return "NOT KEPT: " + error; }));
    }
    std::string File(const char* name) const { return platform::FileExists(dir.Path() + name) ? dir.Read(name) : "<none>"; }
};

TEST(KeptLog, EveryWindowLineGoesToTheDayFileWithItsTimeAndProgressStaysOneLine) {
    KeptWorld w;
    w.log.LogMessage("before the file");  // the backlog is kept too
    w.Keep();
    w.log.LogMessage("Starting service apachetv...");
    w.clock.date.second = 5;
    w.log.AppendLogText("Failed.");
    w.log.LogMessage("");  // a blank window line is not kept
    w.log.AppendLogText("\r");  // a CR LF split across two appends
    w.log.AppendLogText("\nLast lines:\n    line one\r\n");
    EXPECT_EQ(w.File("panel-20260517.log"),
              "2026-05-17 10:30:00 before the file" + NL + "2026-05-17 10:30:00 Starting service apachetv...Failed." + NL +
                  "2026-05-17 10:30:05 Last lines:" + NL + "2026-05-17 10:30:05     line one");
    // The window's text is unchanged.
    EXPECT_EQ(w.log.Text(), "\r\nbefore the file\r\nStarting service apachetv...Failed.\r\n\r\nLast lines:\n    line one\r\n");
}

TEST(KeptLog, ANewDayBeginsANewFileAndTheOldOneEndsItsLine) {
    KeptWorld w;
    w.Keep();
    w.log.LogMessage("late");
    w.clock.date = {2026, 5, 18, 0, 0, 1, 0};
    w.log.LogMessage("early");
    EXPECT_EQ(w.File("panel-20260517.log"), "2026-05-17 10:30:00 late" + NL);
    EXPECT_EQ(w.File("panel-20260518.log"), "2026-05-18 00:00:01 early");
}

TEST(KeptLog, SecretsAreMaskedInTheFileOnly) {
    KeptWorld w;
    w.Keep();
    w.log.Secrets().Add("Pw_580917");
    w.log.LogMessage("mysql -pPw_580917 said: Pw_580917");
    EXPECT_EQ(w.File("panel-20260517.log"), "2026-05-17 10:30:00 mysql -p***** said: *****");
    EXPECT_NE(w.log.Text().find("Pw_580917"), std::string::npos);
}

TEST(KeptLog, AFileThatCannotBeWrittenIsToldOnceInTheWindowAndNothingStops) {
    KeptWorld w;
    // A folder where the day's file should be: it cannot be appended to.
    platform::MakeFolder(w.dir.Path() + "panel-20260517.log");
    w.Keep();
    w.log.LogMessage("one");
    w.log.LogMessage("two");
    const std::string text = w.log.Text();
    const std::size_t first = text.find("NOT KEPT: ");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("panel-20260517.log", first), std::string::npos) << text;
    EXPECT_EQ(text.find("NOT KEPT: ", first + 1), std::string::npos) << text;
    EXPECT_NE(text.find("two"), std::string::npos);
}

TEST(PruneKeptLogs, OldLogsGoThenTheOldestUntilTheFolderFits) {
    test::TempDir dir;
    const std::string kb(1024, 'x');
    dir.Write("panel-20260401.log", kb);        // 46 days old: goes
    dir.Write("panel-20260417.log", kb);        // 30 days: stays
    dir.Write("report-20260301-101010.txt", kb);  // reports go only for room
    dir.Write("panel-20260510.log", kb);
    dir.Write("panel-20260517.log", kb + kb + kb);  // today's: always stays
    dir.Write("notes.txt", kb + kb + kb);           // not the panel's: never counted or removed
    const platform::LocalTime today{2026, 5, 17, 9, 0, 0, 0};

    EXPECT_EQ(PruneKeptLogs(dir.Path(), today, 30, 10 * 1024), std::vector<std::string>{"panel-20260401.log"});
    // 6 KB kept, less than 4 KB allowed: oldest first (a day's log before its
    // reports), today's stays even when alone too large.
    std::vector<std::string> removed = PruneKeptLogs(dir.Path(), today, 30, 4 * 1024 - 1);
    EXPECT_EQ(removed, (std::vector<std::string>{"report-20260301-101010.txt", "panel-20260417.log",
                                                 "panel-20260510.log"}));
    EXPECT_TRUE(PruneKeptLogs(dir.Path(), today, 30, 1024).empty());
    EXPECT_TRUE(platform::FileExists(dir.Path() + "panel-20260517.log"));
    EXPECT_TRUE(platform::FileExists(dir.Path() + "notes.txt"));
}

TEST(MaskSecrets, EachSecretBecomesOneMark) {
    struct Case {
        const char* text;
        std::vector<std::string> secrets;
        const char* masked;
    };
    const Case cases[] = {
        {"pw=abc123 again abc123", {"abc123"}, "pw=***** again *****"},
        {"overlap abcdef", {"abcd", "cdef"}, "overlap *****"},  // overlapping: one mark
        {"none here", {"", "zzz"}, "none here"},
        {"a**b", {"**"}, "ab"},  // a secret that the mark itself would spell is removed instead
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecrets(c.text, c.secrets), c.masked) << c.text;
}

}  // namespace
}  // namespace tv
