#include "tools/MenuCommands.h"

#include "core/CommandRunner.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "stack/BuildSettings.h"
#include "stack/Language.h"
#include "stack/UserErrors.h"

namespace tv {

std::string EncodeUserInfo(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string VisitAddress(const Context& ctx, bool withPassword) {
    const UserConfigurationRecord& user = ctx.UserConfiguration;
    std::string address = "http://";
    if (user.EnableApacheAuth) {
        // Encoded, so that an "@", "/", ":" or "#" typed into the account or the
        // password cannot move the browser (and the credentials) to another host.
        address += EncodeUserInfo(user.ApacheAuthAccount);
        if (withPassword) address += ":" + EncodeUserInfo(user.ApacheAuthPassword);
        address += "@";
    }
    return address + "127.0.0.1:" + std::to_string(ctx.ApacheConfig.Port) + "/" + ctx.ReadConfigIni("product/main", "");
}

void ButtonVisitClick(Context& ctx) {
    ctx.console.ConsoleLog("\r\nOpenUrl> " + VisitAddress(ctx, false) + "\r\n", NoValue);
    OpenInShell(ctx, VisitAddress(ctx, true), false);
}

void MenuItemDatabaseClick(Context& ctx) {
    // The statuses recorded by the last query or Start/Stop flow.
    if (ctx.ApacheConfig.Status != "running" || ctx.MysqlConfig.Status != "running") {
        ctx.prompts.ShowMessage(
            Translate(ctx, "message/stopSuccessfully", "服务已经停止，点击“启动”按钮来启动服务。"));
        return;
    }
    OpenInShell(ctx, "http://127.0.0.1:" + std::to_string(ctx.ApacheConfig.Port) + "/adminer", false);
}

std::string LinkAddress(const Context& ctx, LinkKind kind) {
    const char* key = nullptr;
    switch (kind) {
        case LinkKind::Official: key = "product/official"; break;
        case LinkKind::HelpDocument: key = "product/helpdocument"; break;
        case LinkKind::Faq: key = "product/feedback"; break;
        case LinkKind::Forum: key = "product/forum"; break;
        case LinkKind::FlowChart: return kFlowChartUrl;
        case LinkKind::Xampp: return kXamppUrl;
    }
    // A missing or empty value gives the maker's address.
    std::string address = ctx.ReadConfigIni(key, kMakerUrl);
    return address.empty() ? kMakerUrl : address;
}

void OpenLink(Context& ctx, LinkKind kind) { OpenInShell(ctx, LinkAddress(ctx, kind), false); }

std::string LogFolderPath(const Context& ctx, LogFolder folder) {
    switch (folder) {
        case LogFolder::Product: return ctx.ProductSystemConfig.LogDir;
        case LogFolder::ProductPro: return ctx.ProductSystemConfig.ProLogDir;
        case LogFolder::Apache: return ctx.ApacheConfig.LogDir;
        case LogFolder::Mysql: return ctx.MysqlConfig.Dir;
        case LogFolder::Php: return ctx.PhpConfig.LogDir;
        case LogFolder::Panel: return NativePath(ctx.OsEnvironment.Location + "runner\\logs\\");
    }
    return "";
}

void OpenLogFolder(Context& ctx, LogFolder folder) {
    std::string path = LogFolderPath(ctx, folder);
    // Only the professional edition's folder can be unset (its entry is then hidden).
    if (path.empty()) return;
    OpenInShell(ctx, path, true);
}

void MenuItemViewServiceClick(Context& ctx) {
    // Both by their full paths in the system folder: a services.msc (or an
    // mmc.exe) put into the bundle, which ordinary users may write, is never
    // taken. Shown: the console is a window of its own, which stays open (and
    // holds its output) until the user closes it; the panel reads it only a
    // moment.
    const std::string& system = ctx.OsEnvironment.SystemFolder;
    try {
        ExecuteCommand(ctx, QuoteWindowsArgument(system + "mmc.exe") + " " + QuoteWindowsArgument(system + "services.msc"),
                       false, false, LeaveRunningAfter(std::chrono::seconds(3)));
    } catch (const std::exception& error) {
        // The box shows it too; the log keeps it.
        ctx.log.LogFormat(Translate(ctx, "message/viewServicesFailed", "无法打开服务管理控制台：%s"), {error.what()});
        throw;
    }
}

void MenuItemRunCommandsClick(Context& ctx) {
    std::string commandLine;
    if (!ctx.prompts.InputQuery(Translate(ctx, "message/runCommands", "执行命令"),
                                Translate(ctx, "message/inputCommandTip",
                                          "请输入要执行的命令(不支持IO重定向)，例如：cmd.exe /c \"echo Hello world!\""),
                                commandLine, false))
        return;
    ctx.log.LogMessage("");
    ctx.log.LogMessage("> " + Translate(ctx, "message/startRunCommands", "开始执行命令："));
    // The user's own command runs as long as it takes; the user may cancel
    // it, and what it wrote is still shown.
    CommandOutput output;
    bool cancelled = false;
    try {
        output = ExecuteCommand(ctx, commandLine, true, false, UntilCancelled(&ctx.JobCancel));
    } catch (const CommandCancelled& cancel) {
        cancelled = true;
        output = cancel.Output();
    }
    for (std::string_view line : output.lines) ctx.log.LogMessage(platform::ConsoleOutputToUtf8(line));
    if (cancelled)
        ctx.log.LogMessage("* " + Translate(ctx, "message/commandCancelled", "命令已取消。"));
    else
        ctx.log.LogMessage("* " + Translate(ctx, "message/commandComplete", "命令执行完毕。"));
}

}  // namespace tv
