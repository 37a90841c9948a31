#include "core/Text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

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

TEST(RandomString, GivesNPlusOneLettersAndDigits) {
    for (int n : {-7, -1, 0, 1, 10, 300}) {
        const std::string text = RandomString(n);
        EXPECT_EQ(text.size(), static_cast<std::size_t>(n < 0 ? 0 : n + 1)) << n;
        for (char c : text) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << n << ": " << text;
        // Nothing a reader could take for another character.
        EXPECT_EQ(text.find_first_of("0Oo1lIij"), std::string::npos) << text;
    }
    EXPECT_NE(RandomString(10), RandomString(10));
}

// A chi-square test over the 54 characters: a modulo bias (the first 40
// characters a quarter more likely) scores several hundred; a uniform source
// stays near 53, and above 160 with a probability below one in a billion.
TEST(RandomString, EveryCharacterIsEquallyLikely) {
    const std::string alphabet = "23456789abcdefghkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    const int draws = 54 * 2000;
    std::map<char, int> counts;
    for (char c : RandomString(draws - 1)) ++counts[c];
    ASSERT_EQ(counts.size(), alphabet.size());
    double chiSquare = 0;
    for (char c : alphabet) {
        const double expected = draws / 54.0;
        chiSquare += (counts[c] - expected) * (counts[c] - expected) / expected;
    }
    EXPECT_LT(chiSquare, 160.0);
}

}  // namespace
}  // namespace tv
