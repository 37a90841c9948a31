#include "serverconfig/Auth.h"

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "serverconfig/Templates.h"
#include "stack/CommandTimeouts.h"
#include "stack/Language.h"

namespace tv {

bool ApplyApacheAuth(Context& ctx) {
    const UserConfigurationRecord& user = ctx.UserConfiguration;
    const ApacheConfigRecord& apache = ctx.ApacheConfig;
    const ProductSystemConfigRecord& product = ctx.ProductSystemConfig;

    // From here on the file holds no account; htpasswd adds the current one.
    // The login hashes are for the service (SYSTEM) and administrators only.
    platform::WriteFile(apache.PasswordFile, "", platform::FileAccess::ServiceSecret);

    // Never to be kept or reported, from here on (also while the login is off).
    ctx.log.Secrets().Add(user.ApacheAuthPassword);
    bool accountWritten = true;
    if (user.EnableApacheAuth) {
        const std::string& password = user.ApacheAuthPassword;
        const std::string commandLine = apache.HtpasswdExe + " " + QuoteWindowsArgument("-b") + " " +
                                        QuoteWindowsArgument(apache.PasswordFile) + " " +
                                        QuoteWindowsArgument(user.ApacheAuthAccount) + " " +
                                        QuoteWindowsArgument(password);
        // The runner keeps the password, also in its quoted form, out of the
        // trace. Waited for: its exit code tells whether the account is in.
        CommandOutput output;
        bool inTime = true;
        try {
            output = ExecuteCommand(ctx, commandLine, true, true, std::chrono::seconds(30), {password});
        } catch (const CommandTimeout& timeout) {
            LogCommandTimeout(ctx, timeout);
            inTime = false;
            output = timeout.Output();
        }
        std::string written;
        accountWritten =
            inTime && output.exitCode == 0 && platform::ReadFile(apache.PasswordFile, written) && !written.empty();
        // htpasswd writes into the file, which keeps its list; a tool that
        // replaces the file instead leaves the folder's, so it is set again.
        if (accountWritten) platform::WriteFile(apache.PasswordFile, written, platform::FileAccess::ServiceSecret);
        if (!accountWritten) {
            // Only the exit code: the tool's own words might repeat the password.
            const std::string message =
                FormatText(Translate(ctx, "message/htpasswdFailed",
                                     "无法设置访问账号（htpasswd 退出码 %s），网站会拒绝所有登录。"
                                     "请检查 apache\\bin\\htpasswd.exe 后重新设置访问账号。"),
                           {output.exitCode});
            ctx.log.LogMessage(message);
            ctx.prompts.ShowMessage(message);
        }
    }
    // Known before the access files are written, which may fail on their own.
    ctx.ApacheAuthFailed = !accountWritten;

    FixConfigFile(ctx, apache.AccessFileDir + "default.tvaccess", product.Dir + "www/.tvaccess");
    FixConfigFile(ctx, apache.AccessFileDir + "adminer.tvaccess", apache.AdminerDir + ".tvaccess");
    FixConfigFile(ctx, apache.AccessFileDir + "htdocs.tvaccess", apache.HtdocsDir + ".tvaccess");
    if (!product.ProVersion.empty())
        FixConfigFile(ctx, apache.AccessFileDir + "pro.tvaccess", product.ProDir + "www/.tvaccess");

    return accountWritten;
}

bool HtpasswdCanTake(const std::string& text, bool account) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || (account && c == ':')) return false;
    }
    return true;
}

void apacheAuthToggleChange(Context& ctx, bool checked) {
    const bool wasOn = ctx.UserConfiguration.EnableApacheAuth;
    ctx.UserConfiguration.EnableApacheAuth = checked;
    const bool applied = ApplyApacheAuth(ctx);
    // Opening the site to anyone who can reach it is never done without a word.
    if (wasOn && !checked)
        ctx.log.LogMessage(Translate(ctx, "message/apacheAuthOff",
                                     "已关闭 Apache 用户访问验证：网站目录现在无需登录即可访问。"));
    // Closing it again is said too, once the login is in effect.
    if (!wasOn && checked && applied)
        ctx.log.LogFormat(Translate(ctx, "message/apacheAuthOn",
                                    "已开启 Apache 用户访问验证：访问网站目录需要登录（用户名 %s）。"),
                          {ctx.UserConfiguration.ApacheAuthAccount});
}

}  // namespace tv
