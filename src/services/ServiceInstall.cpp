#include "services/ServiceInstall.h"

#include <string_view>

#include "core/CommandRunner.h"
#include "core/Text.h"
#include "services/ServiceStatus.h"
#include "stack/CommandTimeouts.h"
#include "stack/Language.h"

namespace tv {

namespace {

bool Contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

enum class InstallOutcome { Installed, WithoutVc, Failed };

// How many of an installer's last lines the log shows after a failure.
constexpr std::size_t kInstallerLines = 3;

std::string InstallCommandLine(const Context& ctx, ServiceId service) {
    const std::string& location = ctx.OsEnvironment.Location;
    const std::string& serviceName = ServiceName(ctx, service);
    if (service == ServiceId::Apache)
        return NativePath(location + "apache\\bin\\httpd.exe") + " -k install -n " + serviceName;
    return NativePath(location + "mysql\\bin\\mysqld.exe") + " --install " + serviceName + " --defaults-file=\"" +
           ctx.MysqlConfig.IniFile + "\"";
}

// Runs a bundle tool whose absence the caller treats as an outcome rather
// than an error: a program that cannot be started, or that hung and was
// ended, gives no output. The reason stays visible in the console trace, and
// a hang in the log.
CommandOutput RunBundleTool(Context& ctx, const std::string& commandLine, bool hidden, TimeLimit limit,
                            bool& sideBySideFailure) {
    sideBySideFailure = false;
    try {
        return ExecuteCommand(ctx, commandLine, false, hidden, limit);
    } catch (const CommandTimeout& timeout) {
        LogCommandTimeout(ctx, timeout);
        return {};
    } catch (const platform::SystemError& error) {
        sideBySideFailure = error.code() == kSideBySideStartError;
        ctx.console.ConsoleLog(std::string("   Not started: ") + error.what(), NoValue);
        return {};
    }
}

// The installer's own last lines after a failed installation, and what a
// refusal of the service manager means ("(OS 5)拒绝访问。 : Failed to open the
// WinNT service manager", "Install/Remove of the Service Denied!").
void LogInstallerRefusal(Context& ctx, const CommandOutput& output) {
    std::string text;
    for (std::string_view line : output.lines) text += platform::ConsoleOutputToUtf8(line) + "\n";
    bool denied = false;
    for (const std::string& line : LastLogLines(text, kInstallerLines)) {
        ctx.log.LogMessage("    " + line);
        denied = denied || Contains(line, "(OS 5)") || Contains(LowerAscii(line), "denied");
    }
    if (denied) ctx.log.LogMessage(NeedAdministratorText(ctx));
}

}  // namespace

bool InstallService(Context& ctx, ServiceId service) {
    const std::string& serviceName = ServiceName(ctx, service);
    ctx.console.ConsoleLog("> InstallService", serviceName);
    const std::string commandLine = InstallCommandLine(ctx, service);
    ctx.log.LogFormat(Translate(ctx, "message/installingSerivce", "正在安装服务：%s..."), {serviceName});

    bool result = false;
    if (GetServiceStatus(ctx, service) != ServiceState::Missing) {
        ctx.log.AppendLogText(Translate(ctx, "message/serviceExistTip", "服务已存在。如果需要重新安装，请先卸载。"));
    } else {
        bool sideBySideFailure = false;
        CommandOutput output = RunBundleTool(ctx, commandLine, true, std::chrono::seconds(60), sideBySideFailure);
        // Windows refuses to start a server without its runtime either with
        // a message naming sxstrace or, when process creation fails, with the
        // side-by-side error itself.
        // A server missing its runtime DLL ends at once with the loader's code
        // (no box waits for a click: see PrepareProcess).
        InstallOutcome outcome = sideBySideFailure || output.exitCode == kDllNotFoundExit ? InstallOutcome::WithoutVc
                                                                                          : InstallOutcome::Failed;
        for (std::string_view line : output.lines) {
            if (Contains(line, "sxstrace")) {
                outcome = InstallOutcome::WithoutVc;
                break;
            }
            if (Contains(line, "installed")) {
                outcome = InstallOutcome::Installed;
                break;
            }
        }
        // The installers' wording is not to be trusted alone: ask the service manager.
        if (outcome == InstallOutcome::Failed && GetServiceStatus(ctx, service) != ServiceState::Missing)
            outcome = InstallOutcome::Installed;

        switch (outcome) {
            case InstallOutcome::Failed:
                ctx.log.AppendLogText(Translate(ctx, "message/installFailed", "安装失败。"));
                LogInstallerRefusal(ctx, output);
                break;
            case InstallOutcome::Installed:
                ctx.log.AppendLogText(Translate(ctx, "message/installSuccess", "成功安装服务。"));
                result = true;
                break;
            case InstallOutcome::WithoutVc:
                // Both servers need the same runtime; the progress line gets its reason either way.
                ctx.log.AppendLogText(
                    Translate(ctx, "message/needVC", "检测当前系统缺少VC运行环境，请先安装VC运行环境。"));
                break;
        }
    }
    ctx.console.ConsoleLog("  InstallService Result: " + BoolText(result, "true", "false"), NoValue);
    return result;
}

bool IsVcRuntimeInstalled(Context& ctx) {
    const std::string commandLine =
        ctx.OsEnvironment.RunnerLocation + "vc_detector_" + ctx.OsEnvironment.Architecture + ".bat";
    bool sideBySideFailure = false;
    // A missing detector prints nothing, so the runtime counts as missing.
    CommandOutput output = RunBundleTool(ctx, commandLine, true, std::chrono::seconds(30), sideBySideFailure);
    for (std::string_view line : output.lines)
        if (Contains(line, "INSTALLED")) return true;
    return false;
}

void InstallVcRuntime(Context& ctx) {
    const std::string commandLine =
        ctx.OsEnvironment.RunnerLocation + "vc_redist." + ctx.OsEnvironment.Architecture + ".exe";
    bool sideBySideFailure = false;
    // Nothing is judged here: the caller detects the runtime again. The user
    // goes through the installer's pages, as slowly as they like (no clock
    // ends it under their hand); the startup waits meanwhile.
    RunBundleTool(ctx, commandLine, false, UntilCancelled(nullptr), sideBySideFailure);
}

}  // namespace tv
