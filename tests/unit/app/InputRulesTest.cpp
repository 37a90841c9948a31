/*
 * Checks the input rules as plain functions, without a dialog. A port field first filters
 * characters as they are typed; on confirmation the text is parsed and the pair of ports, or the
 * account and password, is validated. The validators return an empty optional for usable input and
 * otherwise the finished message for the user. They take the context because the wording comes
 * from its language catalogue, and the tests that set no catalogue expect the Chinese texts.
 */
#include <gtest/gtest.h>

#include "app/InputRules.h"
#include "support/Fakes.h"

namespace tv {
namespace {

using test::FakeWorld;

// The whole text must be digits with a value from 1 to 65535; leading zeros do not count.
// 4294967376 is 2^32 + 80, so a parser that wrapped at 32 bits would wrongly take it as port 80.
TEST(InputRules, APortIsAWholeNumberFrom1To65535) {
    struct Case {
        const char* text;
        std::optional<int> port;
    } cases[] = {
        // A sign is no digit: the fields refuse it as it is typed, and so does the rule.
        {"80", 80},       {"1", 1},         {"65535", 65535}, {"08080", 8080}, {"+3306", {}},
        {"0", {}},        {"00", {}},       {"65536", {}},    {"99999", {}},   {"4294967376", {}},
        {"", {}},         {"+", {}},        {"-1", {}},       {" 80", {}},     {"80 ", {}},
        {"8o", {}},       {"0x50", {}},     {"80.0", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParsePort(c.text), c.port) << '"' << c.text << '"';
}

// Only characters are judged here, not the value. "", "0" and "99999" must pass, because a field
// is empty or incomplete while the user edits it; ParsePort refuses all three later.
TEST(InputRules, APortFieldTakesDigitsOnly) {
    for (const char* taken : {"", "0", "8080", "0000080", "99999"}) EXPECT_TRUE(PortFieldAccepts(taken)) << taken;
    for (const char* refused : {"+", "+80", "-1", "8 0", "80.", "8a", "\xef\xbc\x98\xef\xbc\x90" /* full-width 80 */})
        EXPECT_FALSE(PortFieldAccepts(refused)) << refused;
}

// The checks run in order: Apache's port, MySQL's port, then whether they are equal. That is why
// "0" with "0" names the Apache field and not the clash. Equality compares the parsed numbers, so
// "8080" and "08080" clash, and the message shows 8080 without the zero.
TEST(InputRules, PortSettingsNameTheFieldAndTheReason) {
    FakeWorld w;
    struct Case {
        const char* apache;
        const char* mysql;
        std::optional<std::string> refusal;
    } cases[] = {
        {"8080", "3307", {}},
        {"80", "3306", {}},
        {"8080", "03307", {}},  // leading zeros are accepted
        {"1", "65535", {}},     // the edges are ports (beyond the arrows' range)
        {"0", "3306", "“apache 端口”必须是 1 到 65535 之间的整数。"},
        {"99999", "3306", "“apache 端口”必须是 1 到 65535 之间的整数。"},
        {"65536", "3307", "“apache 端口”必须是 1 到 65535 之间的整数。"},
        {"", "3306", "“apache 端口”必须是 1 到 65535 之间的整数。"},
        {"8080", "0", "“mysql 端口”必须是 1 到 65535 之间的整数。"},
        {"80", "65536", "“mysql 端口”必须是 1 到 65535 之间的整数。"},
        {"8080", "99999", "“mysql 端口”必须是 1 到 65535 之间的整数。"},
        {"8080", "4294967296", "“mysql 端口”必须是 1 到 65535 之间的整数。"},  // beyond 32 bits
        {"8080", "", "“mysql 端口”必须是 1 到 65535 之间的整数。"},
        {"80", "abc", "“mysql 端口”必须是 1 到 65535 之间的整数。"},
        {"8080", "33o7", "“mysql 端口”必须是 1 到 65535 之间的整数。"},
        // The first field that cannot work is named.
        {"0", "0", "“apache 端口”必须是 1 到 65535 之间的整数。"},
        {"3307", "3307", "Apache 和 MySQL 不能使用同一个端口（3307）。"},
        {"03307", "3307", "Apache 和 MySQL 不能使用同一个端口（3307）。"},
        {"8080", "08080", "Apache 和 MySQL 不能使用同一个端口（8080）。"},
        {"80", "+3307", "“mysql 端口”必须是 1 到 65535 之间的整数。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidatePortSettings(w.ctx, c.apache, c.mysql), c.refusal) << c.apache << " / " << c.mysql;
}

// The order of the checks decides the message. "c1\xC2\x85" is a control character outside ASCII,
// and it gets the control character message, so that check comes before the one for English
// characters. The length limit is inclusive: 255 characters pass, 256 do not.
TEST(InputRules, AnAccountThePasswordFileCanHold) {
    FakeWorld w;
    const std::string longest(255, 'a');
    struct Case {
        // These are std::string, not const char*, so that an account can hold a zero byte. The
        // explicit length 5 in that case keeps the "x" after it; without it the text would end at
        // "nul" and be a valid name.
        std::string account, password;
        std::optional<std::string> refusal;
    } cases[] = {
        {"tarvo", "Abc123xyz45", {}},
        {"two words", "with \"quote\" and \\ and ~", {}},
        // htpasswd would store other bytes than a browser sends.
        {"管理员", "x", "用户名和密码只能包含英文字母、数字和英文标点（服务器无法验证其他字符），用户名中不能有冒号（:）。"},
        {"tarvo", "pässword", "用户名和密码只能包含英文字母、数字和英文标点（服务器无法验证其他字符），用户名中不能有冒号（:）。"},
        {longest, "x", {}},
        {"", "x", "用户名或密码不能为空。"},
        {"tarvo", "", "用户名或密码不能为空。"},
        {"", "", "用户名或密码不能为空。"},
        {"bad:name", "x", "用户名不能包含冒号（:）。"},
        {":", "x", "用户名不能包含冒号（:）。"},
        {"line\nbreak", "x", "用户名不能包含换行、制表符等控制字符。"},
        {"tab\there", "x", "用户名不能包含换行、制表符等控制字符。"},
        {std::string("nul\0x", 5), "x", "用户名不能包含换行、制表符等控制字符。"},
        {"del\x7F", "x", "用户名不能包含换行、制表符等控制字符。"},
        {"c1\xC2\x85", "x", "用户名不能包含换行、制表符等控制字符。"},
        {longest + "a", "x", "用户名太长：最多 255 个字符。"},
        {"tarvo", "pass\r\nword", "密码不能包含换行、制表符等控制字符。"},
        {"tarvo", "pass\tword", "密码不能包含换行、制表符等控制字符。"},
        // A colon is fine in the password: the file keeps only its hash.
        {"tarvo", "pa:ss", {}},
    };
    // Only the first 20 bytes of the account are printed, which keeps a failure on the
    // 256-character name readable.
    for (const Case& c : cases)
        EXPECT_EQ(ValidateAuthAccount(w.ctx, c.account, c.password), c.refusal) << c.account.substr(0, 20);
}

// The field's name is put together from "mysql " and the catalogue's "ui/port", then replaces the
// %s of the message. Apache's "80" is valid, so the refusal is about MySQL's "0". The colon
// message has no placeholder and comes out unchanged.
TEST(InputRules, RefusalsComeInTheUsersLanguage) {
    FakeWorld w;
    w.ctx.Language.Catalogue = std::make_unique<NameValueTable>();
    w.ctx.Language.Catalogue->Set("ui/port", "Port");
    w.ctx.Language.Catalogue->Set("message/portInvalid", "“%s” must be a whole number from 1 to 65535.");
    w.ctx.Language.Catalogue->Set("message/accountColon", "The user name may not contain a colon (:).");
    EXPECT_EQ(ValidatePortSettings(w.ctx, "80", "0"), "“mysql Port” must be a whole number from 1 to 65535.");
    EXPECT_EQ(ValidateAuthAccount(w.ctx, "a:b", "x"), "The user name may not contain a colon (:).");
}

}  // namespace
}  // namespace tv
