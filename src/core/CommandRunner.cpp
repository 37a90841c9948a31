/*
 * Runs a command line through the spawner, traces it on the debug console and turns the result
 * into output or an exception. The secrets are first expanded into the forms the quoting gives
 * them, because the trace, a start error and the exceptions' messages all pass through
 * RemoveSecrets with that list. A cancelled or timed-out run is raised only after its trace is
 * written, and carries what the program had printed; one left running at its limit returns
 * normally.
 */
#include "core/CommandRunner.h"

#include <utility>

#include "core/Text.h"
#include "platform/WindowsCommandLine.h"

namespace tv {

namespace {

// The forms in which a secret stands in a command line: as typed, and with
// the escapes that the Windows quoting adds inside an argument (trailing
// backslashes doubled at the end of the argument, single before more text).
std::vector<std::string> SecretForms(const std::vector<std::string>& secrets) {
    std::vector<std::string> forms;
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        forms.push_back(secret);
        std::string quoted = QuoteWindowsArgument(secret);
        if (quoted == secret) continue;
        // Cuts off the surrounding quotes, since the secret may stand inside a longer argument.
        std::string body = quoted.substr(1, quoted.size() - 2);
        if (body != secret) forms.push_back(body);
        std::size_t trailing = secret.size() - (secret.find_last_not_of('\\') + 1);
        if (trailing > 0) forms.push_back(body.substr(0, body.size() - trailing));
    }
    return forms;
}

}  // namespace

OutputLines::OutputLines(platform::SpawnResult&& result)
    : bytes_(std::make_shared<const platform::SpawnResult>(std::move(result))) {
    // Split only after the move into the shared object: moving a short string can relocate its
    // characters, which would leave views taken earlier dangling.
    lines_ = SplitLineViews(bytes_->out);
    std::vector<std::string_view> errLines = SplitLineViews(bytes_->err);
    lines_.insert(lines_.end(), errLines.begin(), errLines.end());
}

CommandOutput ExecuteCommand(Context& ctx, const std::string& commandLine, bool wait, bool hidden, TimeLimit limit,
                             const std::vector<std::string>& passwords) {
    const std::vector<std::string> secrets = SecretForms(passwords);
    DebugConsole& console = ctx.console;
    console.ConsoleLog("> Excute Commands",
                       RemoveSecrets(commandLine + " (wait? " + BoolText(wait, "true", "false") + ")", secrets));

    platform::SpawnRequest request;
    request.commandLine = commandLine;
    request.workingDir = ctx.OsEnvironment.Location;
    request.wait = wait;
    request.hidden = hidden;
    // A bound of 0 is none (a job of the user's, UntilCancelled).
    request.timeLimitMs = static_cast<std::uint32_t>(std::max<std::chrono::milliseconds::rep>(0, limit.bound.count()));
    request.leaveRunningAtLimit = limit.leaveRunning;
    request.cancel = limit.cancel;
    platform::SpawnResult result;
    try {
        result = ctx.spawner.Spawn(request);
    } catch (const platform::SystemError& error) {
        // The error names the command line, which may carry a password: the
        // error box must not show it either.
        std::string text = RemoveSecrets(error.what(), secrets);
        // Nothing was removed: the original exception goes on, with its own type.
        if (text == error.what()) throw;
        throw platform::SystemError(text, error.code());
    }

    // The flags are read here because result is moved into the output's lines below.
    const bool timedOut = result.timedOut;
    const bool cancelled = result.cancelled;
    const bool printed = !result.out.empty() || !result.err.empty();
    CommandOutput output;
    output.exitCode = result.exited ? result.exitCode : platform::StillActive;
    output.leftRunning = timedOut && limit.leaveRunning;
    output.lines = OutputLines(std::move(result));

    // Rounded up, so a bound of 1500 ms shows as 2 s and not as 1.
    const std::string seconds = std::to_string((limit.bound.count() + 999) / 1000);
    if (timedOut)
        console.ConsoleLog(limit.leaveRunning ? "   Left running after " + seconds + " s"
                                              : "   Timed out after " + seconds + " s: ended with what it started",
                           NoValue);
    if (cancelled) console.ConsoleLog("   Cancelled by the user: ended with what it started", NoValue);
    if (printed) console.ConsoleLog("", NoValue);
    if (ctx.DebugMode > 1) {
        console.ConsoleLog("   Exit code: " + std::to_string(output.exitCode), NoValue);
        console.ConsoleLog("   Output length: " + std::to_string(output.lines.size()), NoValue);
        // The lines are in the child's code page; the console shows UTF-8.
        for (std::string_view line : output.lines)
            console.ConsoleLog(RemoveSecrets(" - " + platform::ConsoleOutputToUtf8(line), secrets), NoValue);
    }
    const std::vector<std::string> words = SplitWindowsCommandLine(commandLine);
    std::string program = words.empty() ? std::string() : words.front();
    // Without a separator npos + 1 is 0 and the name stays whole; C:\php\php.exe gives php.exe.
    program = program.substr(program.find_last_of("/\\") + 1);
    // Tested before the time limit, so a run with both flags set counts as cancelled.
    if (cancelled)
        throw CommandCancelled(RemoveSecrets("\"" + commandLine + "\" was cancelled; it was ended with the processes it started",
                                             secrets),
                               program, std::move(output));
    if (timedOut && !limit.leaveRunning) {
        throw CommandTimeout(RemoveSecrets("\"" + commandLine + "\" did not end within " + seconds +
                                               " s; it was ended with the processes it started",
                                           secrets),
                             program, limit.bound, std::move(output));
    }
    return output;
}

CommandOutput RunShellCommand(Context& ctx, const std::string& text, TimeLimit limit) {
    // The first word is cmd.exe, so that is the program a timeout or cancellation names, whatever
    // text starts.
    return ExecuteCommand(ctx, "cmd.exe /c \"" + text + "\"", false, true, limit);
}

}  // namespace tv
