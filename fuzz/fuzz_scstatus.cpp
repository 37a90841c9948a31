// The sc parsers: any "sc query" output gives the word of its first line that
// holds a search word; the error readers of sc and net report only what stands
// in the output; a sequence of query outputs ends with the first settled
// word, or with "unknown" at the pending bound, recorded once and traced once;
// any "sc qc" output is foreign only for a binary path without the bundle's.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/Text.h"
#include "services/ServiceOwner.h"
#include "services/ServiceStatus.h"
#include "support/Fakes.h"

using namespace tv;
using namespace tv::fuzz;

namespace {

std::string ReferenceWord(const std::string& output) {
    for (const std::string& line : ReferenceLines(output)) {
        for (const auto& [word, status] : {std::pair{"RUNNING", "running"}, std::pair{"STOPPED", "stopped"},
                                           std::pair{"1060", "failed"}, std::pair{"PENDING", "pending"}})
            if (line.find(word) != std::string::npos) return status;
    }
    return "unknown";
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool apache = input.ConsumeBool();
    std::vector<std::string> outputs;
    for (int n = input.ConsumeIntegralInRange(1, 4); n > 0; --n) outputs.push_back(input.ConsumeRandomLengthString(4096));
    const std::string qc = input.ConsumeRemainingBytesAsString();

    for (const std::string& output : outputs) {
        const std::string word = StatusWord(ServiceStatusFromScOutput(SplitLineViews(output)));
        FUZZ_CHECK(word == ReferenceWord(output), "gave " + word + " for " + Show(output));
        // The error readers of sc and net: a number they report stands in a
        // line of the output, and a text they report is one of its lines.
        const std::vector<std::string> lines = ReferenceLines(output);
        auto inSomeLine = [&lines](const std::string& part) {
            for (const std::string& line : lines)
                if (line.find(part) != std::string::npos) return true;
            return false;
        };
        for (const ToolError& error : {ScError(SplitLineViews(output)), NetError(SplitLineViews(output))}) {
            if (!error) continue;
            FUZZ_CHECK(error.code > 0 && inSomeLine(std::to_string(error.code)), "number of " + Show(output));
            FUZZ_CHECK(inSomeLine(error.text), "text " + Show(error.text) + " of " + Show(output));
        }
    }

    // The queries answer one output after the other, the last one for good.
    test::FakeWorld world;
    Context& ctx = world.ctx;
    ctx.DebugMode = 1;
    const ServiceId id = apache ? ServiceId::Apache : ServiceId::Mysql;
    const std::string service = ServiceName(ctx, id);
    std::size_t asked = 0;
    world.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        FUZZ_CHECK(request.commandLine == "sc query " + service || request.commandLine == "sc qc " + service,
                   "ran " + Show(request.commandLine));
        if (request.commandLine.starts_with("sc qc")) {
            reply.out = qc;
        } else {
            reply.out = outputs[std::min(asked, outputs.size() - 1)];
            ++asked;
        }
        return true;
    };
    std::string expected = "unknown";
    for (const std::string& output : outputs) {
        expected = ReferenceWord(output);
        if (expected != "pending") break;
    }
    if (expected == "pending") expected = "unknown";  // pending to the end: the bound ends it

    const std::string word = StatusWord(GetServiceStatus(ctx, id));
    FUZZ_CHECK(word == expected, "GetServiceStatus gave " + word + ", expected " + expected);
    FUZZ_CHECK((apache ? ctx.ApacheConfig.Status : ctx.MysqlConfig.Status) == word, "not recorded");
    FUZZ_CHECK((apache ? ctx.MysqlConfig.Status : ctx.ApacheConfig.Status).empty(), "recorded for the other service");
    FUZZ_CHECK(Count(world.console.Text(), "> GetServiceStatus:") == 1, "trace " + Show(world.console.Text()));
    for (unsigned pause : world.clock.pauses) FUZZ_CHECK(pause == 100, "paused " + std::to_string(pause) + " ms");
    FUZZ_CHECK(asked == world.clock.pauses.size() + 1, "queries and pauses do not alternate");
    FUZZ_CHECK(asked <= kPendingBoundMs / 100 + 1, "asked " + std::to_string(asked) + " times");

    // Whose it is: this bundle's for a binary path line with this bundle's
    // path, never for one without it; without such a line, this bundle's only
    // when the service does not exist (1060), never for an answer that tells
    // nothing (when in doubt, it is not ours).
    ctx.ApacheConfig.Exe = "C:\\bundle\\apache\\bin\\httpd.exe";
    ctx.MysqlConfig.Exe = "C:\\bundle\\mysql\\bin\\mysqld.exe";
    std::optional<bool> ownPath;
    for (const std::string& line : ReferenceLines(qc)) {
        if (line.find("BINARY_PATH_NAME") == std::string::npos) continue;
        ownPath = line.find(apache ? ctx.ApacheConfig.Exe : ctx.MysqlConfig.Exe) != std::string::npos;
        break;
    }
    const bool own = LookUpRegistration(ctx, id).thisBundle;
    if (ownPath)
        FUZZ_CHECK(own == *ownPath, "LookUpRegistration for " + Show(qc));
    else
        FUZZ_CHECK(!own || qc.find("1060") != std::string::npos, "LookUpRegistration for " + Show(qc));
    return 0;
}
