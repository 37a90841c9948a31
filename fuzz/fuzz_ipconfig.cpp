// The local address from ipconfig: any line gives the address of the pattern
// .*: (\d+\.\d+\.\d+\.\d+) (std::regex as the reference); any output gives its
// first line's address, or 127.0.0.1.
#include <cstddef>
#include <cstdint>
#include <regex>

#include "FuzzSupport.h"
#include "support/Fakes.h"
#include "tools/Scripts.h"

using namespace tv;
using namespace tv::fuzz;

namespace {

std::string ReferenceMatch(const std::string& line) {
    static const std::regex pattern(R"(.*: (\d+\.\d+\.\d+\.\d+))");
    std::smatch match;
    // The leading ".*" reaches every place of the line from its start, so a
    // search can only find a match that starts there: tried there alone, the
    // engine needs no quadratic retries.
    return std::regex_search(line, match, pattern, std::regex_constants::match_continuous) ? match[1].str() : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string output = Bytes(data, size);

    bool checkable = true;
    std::string expected;
    for (const std::string& line : ReferenceLines(output)) {
        std::string got = MatchIPv4Line(line);
        if (line.size() > kOracleLineLimit || output.size() > kOracleInputLimit) {
            checkable = false;
            if (expected.empty()) expected = got;
            continue;
        }
        std::string reference = ReferenceMatch(line);
        FUZZ_CHECK(got == reference, "line " + Show(line) + " gave " + Show(got) + ", the pattern gives " + Show(reference));
        if (expected.empty()) expected = reference;
    }
    if (expected.empty()) expected = "127.0.0.1";

    test::FakeWorld world;
    world.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
        FUZZ_CHECK(request.commandLine == "ipconfig", "ran " + Show(request.commandLine));
        reply.out = output;
        return true;
    };
    const std::string address = GetLocalIP(world.ctx);
    FUZZ_CHECK(!checkable || address == expected, "GetLocalIP gave " + Show(address) + ", expected " + Show(expected));
    return 0;
}
