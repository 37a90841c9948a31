/*
 * Checks splitting a Windows command line into arguments and quoting one argument for it.
 * Splitting is held against documented examples and recorded system outputs, both read from
 * fixture files, and then against a table of awkward lines. Quoting has its own table, and a
 * random test joins the two: what QuoteWindowsArgument writes, SplitWindowsCommandLine must read
 * back unchanged.
 */
#include "platform/WindowsCommandLine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "support/Fakes.h"

namespace tv {
namespace {

using Argv = std::vector<std::string>;

// A file that cannot be opened is recorded as a failure and yields no lines. The callers then stop
// at their own checks that there is something to compare, so a lost fixture does not pass as a
// test without cases.
std::vector<std::string> ReadFixtureLines(const std::string& name) {
    std::ifstream file(std::string(TV_FIXTURES_DIR) + "/windows-outputs/argv/" + name);
    EXPECT_TRUE(file) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// The documented C runtime examples: arguments after the program name.
TEST(SplitWindowsCommandLine, FollowsTheDocumentedRuntimeExamples) {
    auto lines = ReadFixtureLines("doc_examples.tsv");
    ASSERT_GT(lines.size(), 1u);
    // Starts at 1 because the first row is not an example. In the others the second column is the
    // command line and the third its arguments as a JSON array.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> columns;
        std::stringstream row(lines[i]);
        for (std::string column; std::getline(row, column, '\t');) columns.push_back(column);
        ASSERT_GE(columns.size(), 3u) << lines[i];
        Argv expected = nlohmann::json::parse(columns[2]).get<Argv>();
        // The examples leave out the program name, which follows other quoting rules. A plain
        // "prog" is put in front on both sides so that the example is read as arguments.
        expected.insert(expected.begin(), "prog");
        EXPECT_EQ(SplitWindowsCommandLine("prog " + columns[1]), expected) << columns[1];
    }
}

// Real CommandLineToArgvW outputs, which show the program-name rules: a
// quoted name ends at the next quote, an unquoted one at the next blank, and
// backslashes and quotes inside it are plain characters.
TEST(SplitWindowsCommandLine, ProgramNameMatchesRealOutputs) {
    std::regex commandPattern(R"(^(?:Command-line:|Example command line: )(.*)$)");
    std::regex argPattern(R"(^\s*argv\[(\d+)\]\s+(.*)$)");
    for (const char* name : {"commandlinetoargvw_output_issue3697_first_token_rules.txt",
                             "commandlinetoargvw_output_issue3291.txt"}) {
        std::vector<std::pair<std::string, Argv>> cases;
        // A command line opens a case and the argv lines after it fill that case. Argument lines
        // before the first command line are ignored, as are lines that match neither pattern.
        for (const std::string& line : ReadFixtureLines(name)) {
            std::smatch match;
            if (std::regex_match(line, match, commandPattern)) cases.push_back({match[1], {}});
            else if (std::regex_match(line, match, argPattern) && !cases.empty()) cases.back().second.push_back(match[2]);
        }
        ASSERT_FALSE(cases.empty()) << name;
        for (const auto& [commandLine, expected] : cases) {
            Argv argv = SplitWindowsCommandLine(commandLine);
            ASSERT_FALSE(argv.empty()) << commandLine;
            // The program name is compared for every recorded line, even where the rest is left
            // out below.
            EXPECT_EQ(argv[0], expected[0]) << commandLine;
            // CommandLineToArgvW ends a quoted run at a doubled quote; the C
            // runtime since 2008 reads it as a literal quote inside the run
            // (the documented example above), so only runs without one are
            // compared in full.
            if (commandLine.find("\"\"") == std::string::npos) {
                EXPECT_EQ(argv, expected) << commandLine;
            }
        }
    }
}

TEST(SplitWindowsCommandLine, NastyCases) {
    // Backslashes count only before a quote: four of them and a quote give two backslashes and
    // open a quoted run, while those in \\server\share stay as they are. A quoted program name
    // ends at its quote, so "quoted"next is already two arguments. A blank line gives no arguments
    // at all.
    const std::vector<std::pair<std::string, Argv>> cases = {
        {"", {}},
        {" \t ", {}},
        {"prog", {"prog"}},
        {"  prog   a\t\tb  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" -k install", {"C:\\Program Files\\x.exe", "-k", "install"}},
        {"\"quoted\"next arg", {"quoted", "next", "arg"}},
        {"\"unterminated program", {"unterminated program"}},
        {"\"\" a", {"", "a"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"\" \"\" x", {"prog", "", "", "x"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},
        {"prog \"\"\"\"", {"prog", "\""}},
        {"prog \\\"", {"prog", "\""}},
        {"prog a\\\\", {"prog", "a\\\\"}},
        {"prog \\\\\\\\\"a b\"", {"prog", "\\\\a b"}},
        {"prog \\\\server\\share", {"prog", "\\\\server\\share"}},
        {"prog \"trailing backslash\\\\\"", {"prog", "trailing backslash\\"}},
        {"prog \"unterminated arg", {"prog", "unterminated arg"}},
        {"prog --password=\"p w\" -e \"select 1;\"", {"prog", "--password=p w", "-e", "select 1;"}},
        {"cmd.exe /c \"start services.msc\"", {"cmd.exe", "/c", "start services.msc"}},
        {"prog 中文 \"带 空格\"", {"prog", "中文", "带 空格"}},
    };
    for (const auto& [commandLine, expected] : cases) EXPECT_EQ(SplitWindowsCommandLine(commandLine), expected) << commandLine;
}

TEST(QuoteWindowsArgument, QuotesOnlyWhenNeeded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\""},
        {"abc", "abc"},
        {"C:\\dir\\file.txt", "C:\\dir\\file.txt"},
        {"a\\", "a\\"},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"a\"b", "\"a\\\"b\""},
        {"a b\\", "\"a b\\\\\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
    };
    for (const auto& [argument, expected] : cases) EXPECT_EQ(QuoteWindowsArgument(argument), expected) << argument;
}

// Whatever an argument holds, quoting it and splitting gives it back, and it
// never turns into more than one argument.
TEST(QuoteWindowsArgument, RoundTripsRandomArguments) {
    // Weighted towards blanks, quotes and backslashes, whose combinations are the hard part; the
    // newline and vertical tab must survive too.
    const std::string alphabet = "ab \t\"\\\n\v;&|=x";
    // A fixed seed repeats the same arguments on each run, so a failure can be reproduced.
    std::mt19937 random(20240517);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // Length 0 is wanted: an empty argument has to be written as a pair of quotes, or it would
    // vanish when split.
    std::uniform_int_distribution<int> length(0, 10);
    std::uniform_int_distribution<int> count(1, 4);
    for (int round = 0; round < 20000; ++round) {
        Argv arguments;
        std::string commandLine = "prog";
        for (int k = count(random); k > 0; --k) {
            std::string argument;
            for (int n = length(random); n > 0; --n) argument += alphabet[pick(random)];
            arguments.push_back(argument);
            commandLine += " " + QuoteWindowsArgument(argument);
        }
        Argv argv = SplitWindowsCommandLine(commandLine);
        // The program name is dropped before comparing. Comparing whole lists also catches an
        // argument that was split in two or merged with its neighbour.
        ASSERT_EQ(Argv(argv.begin() + 1, argv.end()), arguments) << commandLine;
    }
}

}  // namespace
}  // namespace tv
