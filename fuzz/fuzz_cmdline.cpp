// The Windows command-line rules: splitting never fails; quoting any argument
// and splitting gives it back as one argument; a split command line, quoted
// again, splits the same. And the runner's trace never shows a password that
// rides in a command line or in the output, raw or in its quoted form.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "core/CommandRunner.h"
#include "platform/WindowsCommandLine.h"
#include "support/Fakes.h"

using namespace tv;
using namespace tv::fuzz;

namespace {

using Argv = std::vector<std::string>;

std::string ShowArgv(const Argv& argv) {
    std::string shown = "[";
    for (const std::string& arg : argv) shown += Show(arg) + " ";
    return shown + "]";
}

// Characters that no fixed text of the runner's trace holds ("=== Debug
// Console [Mode: 2] ===", "> Excute Commands: ", " (wait? false)", "   Exit
// code: ", "   Output length: ", " - ", digits, line ends): a password made of
// them can show up on the console only through the texts the runner fills in.
const std::string kSecretAlphabet = "jkqvyzJKQVYZ\"\\\t'_;.,~\xe5\xaf\x86";

void CheckSplitAndQuote(const std::string& commandLine, const Argv& arguments) {
    // Any command line splits; its pieces quoted again split the same.
    Argv argv = SplitWindowsCommandLine(commandLine);
    if (!argv.empty() && argv[0].find('"') == std::string::npos) {
        std::string again = "\"" + argv[0] + "\"";
        for (std::size_t i = 1; i < argv.size(); ++i) again += " " + QuoteWindowsArgument(argv[i]);
        Argv reparsed = SplitWindowsCommandLine(again);
        FUZZ_CHECK(reparsed == argv, "split " + Show(commandLine) + " as " + ShowArgv(argv) + ", requoted " +
                                         Show(again) + " as " + ShowArgv(reparsed));
    }

    // Quoted arguments come back exactly, one each.
    std::string built = "prog";
    for (const std::string& argument : arguments) built += " " + QuoteWindowsArgument(argument);
    Argv split = SplitWindowsCommandLine(built);
    Argv expected{"prog"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    FUZZ_CHECK(split == expected, "quoted " + ShowArgv(arguments) + " as " + Show(built) + ", split as " + ShowArgv(split));
}

void CheckTraceHidesPassword(const std::string& secret, const std::string& account, bool failToStart) {
    test::FakeWorld world;
    Context& ctx = world.ctx;
    ctx.DebugMode = 2;
    const std::string commandLine = "htpasswd.exe -b " + QuoteWindowsArgument("/auth/.htaccess") + " " +
                                    QuoteWindowsArgument(account) + " " + QuoteWindowsArgument(secret);
    // The tool echoes its command line and the password on both streams.
    world.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        if (failToStart) throw platform::SystemError("Cannot run \"" + request.commandLine + "\" (system error 2)", 2);
        reply.out = "Adding password for " + secret + "\n" + request.commandLine + "\r\n" + secret;
        reply.err = "warning: " + QuoteWindowsArgument(secret) + "\n";
        reply.exitCode = 0;
        return true;
    };
    std::string errorText;
    try {
        CommandOutput output = ExecuteCommand(ctx, commandLine, false, true, std::chrono::seconds(30), {secret});
        FUZZ_CHECK(output.lines.size() >= 3 && output.lines[0] == "Adding password for " + secret,
                   "the caller lost the output");
    } catch (const platform::SystemError& error) {
        errorText = error.what();
    }
    FUZZ_CHECK(!failToStart || !errorText.empty(), "no start error");

    std::vector<std::string> forms{secret, QuoteWindowsArgument(secret)};
    const std::string& quoted = forms[1];
    if (quoted.size() >= 2 && quoted.front() == '"') forms.push_back(quoted.substr(1, quoted.size() - 2));
    for (const std::string& form : forms) {
        FUZZ_CHECK(world.console.Text().find(form) == std::string::npos,
                   "the console shows the password " + Show(secret) + " as " + Show(form) + ":\n" +
                       Show(world.console.Text()));
        FUZZ_CHECK(errorText.find(form) == std::string::npos,
                   "the start error shows the password " + Show(secret) + ": " + Show(errorText));
    }
    FUZZ_CHECK(world.Log().empty(), "the runner wrote to the activity log");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string whole = Bytes(data, size);
    FuzzedDataProvider input(data, size);
    Argv arguments;
    for (int n = input.ConsumeIntegralInRange(0, 4); n > 0; --n) arguments.push_back(input.ConsumeRandomLengthString(64));
    CheckSplitAndQuote(whole, arguments);

    std::string secret;
    for (char c : input.ConsumeRandomLengthString(24))
        secret += kSecretAlphabet[static_cast<unsigned char>(c) % kSecretAlphabet.size()];
    if (!secret.empty()) CheckTraceHidesPassword(secret, input.ConsumeRandomLengthString(16), input.ConsumeBool());
    return 0;
}
