#include "app/Startup.h"

#include "app/BundleRights.h"
#include "app/Settings.h"
#include "app/SupportFiles.h"

#include <cstdio>

#include "core/Format.h"
#include "platform/Platform.h"
#include "core/Text.h"
#include "database/MySqlPassword.h"
#include "serverconfig/Auth.h"
#include "serverconfig/Templates.h"
#include "services/ServerLogs.h"
#include "services/ServiceInstall.h"
#include "services/ServiceOwner.h"
#include "services/ServiceStatus.h"
#include "stack/Language.h"
#include "stack/StackLayout.h"

namespace tv {

namespace {

// The refused character as the message shows it: a control character or a
// byte that is no UTF-8 would not show, so a question mark stands for it.
std::string ShownCharacter(const std::string& path, const LocationFault& fault) {
    const std::uint32_t c = fault.codePoint;
    const bool printable = (c >= 0x20 && c < 0x7F) || c >= 0xA0;
    return printable ? path.substr(fault.offset, fault.length) : "?";
}

// How the refused character is called: by name where it has a common one.
std::string CharacterName(const Context& ctx, const std::string& path, const LocationFault& fault) {
    const std::string character = ShownCharacter(path, fault);
    switch (fault.codePoint) {
        case ' ':
            return Translate(ctx, "message/characterSpace", "空格");
        case '.':
            return Translate(ctx, "message/characterDot", "点（.）");
        case '-':
            return Translate(ctx, "message/characterHyphen", "连字符（-）");
        default:
            break;
    }
    if (fault.codePoint >= 0x21 && fault.codePoint < 0x7F)
        return FormatText(Translate(ctx, "message/characterOther", "“%s”"), {character});
    char code[16];
    if (fault.codePoint == 0)
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(path[fault.offset])));
    else
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(fault.codePoint));
    // An ASCII control character: by its code.
    if (fault.codePoint != 0 && fault.codePoint < 0x80)
        return FormatText(Translate(ctx, "message/characterOther", "“%s”"), {std::string(code)});
    return FormatText(Translate(ctx, "message/characterNonAscii", "非 ASCII 字符“%s”（%s）"),
                      {character, std::string(code)});
}

}  // namespace

std::string WrongAppLocationText(const Context& ctx, const std::string& location) {
    // The specified text first, then what exactly is wrong and what to do.
    std::string text = Translate(ctx, "message/wrongAppLocationPath",
                                 "无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。"
                                 "程序所在路径必须仅包含数字、大小写字母或下划线，请修改路径后重试。");
    const LocationFault fault = FindLocationFault(location);
    if (!fault.found) return text;
    const std::string marked =
        location.substr(0, fault.offset) +
        FormatText(Translate(ctx, "message/wrongAppLocationMark", "【%s】"), {ShownCharacter(location, fault)}) +
        location.substr(fault.offset + fault.length);
    text += "\n\n" + FormatText(Translate(ctx, "message/wrongAppLocationFolder", "程序所在的文件夹：%s"), {marked});
    text += "\n" + FormatText(Translate(ctx, "message/wrongAppLocationCharacter", "第一个不允许的字符是第 %d 个字符：%s。"),
                               {static_cast<long>(fault.offset + 1), CharacterName(ctx, location, fault)});
    // What is allowed where the panel runs: drive letters and "\" only on Windows.
    const std::string move =
        IsPosixLocation(location)
            ? Translate(ctx, "message/wrongAppLocationMovePosix",
                        "允许的字符只有英文字母 A–Z 和 a–z、数字 0–9、下划线 _ 和路径分隔符 /。"
                        "请把整个文件夹移动到例如 %s 这样的位置，然后从那里启动 %s。")
            : Translate(ctx, "message/wrongAppLocationMove",
                        "允许的字符只有英文字母 A–Z 和 a–z、数字 0–9、下划线 _、盘符后的冒号和路径分隔符 \\。"
                        "请把整个文件夹移动到例如 %s 这样的位置，然后从那里启动 %s。");
    text += "\n" + FormatText(move, {SuggestedBundleFolder(location), ctx.ExecutableFileName()});
    return text;
}

StartupOutcome RunStartupSequence(Context& ctx, StartupProgress& progress) {
    if (RunStartupBeforeWindow(ctx, progress) == StartupOutcome::Terminate) return StartupOutcome::Terminate;
    return RunStartupAfterPaint(ctx, progress);
}

StartupOutcome RunStartupBeforeWindow(Context& ctx, StartupProgress& progress) {
    LoadConfig(ctx);
    progress.settingsLoaded = true;

    LoadLanguage(ctx, "zh_cn", false, ctx.OsEnvironment.RunnerLocation);
    progress.languageLoaded = true;

    OpenKeptLog(ctx);
    ctx.log.LogFormat(Translate(ctx, "message/tarvoControl", "控制面板 %s"), {GetAppVersion("auto")});
    ReportEarlierCrash(ctx);
    if (!ctx.UserConfigDamagedCopy.empty()) {
        const UserConfigurationRecord defaults;
        const UserConfigurationRecord& user = ctx.UserConfiguration;
        const bool portsKept = user.ApachePort != defaults.ApachePort || user.MysqlPort != defaults.MysqlPort;
        const std::string notice =
            portsKept ? FormatText(Translate(ctx, "message/userConfigDamagedPorts",
                                             "设置文件 %s 已损坏，无法读取。原文件已改名保存为 %s。"
                                             "端口沿用服务器配置文件中的 Apache %d、MySQL %d，其他设置使用默认值。"),
                                   {ctx.OsEnvironment.UserConfigFile, ctx.UserConfigDamagedCopy, user.ApachePort,
                                    user.MysqlPort})
                      : FormatText(Translate(ctx, "message/userConfigDamaged",
                                             "设置文件 %s 已损坏，无法读取。原文件已改名保存为 %s，本次使用默认设置。"),
                                   {ctx.OsEnvironment.UserConfigFile, ctx.UserConfigDamagedCopy});
        ctx.log.LogMessage(notice);
        ctx.prompts.ShowMessage(notice);
    }

    if (!CheckAppLocation(ctx.OsEnvironment.Location)) {
        ctx.prompts.ShowMessage(WrongAppLocationText(ctx, ctx.OsEnvironment.Location));
        return StartupOutcome::Terminate;
    }

    // The layout names the folders, the services and the product's title the
    // window shows; it reads config.ini only.
    ResolveStackLayout(ctx);
    progress.layoutResolved = true;
    return StartupOutcome::Continue;
}

namespace {

// InitSystemConfig after its first step, the layout.
void InitSystemConfigOnLayout(Context& ctx);

}  // namespace

StartupOutcome RunStartupAfterPaint(Context& ctx, StartupProgress& progress) {
    progress.afterPaintStarted = true;
    // The layout names the folders whose programs the panel runs; they are
    // checked before the first of them (the runtime detector) runs.
    CheckBundleRights(ctx);

    if (!IsVcRuntimeInstalled(ctx)) {
        if (!ctx.prompts.Confirm(
                Translate(ctx, "UI/isInstallVC", "检查到没有安装VC++运行环境，将无法继续使用。是否立即安装？")))
            return StartupOutcome::Terminate;
        InstallVcRuntime(ctx);
        if (!IsVcRuntimeInstalled(ctx)) {
            ctx.prompts.ShowMessage(Translate(ctx, "message/VCInstallFail", "VC++运行环境安装失败。"));
            return StartupOutcome::Terminate;
        }
    }

    InitSystemConfigOnLayout(ctx);
    progress.completed = true;
    return StartupOutcome::Continue;
}

StartupOutcome AnswerInstanceClaim(Context& ctx, platform::InstanceClaim claim,
                                   const std::function<bool()>& bringRunningForward) {
    if (claim == platform::InstanceClaim::First || claim == platform::InstanceClaim::Unchecked)
        return StartupOutcome::Continue;
    // The running panel of this session comes to the front instead.
    if (claim == platform::InstanceClaim::AlreadyRunning && bringRunningForward()) return StartupOutcome::Terminate;
    // Before the settings: the language files of the bundle, when they can be read.
    const std::string& exe = ctx.ExecutablePath;
    try {
        LoadLanguage(ctx, "zh_cn", false, exe.substr(0, exe.find_last_of("/\\") + 1) + "runner/");
    } catch (const std::exception&) {
        // The built-in texts serve.
    }
    if (claim == platform::InstanceClaim::AlreadyRunning)
        ctx.prompts.ShowMessage(Translate(ctx, "message/panelRunningElsewhere",
                                          "此程序包的控制面板已经在运行，可能属于另一位用户或另一个远程桌面会话。"
                                          "同一时间只能有一个控制面板管理这些服务，请先关闭那个控制面板。"));
    else
        ctx.prompts.ShowMessage(Translate(ctx, "message/panelClaimTaken",
                                          "无法确认此程序包的控制面板是否已在运行：另一个程序占用了控制面板的运行标识。"
                                          "为避免两个控制面板同时管理服务，本程序将退出。"
                                          "请结束该程序或重新启动电脑后再试。"));
    return StartupOutcome::Terminate;
}

StartupOutcome RunStartupSequence(Context& ctx) {
    StartupProgress progress;
    return RunStartupSequence(ctx, progress);
}

void InitSystemConfig(Context& ctx) {
    ResolveStackLayout(ctx);
    InitSystemConfigOnLayout(ctx);
}

namespace {

void InitSystemConfigOnLayout(Context& ctx) {
    // The layout names the services; their status is recorded before anything
    // is written or started.
    for (ServiceId service : {ServiceId::Apache, ServiceId::Mysql}) {
        ToolError refusal;
        // A refused query leaves the state unknown: the log says why.
        if (GetServiceStatus(ctx, service, &refusal) == ServiceState::Unknown && refusal)
            ctx.log.LogMessage(ToolErrorText(ctx, "sc query " + ServiceName(ctx, service), refusal));
    }
    // The product's database configuration holds the database password.
    platform::RemoveStaleTempFiles(ctx.ProductSystemConfig.MyConfigFile);
    if (!ctx.ProductSystemConfig.ProVersion.empty())
        platform::RemoveStaleTempFiles(ctx.ProductSystemConfig.ProMyConfigFile);
    ApplyServerConfig(ctx);
    for (const char* component : {"php", "apache", "mysql"}) GetComponentVersion(ctx, component, true);
    // A database password change that a crash cut short is brought into step
    // before anything reads the password.
    CompleteMySqlPasswordChange(ctx, ctx.MysqlConfig.Status == "running");

    UserConfigurationRecord& user = ctx.UserConfiguration;
    if (user.ApacheAuthAccount.empty()) user.ApacheAuthAccount = ctx.ProductSystemConfig.Id;
    if (user.ApacheAuthPassword.empty()) {
        user.ApacheAuthPassword = RandomString(10);
        SaveConfig(ctx, false);
        // The password itself is shown in the window's bottom row only.
        ctx.log.LogFormat(Translate(ctx, "message/apacheAuthGenerated",
                                    "已生成新的网页访问账号：用户名 %s，密码显示在窗口底部。"),
                          {user.ApacheAuthAccount});
    }
    // New settings: which ports they gave.
    if (ctx.UserConfigMissing || !ctx.UserConfigDamagedCopy.empty())
        ctx.log.LogFormat(Translate(ctx, "message/portsInEffect", "使用的端口：Apache %d，MySQL %d。"),
                          {ctx.ApacheConfig.Port, ctx.MysqlConfig.Port});
    ApplyApacheAuth(ctx);

    ctx.log.LogMessage("");
    ctx.log.LogFormat(Translate(ctx, "message/currentLocation", "当前目录：%s"), {ctx.OsEnvironment.Location});
    // Whose the installed services are (another bundle's is named once), and
    // from where the logs of this bundle's running servers are this run's.
    for (ServiceId service : {ServiceId::Apache, ServiceId::Mysql}) {
        const std::string& status = RecordedStatus(ctx, service);
        if (status != "running" && status != "stopped") continue;
        LookUpRegistration(ctx, service);
        if (RunsForThisBundle(ctx, service)) MarkServerLogs(ctx, service);
    }
}

}  // namespace

void Shutdown(Context& ctx, const StartupProgress& progress) {
    if (progress.settingsLoaded && !ctx.UserConfigLoadFailed) {
        CloseConfig(ctx);
        return;
    }
    ctx.UserConfigStore.reset();
    ctx.ConfigIni.reset();
}

}  // namespace tv
