// The port lines of the product's database configuration: every line is
// rewritten exactly where the pattern (.*port|Listen)('?\]?\s+=?\s*'?)(\d{1,6})('?;?)
// matches it (std::regex as the reference), every other line stays, the file
// is written whole with CR LF, and an empty file is left alone.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <regex>

#include "FuzzSupport.h"
#include "platform/Platform.h"
#include "serverconfig/Templates.h"
#include "support/Fakes.h"

using namespace tv;
using namespace tv::fuzz;

namespace {

// The line rewritten by the pattern's first match, or nothing.
std::optional<std::string> ReferenceRewrite(const std::string& line, const std::string& port) {
    static const std::regex pattern(R"((.*port|Listen)('?\]?\s+=?\s*'?)(\d{1,6})('?;?))");
    std::smatch match;
    if (!std::regex_search(line, match, pattern)) return std::nullopt;
    return match.prefix().str() + match[1].str() + match[2].str() + port + match[4].str() + match.suffix().str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool apache = input.ConsumeBool();
    const int portNumber = input.ConsumeIntegralInRange(0, 999999);
    const std::string content = input.ConsumeRemainingBytesAsString();
    const std::string port = std::to_string(portNumber);

    // The pure rule on the whole input as one line (long lines included).
    std::optional<std::string> whole = RewritePortLine(content, port);
    if (content.size() <= kOracleLineLimit && content.find_first_of("\r\n") == std::string::npos) {
        std::optional<std::string> expected = ReferenceRewrite(content, port);
        FUZZ_CHECK(whole == expected, "line " + Show(content) + " became " + (whole ? Show(*whole) : "unmatched") +
                                          ", the pattern gives " + (expected ? Show(*expected) : "unmatched"));
    }

    test::FakeWorld world;
    Context& ctx = world.ctx;
    ctx.DebugMode = 1;
    (apache ? ctx.ApacheConfig.Port : ctx.MysqlConfig.Port) = portNumber;
    const std::string path = Scratch() + "my.php";
    platform::WriteFile(path, content);
    const bool result = UpdateConfigPort(ctx, apache ? ServiceId::Apache : ServiceId::Mysql, path);
    std::string written;
    FUZZ_CHECK(platform::ReadFile(path, written), "the file is gone");

    const std::vector<std::string> lines = ReferenceLines(content);
    if (lines.empty()) {
        FUZZ_CHECK(!result && written == content, "an empty file was touched");
        return 0;
    }
    bool anyMatch = false;
    std::string expected;
    bool checkable = true;
    for (const std::string& line : lines) {
        std::optional<std::string> rewritten;
        if (line.size() <= kOracleLineLimit && content.size() <= kOracleInputLimit) {
            rewritten = ReferenceRewrite(line, port);
        } else {
            checkable = false;
            rewritten = RewritePortLine(line, port);
        }
        anyMatch = anyMatch || rewritten.has_value();
        expected += rewritten.value_or(line) + "\r\n";
    }
    FUZZ_CHECK(result == anyMatch, "result " + std::to_string(result) + " for " + Show(content));
    FUZZ_CHECK(!checkable || written == expected,
               "file " + Show(content) + "\nwrote    " + Show(written) + "\nexpected " + Show(expected));
    return 0;
}
