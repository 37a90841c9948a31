/*
 * Pins down the exact text that the formatter, the activity log and the debug console produce, and
 * how the name table treats letter case. The log and console tests put a recording sink behind the
 * class and compare what arrived there with a literal, so line breaks count as much as words. The
 * console's output depends both on the mode given to it and on whether its sink is still shown.
 */
#include <gtest/gtest.h>

#include "core/ActivityLog.h"
#include "core/DebugConsole.h"
#include "core/Format.h"
#include "core/NameValueTable.h"
#include "support/Fakes.h"

namespace tv {
namespace {

TEST(FormatText, FillsTextAndNumbers) {
    EXPECT_EQ(FormatText("控制面板 %s", {"1.3.3"}), "控制面板 1.3.3");
    EXPECT_EQ(FormatText("%s版本：%s", {"php", "PHP 8.2"}), "php版本：PHP 8.2");
    EXPECT_EQ(FormatText("port %d, %s", {80, "ok"}), "port 80, ok");
    EXPECT_EQ(FormatText("100%%", {}), "100%");
    // A whole number given to "%s" appears in decimal; extra arguments are ignored.
    EXPECT_EQ(FormatText("端口:%s", {3306, "unused"}), "端口:3306");
    EXPECT_EQ(FormatText("%d", {-7}), "-7");
}

TEST(FormatText, HostilePatternsRaiseInsteadOfCrashing) {
    // Each pattern gets one text: "%s %s %s" runs out of arguments, "%d" meets a text instead of a
    // number, and "abc%" ends before a conversion letter.
    for (const char* pattern : {"%n", "%x", "%s %s %s", "%", "abc%", "%.1000000s", "%d"}) {
        EXPECT_THROW(FormatText(pattern, {"text"}), FormatError) << pattern;
    }
    try {
        FormatText("%s and %s", {"one"});
        FAIL();
    } catch (const FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("%s and %s"), std::string::npos);
    }
}

TEST(ActivityLog, MessagesStartOnNewLinesAndOutcomesContinueThem) {
    ActivityLog log;
    struct Sink : ILogSink {
        std::string seen;
        void OnAppend(const std::string& text) override { seen += text; }
    } sink;
    log.AttachSink(&sink);
    log.LogMessage("A");
    log.AppendLogText("B");
    log.LogMessage("C");
    log.LogMessage("");
    log.LogFormat("当前目录：%s", {"D:\\web\\"});
    // A message opens with its line break instead of closing with one, so "B" lands right behind
    // "A" and the empty message leaves a bare "\r\n".
    EXPECT_EQ(log.Text(), "\r\nAB\r\nC\r\n\r\n当前目录：D:\\web\\");
    EXPECT_EQ(sink.seen, log.Text());
    EXPECT_THROW(log.LogFormat("%s%s", {"only one"}), FormatError);
    EXPECT_EQ(log.Text(), sink.seen) << "a failed format writes nothing";
}

struct ConsoleCase {
    int mode;
    std::string expected;
};

TEST(DebugConsole, WritesOnlyInDebugModeWithHeaderAndLeadingLineBreaks) {
    for (const ConsoleCase& c : {
             ConsoleCase{0, ""},
             ConsoleCase{-1, ""},
             ConsoleCase{1, "=== Debug Console [Mode: 1] ===\r\n\r\nx: 1\r\nlabel onlytrue"},
             ConsoleCase{2, "=== Debug Console [Mode: 2] ===\r\n\r\nx: 1\r\nlabel onlytrue"},
         }) {
        test::CapturingConsole sink;
        int mode = c.mode;
        DebugConsole console(sink, mode);
        console.ConsoleLog("x", "1");
        console.ConsoleLog("label only", NoValue);
        // The false drops the leading line break, so "true" joins "label only" in the expected
        // text.
        console.ConsoleWrite(BoolText(true, "true", "false"), NoValue, false);
        EXPECT_EQ(sink.Text(), c.expected) << c.mode;
        EXPECT_EQ(sink.opened, c.mode > 0 ? 1 : 0);
        EXPECT_EQ(console.IsOpen(), c.mode > 0);
    }
    EXPECT_EQ(BoolText(false, "true", "false"), "false");
}

TEST(DebugConsole, AConsoleTheUserClosedStaysClosedAndSaysSo) {
    test::CapturingConsole sink;
    int mode = 1;
    DebugConsole console(sink, mode);
    console.ConsoleLog("before", NoValue);
    // Plays the user closing the window; the later write must neither open it again nor reach its
    // text.
    sink.shown = false;
    EXPECT_FALSE(console.IsOpen());
    console.ConsoleLog("after", NoValue);
    EXPECT_EQ(sink.opened, 1) << "a closed console came back";
    EXPECT_EQ(sink.Text().find("after"), std::string::npos);
}

TEST(NameValueTable, NamesIgnoreLetterCase) {
    NameValueTable table;
    EXPECT_TRUE(table.Set("product/id", "tarvo"));
    // Set returns true for a new name and false when it replaces an existing value, so the size
    // stays 1.
    EXPECT_FALSE(table.Set("PRODUCT/ID", "demo"));
    ASSERT_NE(table.Find("Product/Id"), nullptr);
    EXPECT_EQ(*table.Find("Product/Id"), "demo");
    EXPECT_EQ(table.Find("product/i"), nullptr);
    EXPECT_EQ(table.Size(), 1u);
}

}  // namespace
}  // namespace tv
