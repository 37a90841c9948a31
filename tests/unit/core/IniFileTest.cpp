/*
 * Ini text is written to a file in a temporary folder, loaded by the TIniFile constructor or
 * LoadFromFile, and read back with ReadValue as section, slash, key. A miss returns the caller's
 * default, so the tests pass a marker as default and compare against it. The cases cover how lines
 * are read, what a load reports and leaves in the table, and megabyte-long or random input.
 */
#include "core/TIniFile.h"

#include <gtest/gtest.h>

#include <random>

#include "support/Fakes.h"

namespace tv {
namespace {

// No test file holds this text as a value, so getting it back proves a miss. A key with an empty
// value gives it too, so the two cannot be told apart through ReadValue.
const std::string kDefault = "<default>";

// The name needs its slash: keys before any section have an empty section name, so "debug = 1" at
// the top is found as "/debug" and not as "debug".
struct Lookup {
    std::string name;
    std::string expected;  // kDefault when the lookup must miss
};

struct LineCase {
    const char* rule;
    std::string content;
    std::vector<Lookup> lookups;
};

TEST(IniFile, LineRules) {
    // In "x[a]b]y" the first '[' and the last ']' enclose "a]b", so the next line's k is read as
    // "a]b/k". In "name = [draft]" the same rule beats the '=': the line opens section draft, and
    // the id after it leaves product.
    const LineCase cases[] = {
        {"section and key, any letter case", "[product]\nid = tarvo",
         {{"product/id", "tarvo"}, {"PRODUCT/ID", "tarvo"}, {"id", kDefault}}},
        {"trimmed; later ';' belongs to the value", "[product]\n \t title=My Site ; beta  \t",
         {{"product/title", "My Site ; beta"}}},
        {"quotes stay", "[s]\nname = \"x y\"", {{"s/name", "\"x y\""}}},
        {"the first '=' after the key separates", "[s]\nquery = a=b", {{"s/query", "a=b"}}},
        {"the key is the word run before '='", "[s]\nmy.key = 5\na b = c\n-- dash = d",
         {{"s/key", "5"}, {"s/my.key", kDefault}, {"s/b", "c"}, {"s/dash", "d"}}},
        {"blanks around '='", "[s]\nk\t=\tv\nn=", {{"s/k", "v"}, {"s/n", kDefault}}},
        {"brackets anywhere make a section line", "[product]\nname = [draft]\nid = x",
         {{"draft/id", "x"}, {"product/name", kDefault}, {"product/id", kDefault}}},
        {"first '[' to last ']'", "x[a]b]y\nk = 1", {{"a]b/k", "1"}}},
        {"spaces inside brackets are kept", "[ product ]\nid = x", {{" product /id", "x"}, {"product/id", kDefault}}},
        {"'[]' is skipped", "[s]\n[]\nid = x", {{"s/id", "x"}}},
        {"comments and lines without '='", "; a = 1\n# b = 2\n   ;c = 3\nx ; comment\n[s]\n#d=4",
         {{"/a", kDefault}, {"/b", kDefault}, {"/c", kDefault}, {"/x", kDefault}, {"s/d", kDefault}}},
        {"keys before any section", "debug = 1\n[s]", {{"/debug", "1"}, {"debug", kDefault}}},
        {"empty value reads as the default", "[product]\ninitbat =", {{"product/initbat", kDefault}}},
        {"every line end", "a=1\r\nb=2\rc=3\nd=4\r\n", {{"/a", "1"}, {"/b", "2"}, {"/c", "3"}, {"/d", "4"}}},
        {"bytes unconverted; a byte-order mark stays in the first line", "\xEF\xBB\xBFk=中文\n[语言]\n键=x\nv=é",
         {{"/k", "中文"}, {"语言/v", "é"}}},
        {"a repeated name takes the later value and reading goes on", "[UI]\nk=1\n[ui]\nK=2\nafter=3",
         {{"ui/k", "2"}, {"UI/after", "3"}}},
    };
    test::TempDir dir;
    for (const LineCase& c : cases) {
        // The same file name is rewritten for each case; a fresh TIniFile keeps keys of the case
        // before from answering a lookup.
        TIniFile ini(dir.Write("config.ini", c.content));
        for (const Lookup& lookup : c.lookups)
            EXPECT_EQ(ini.ReadValue(lookup.name, kDefault), lookup.expected) << c.rule << ": " << lookup.name;
    }
}

TEST(IniFile, LoadResultAndFailedLoadsKeepTheTable) {
    test::TempDir dir;
    TIniFile ini;
    EXPECT_EQ(ini.ReadValue("/a", kDefault), kDefault);
    EXPECT_TRUE(ini.LoadFromFile(dir.Write("one.ini", "a=1")));
    // A repeated name is no load failure: "a" and "A" are one key, and the later 2 wins.
    EXPECT_TRUE(ini.LoadFromFile(dir.Write("repeat.ini", "a=1\nA=2")));
    EXPECT_FALSE(ini.LoadFromFile(dir.Path() + "missing.ini"));
    EXPECT_FALSE(ini.LoadFromFile(dir.Write("empty.ini", "")));
    EXPECT_FALSE(ini.LoadFromFile(dir.Path()));  // a folder
    // The 2 comes from repeat.ini, three failed loads earlier: a missing file, an empty file and a
    // folder each return false and leave the table alone.
    EXPECT_EQ(ini.ReadValue("/a", kDefault), "2");
    // A new file replaces the whole table.
    EXPECT_TRUE(ini.LoadFromFile(dir.Write("blank.ini", "\n")));
    // A single line end is enough for the load to succeed, unlike the empty file above, and the
    // table it brings in has no keys.
    EXPECT_EQ(ini.ReadValue("/a", kDefault), kDefault);
    // The constructor has no result to return: a missing file just gives a table in which lookups
    // miss.
    EXPECT_EQ(TIniFile(dir.Path() + "missing.ini").ReadValue("/a", kDefault), kDefault);
}

TEST(IniFile, HostileFilesLoadWithoutCrashing) {
    const std::size_t mb = 1 << 20;
    test::TempDir dir;
    // Long lines that make backtracking matchers recurse or go quadratic.
    TIniFile longValue(dir.Write("value.ini", "[s]\nk = " + std::string(mb, 'x')));
    EXPECT_EQ(longValue.ReadValue("s/k", kDefault).size(), mb);
    std::string words;
    // The loop stops at the first multiple of three bytes that reaches a megabyte: 349,526 words,
    // 1,048,578 bytes.
    for (std::size_t i = 0; words.size() < mb; ++i) words += "ab ";
    // Each long line, then a key that must still be read: the section it
    // falls in is the one the long line opened, if any.
    const struct {
        // Only the fourth line opens a section: after its '[' come a megabyte of ']', the last one
        // closes, and the remaining mb - 1 are the name. The run of '[' has no ']' to close it,
        // and the blanks before '=' hold no word, so they give no key.
        std::string line, section;
    } longLines[] = {{std::string(mb, 'a'), ""},
                     {words, ""},
                     {std::string(mb, '['), ""},
                     {"[" + std::string(mb, ']'), std::string(mb - 1, ']')},
                     {std::string(mb, ' ') + "=", ""},
                     {words + "= end", ""}};
    for (const auto& c : longLines) {
        TIniFile ini;
        EXPECT_TRUE(ini.LoadFromFile(dir.Write("long.ini", c.line + "\nafter = 1")));
        // An empty section makes the lookup "/after". The message shows only the first eight bytes
        // of the megabyte line.
        EXPECT_EQ(ini.ReadValue(c.section + "/after", kDefault), "1") << c.line.substr(0, 8) << "…";
    }
    TIniFile ini(dir.Write("long.ini", words + "= end"));
    EXPECT_EQ(ini.ReadValue("/ab", kDefault), "end");

    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string binary(mb, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    TIniFile fromBinary;
    // Only the load result is checked, since random bytes may or may not form keys.
    EXPECT_TRUE(fromBinary.LoadFromFile(dir.Write("binary.ini", binary)));
}

}  // namespace
}  // namespace tv
