#include "core/Text.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(SplitLines, TakesEveryLineEnd) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"\n\n", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
        EXPECT_EQ(SplitLineViews(c.text), std::vector<std::string_view>(c.lines.begin(), c.lines.end())) << c.text;
    }
}

TEST(Trim, RemovesControlCharactersAndBlanks) {
    EXPECT_EQ(Trim(" \t\x01 a b \r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
}

TEST(RemoveSecrets, RemovesEveryOccurrence) {
    EXPECT_EQ(RemoveSecrets("htpasswd -b f acct pw and pw", {"pw", ""}), "htpasswd -b f acct  and ");
    EXPECT_EQ(RemoveSecrets("aaaa", {"aa"}), "");
    // What is left around a removed secret must not join into the secret.
    EXPECT_EQ(RemoveSecrets("-ppww-", {"pw"}), "--");
    EXPECT_EQ(RemoveSecrets("a1b", {"ab", "1"}), "");
}

}  // namespace
}  // namespace tv
