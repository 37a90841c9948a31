#include "tools/Scripts.h"

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "core/Text.h"
#include "stack/CommandTimeouts.h"
#include "stack/Language.h"
#include "stack/ProductPassword.h"
#include "stack/UserErrors.h"

namespace tv {

namespace {

// How many of the script's last output lines a failure shows.
constexpr std::size_t kScriptLines = 5;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of "\d+\.\d+\.\d+\.\d+" at the start of text (digit runs taken whole,
// as the pattern's greedy runs must), or 0 when it is not there.
std::size_t DottedQuadLength(std::string_view text) {
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return 0;
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        if (i == start) return 0;
    }
    return i;
}

}  // namespace

std::string MatchIPv4Line(std::string_view line) {
    // The greedy ".*" makes the last candidate win, so look from the end. A
    // candidate holds only digits and dots, so no two candidates overlap and
    // the whole search stays one pass.
    for (std::size_t at = line.rfind(": "); at != std::string_view::npos; at = line.rfind(": ", at - 1)) {
        std::string_view rest = line.substr(at + 2);
        if (std::size_t length = DottedQuadLength(rest)) return std::string(rest.substr(0, length));
        if (at == 0) break;
    }
    return "";
}

std::string FindLocalIP(std::span<const std::string_view> lines) {
    for (std::string_view line : lines) {
        std::string address = MatchIPv4Line(line);
        if (!address.empty()) return address;
    }
    return "";
}

std::string GetLocalIP(Context& ctx) {
    std::string address;
    try {
        address = FindLocalIP(ExecuteCommand(ctx, "ipconfig", false, true, std::chrono::seconds(10)).lines);
    } catch (const CommandTimeout& timeout) {
        LogCommandTimeout(ctx, timeout);
    }
    if (address.empty()) address = "127.0.0.1";
    ctx.console.ConsoleLog("> GetLocalIP: " + address, NoValue);
    return address;
}

bool InitBat(Context& ctx, ScriptRun* run) {
    const ProductSystemConfigRecord& product = ctx.ProductSystemConfig;
    if (product.InitBat.empty()) return false;
    // Unquoted: the bundle location admits no blanks, and the rest is bundle data.
    std::string commandLine = product.InitBat + " " + ctx.PhpConfig.Exe + " http://" + GetLocalIP(ctx) + ":" +
                              std::to_string(ctx.ApacheConfig.Port) + "/" + product.Id + "/";
    // The product's generator runs as long as it takes; the user may cancel
    // it, which fails it with what it wrote.
    CommandOutput output;
    bool succeeded = false;
    try {
        output = ExecuteCommand(ctx, commandLine, true, true, UntilCancelled(&ctx.JobCancel));
        succeeded = output.exitCode == 0;
    } catch (const CommandCancelled& cancelled) {
        ctx.log.LogMessage(Translate(ctx, "message/scriptCancelled", "生成脚本已取消。"));
        output = cancelled.Output();
    }
    ctx.console.ConsoleLog("> InitBat: " + BoolText(succeeded, "true", "false"), NoValue);
    if (run && !succeeded) {
        run->script = product.InitBat;
        run->exitCode = output.exitCode;
        std::string text;
        for (std::string_view line : output.lines) text += platform::ConsoleOutputToUtf8(line) + "\n";
        // A script may echo what it was given; no password reaches the log.
        const std::vector<std::string> secrets{GetMySqlPassword(ctx), ctx.UserConfiguration.ApacheAuthPassword};
        run->lastLines.clear();
        for (const std::string& line : LastLogLines(text, kScriptLines)) run->lastLines.push_back(RemoveSecrets(line, secrets));
    }
    return succeeded;
}

void MenuItemInitBatClick(Context& ctx) {
    if (ctx.ProductSystemConfig.InitBat.empty()) return;
    ScriptRun run;
    if (!InitBat(ctx, &run)) {
        // The script's exit code and last words, in the log and in the box.
        std::vector<std::string> lines{
            Translate(ctx, "message/runFailed", "执行失败。"),
            FormatText(Translate(ctx, "message/scriptExitCode", "脚本 %s 以退出代码 %d 结束。%s"),
                       {run.script, run.exitCode,
                        run.lastLines.empty() ? Translate(ctx, "message/scriptNoOutput", "它没有任何输出。")
                                              : Translate(ctx, "message/scriptLastOutput", "它最后的输出：")})};
        for (const std::string& line : run.lastLines) lines.push_back("    " + line);
        std::string box;
        for (const std::string& line : lines) {
            ctx.log.LogMessage(line);
            box += (box.empty() ? "" : "\n") + line;
        }
        ctx.prompts.ShowMessage(box);
        return;
    }
    const std::string& folder = ctx.ProductSystemConfig.BinDir;
    ctx.log.LogFormat(Translate(ctx, "message/initBatLogged", "已生成辅助脚本，位于 %s 目录。"), {folder});
    std::string question = FormatText(
        Translate(ctx, "message/initBatSuccessfully", "成功生成批处理文件，是否到%s目录下查看？"), {folder});
    if (ctx.prompts.Confirm(question)) OpenInShell(ctx, folder, true);
}

}  // namespace tv
