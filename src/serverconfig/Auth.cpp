#include "serverconfig/Auth.h"

#include <array>
#include <cstddef>

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "core/WindowsCommandLine.h"
#include "platform/Platform.h"
#include "serverconfig/Templates.h"
#include "stack/Language.h"

namespace tv {

void ApplyApacheAuth(Context& ctx) {
    const UserConfigurationRecord& user = ctx.UserConfiguration;
    const ApacheConfigRecord& apache = ctx.ApacheConfig;
    const ProductSystemConfigRecord& product = ctx.ProductSystemConfig;

    // From here on the file holds no account; htpasswd adds the current one.
    platform::WriteFile(apache.PasswordFile, "");

    if (user.EnableApacheAuth) {
        const std::string& password = user.ApacheAuthPassword;
        const std::string commandLine = apache.HtpasswdExe + " " + QuoteWindowsArgument("-b") + " " +
                                        QuoteWindowsArgument(apache.PasswordFile) + " " +
                                        QuoteWindowsArgument(user.ApacheAuthAccount) + " " +
                                        QuoteWindowsArgument(password);
        // The runner keeps the password, also in its quoted form, out of the trace.
        ExecuteCommand(ctx, commandLine, false, true, {password});
    }

    FixConfigFile(ctx, apache.AccessFileDir + "default.tvaccess", product.Dir + "www/.tvaccess");
    FixConfigFile(ctx, apache.AccessFileDir + "adminer.tvaccess", apache.AdminerDir + ".tvaccess");
    FixConfigFile(ctx, apache.AccessFileDir + "htdocs.tvaccess", apache.HtdocsDir + ".tvaccess");
    if (!product.ProVersion.empty())
        FixConfigFile(ctx, apache.AccessFileDir + "pro.tvaccess", product.ProDir + "www/.tvaccess");

    UpdateApacheAuthInfo(ctx);
}

AuthRow ComputeAuthRow(const Context& ctx) {
    const UserConfigurationRecord& user = ctx.UserConfiguration;
    AuthRow row;
    row.enabled = user.EnableApacheAuth;
    row.labelText = FormatText(Translate(ctx, "ui/apacheInfoLabel", "用户名:%s 密码:%s"),
                               {user.ApacheAuthAccount, user.ApacheAuthPassword});
    row.maroon = user.EnableApacheAuth;
    row.changeEnabled = user.EnableApacheAuth;
    return row;
}

void UpdateApacheAuthInfo(Context& ctx) {
    if (ctx.MainView) ctx.MainView->ApplyAuthRow(ComputeAuthRow(ctx));
}

bool HtpasswdCanTake(const std::string& text, bool account) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || (account && c == ':')) return false;
    }
    return true;
}

std::string RandomString(int n) {
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr unsigned kSize = sizeof kAlphabet - 1;  // 62
    // Bytes at or above the largest multiple of 62 are dropped, so that every
    // character is equally likely.
    constexpr unsigned kLimit = 256 / kSize * kSize;  // 248
    static_assert(kSize == 62);

    std::string result;
    if (n < 0) return result;
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    result.reserve(count);
    std::array<unsigned char, 64> pool{};
    std::size_t used = pool.size();
    while (result.size() < count) {
        if (used == pool.size()) {
            platform::SecureRandom(pool.data(), pool.size());
            used = 0;
        }
        unsigned byte = pool[used++];
        if (byte < kLimit) result += kAlphabet[byte % kSize];
    }
    return result;
}

void apacheAuthToggleChange(Context& ctx, bool checked) {
    ctx.UserConfiguration.EnableApacheAuth = checked;
    ApplyApacheAuth(ctx);
}

}  // namespace tv
