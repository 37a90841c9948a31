/*
 * Single lines go straight into ParseIniLine, with no file and no section context, and the kind,
 * name and value it returns are compared. Brackets are looked for first, then a word before '='; a
 * line with neither is None, with name and value empty. The last test repeats this with megabyte
 * lines.
 */
#include "core/IniLine.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using Kind = IniLine::Kind;

TEST(ParseIniLine, SectionAndKeyRules) {
    struct Case {
        std::string line;
        Kind kind;
        std::string name;
        std::string value;
    };
    // In "=a b=c" the first '=' has no word before it, so the second one separates b from c. "] ["
    // is None because its last ']' stands before its first '['. "# note = x" is a Key here: the
    // parser knows no comments, so a caller that wants them skipped must do so before the call.
    const std::vector<Case> cases = {
        {"[product]", Kind::Section, "product", ""},
        {"[ product ]", Kind::Section, " product ", ""},
        {"x [a] y ]", Kind::Section, "a] y ", ""},
        {"name = [draft]", Kind::Section, "draft", ""},
        {"[]", Kind::None, "", ""},
        {"[]]", Kind::Section, "]", ""},
        {"] [", Kind::None, "", ""},
        {"id = tarvo", Kind::Key, "id", "tarvo"},
        {"title=My Site ; beta", Kind::Key, "title", "My Site ; beta"},
        {"q = \"quoted\"", Kind::Key, "q", "\"quoted\""},
        {"query = a=b", Kind::Key, "query", "a=b"},
        {"my.key = 5", Kind::Key, "key", "5"},
        {"a b = c", Kind::Key, "b", "c"},
        {"=a b=c", Kind::Key, "b", "c"},
        {"# note = x", Kind::Key, "note", "x"},
        {"initbat =", Kind::Key, "initbat", ""},
        {"key\t=\t\tvalue", Kind::Key, "key", "value"},
        {"中文 = 值", Kind::None, "", ""},
        {"x ; comment", Kind::None, "", ""},
        {"", Kind::None, "", ""},
    };
    for (const Case& c : cases) {
        IniLine parsed = ParseIniLine(c.line);
        EXPECT_EQ(parsed.kind, c.kind) << c.line;
        EXPECT_EQ(parsed.name, c.name) << c.line;
        EXPECT_EQ(parsed.value, c.value) << c.line;
    }
}

// Long lines that nearly match must not cost more than a pass each.
TEST(ParseIniLine, MegabyteLinesStayCheap) {
    const std::size_t size = 1 << 20;
    EXPECT_EQ(ParseIniLine(std::string(size, 'a')).kind, Kind::None);
    std::string words;
    while (words.size() < size) words += "ab ";
    EXPECT_EQ(ParseIniLine(words).kind, Kind::None);
    EXPECT_EQ(ParseIniLine(std::string(size, '[')).kind, Kind::None);
    // The first '=' after k separates, so the whole run of '=' behind it is the value.
    IniLine key = ParseIniLine(std::string(size, ' ') + "k=" + std::string(size, '='));
    EXPECT_EQ(key.kind, Kind::Key);
    EXPECT_EQ(key.value.size(), size);
}

}  // namespace
}  // namespace tv
