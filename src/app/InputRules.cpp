#include "app/InputRules.h"

#include <charconv>

#include "core/Format.h"
#include "serverconfig/Auth.h"
#include "stack/Language.h"

namespace tv {

namespace {

constexpr int kHighestPort = 65535;
// htpasswd refuses longer user names.
constexpr std::size_t kLongestAccount = 255;

// C0 controls and DEL, and the C1 controls in their UTF-8 form (C2 80..9F):
// a line break would end the entry of the password file, the others cannot
// be typed at a login prompt.
bool HasControlCharacter(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::string PortFieldName(const Context& ctx, const char* server) {
    return std::string(server) + " " + Translate(ctx, "ui/port", "端口");
}

std::string PortRefusal(const Context& ctx, const char* server) {
    return FormatText(Translate(ctx, "message/portInvalid", "“%s”必须是 1 到 65535 之间的整数。"),
                      {PortFieldName(ctx, server)});
}

}  // namespace

bool PortFieldAccepts(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<int> ParsePort(const std::string& text) {
    if (text.empty() || !PortFieldAccepts(text)) return std::nullopt;
    const char* first = text.data();
    const char* last = first + text.size();
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value < 1 || value > kHighestPort) return std::nullopt;
    return value;
}

std::optional<std::string> ValidatePortSettings(const Context& ctx, const std::string& apacheText,
                                                const std::string& mysqlText) {
    // The field labels as the dialog shows them.
    const std::optional<int> apache = ParsePort(apacheText);
    if (!apache) return PortRefusal(ctx, "apache");
    const std::optional<int> mysql = ParsePort(mysqlText);
    if (!mysql) return PortRefusal(ctx, "mysql");
    if (*apache == *mysql)
        return FormatText(Translate(ctx, "message/portsEqual", "Apache 和 MySQL 不能使用同一个端口（%s）。"),
                          {*apache});
    return std::nullopt;
}

std::optional<std::string> ValidateAuthAccount(const Context& ctx, const std::string& account,
                                               const std::string& password) {
    if (account.empty() || password.empty())
        return Translate(ctx, "message/accountAndPasswordRequired", "用户名或密码不能为空。");
    if (account.find(':') != std::string::npos)
        return Translate(ctx, "message/accountColon", "用户名不能包含冒号（:）。");
    if (HasControlCharacter(account))
        return Translate(ctx, "message/accountControlCharacters", "用户名不能包含换行、制表符等控制字符。");
    if (HasControlCharacter(password))
        return Translate(ctx, "message/passwordControlCharacters", "密码不能包含换行、制表符等控制字符。");
    // A login that htpasswd would store differently from what the browser
    // sends could never be used.
    if (!HtpasswdCanTake(account, true) || !HtpasswdCanTake(password, false))
        return Translate(ctx, kHtpasswdRefusalKey, kHtpasswdRefusalDefault);
    if (account.size() > kLongestAccount)
        return Translate(ctx, "message/accountTooLong", "用户名太长：最多 255 个字符。");
    return std::nullopt;
}

}  // namespace tv
