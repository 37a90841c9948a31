// FormatText with hostile patterns (language texts are data): it fills "%s",
// "%d" and "%%" like printf or raises FormatError, never anything else; the
// version text takes any format the same way.
#include <fuzzer/FuzzedDataProvider.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "app/Settings.h"
#include "core/Format.h"

using namespace tv;
using namespace tv::fuzz;

namespace {

using Arg = std::variant<std::string, std::int64_t>;

// printf itself fills each placeholder; nothing when the pattern does not fit.
std::optional<std::string> Reference(const std::string& pattern, const std::vector<Arg>& args) {
    // Walks from one percent sign to the next, copying the text between: "a%d%%" with 7 gives "a",
    // then "7", then "%". Arguments left over at the end are no error.
    std::string result;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < pattern.size()) {
        std::size_t percent = pattern.find('%', i);
        // With no percent sign left, the count is huge and substr clamps it to the rest of the
        // pattern.
        result += pattern.substr(i, percent - i);
        if (percent == std::string::npos) break;
        if (percent + 1 == pattern.size()) return std::nullopt;
        char kind = pattern[percent + 1];
        i = percent + 2;
        if (kind == '%') {
            result += '%';
            continue;
        }
        // Refuses any other letter, and a placeholder that has no argument left.
        if ((kind != 's' && kind != 'd') || next == args.size()) return std::nullopt;
        const Arg& arg = args[next++];
        char buffer[32];
        // A number fills "%s" as well as "%d", but a text fits only "%s". The longest 64-bit
        // number takes 20 characters, so the buffer holds it.
        if (const auto* number = std::get_if<std::int64_t>(&arg)) {
            std::snprintf(buffer, sizeof buffer, "%" PRId64, *number);
            result += buffer;
        } else if (kind == 's') {
            result += std::get<std::string>(arg);
        } else {
            return std::nullopt;
        }
    }
    return result;
}

std::string Call(const std::string& pattern, const std::vector<Arg>& args) {
    auto as = [](const Arg& arg) -> FormatArg {
        if (const auto* number = std::get_if<std::int64_t>(&arg)) return FormatArg(static_cast<long long>(*number));
        return FormatArg(std::get<std::string>(arg));
    };
    // A braced list has its length fixed in the source, so each count needs its own call. The
    // default case reads three arguments, the most that the target draws; raising that range needs
    // another case here.
    switch (args.size()) {
    case 0: return FormatText(pattern, {});
    case 1: return FormatText(pattern, {as(args[0])});
    case 2: return FormatText(pattern, {as(args[0]), as(args[1])});
    default: return FormatText(pattern, {as(args[0]), as(args[1]), as(args[2])});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<Arg> args;
    for (int n = input.ConsumeIntegralInRange(0, 3); n > 0; --n) {
        if (input.ConsumeBool())
            args.emplace_back(input.ConsumeIntegral<std::int64_t>());
        else
            args.emplace_back(input.ConsumeRandomLengthString(32));
    }
    // Taken last, so the pattern is whatever the arguments left over, possibly empty or with NUL
    // bytes.
    const std::string pattern = input.ConsumeRemainingBytesAsString();

    const std::optional<std::string> expected = Reference(pattern, args);
    std::optional<std::string> got;
    try {
        got = Call(pattern, args);
    } catch (const FormatError& error) {
        // what() is read as a C string and ends at the first NUL, so a pattern holding one cannot
        // be looked up in it.
        FUZZ_CHECK(std::string(error.what()).find(pattern) != std::string::npos || pattern.find('\0') != std::string::npos,
                   "the error does not name the pattern: " + Show(error.what()));
    }
    // got stays empty after a FormatError, so this also demands that both sides refuse the same
    // patterns.
    FUZZ_CHECK(got == expected, "pattern " + Show(pattern) + " gave " + (got ? Show(*got) : "an error") +
                                    ", printf gives " + (expected ? Show(*expected) : "an error"));

    try {
        std::string version = GetAppVersion(pattern);
        // "%s" and "auto" are exempt from the comparison. Any other pattern must read as if filled
        // with 1, 3 and 3, so "%d.%d" gives "1.3". An empty reference equals no string, so a
        // version returned for a refused pattern fails too.
        FUZZ_CHECK(pattern == "%s" || pattern == "auto" ||
                       version == Reference(pattern, {std::int64_t{1}, std::int64_t{3}, std::int64_t{3}}),
                   "GetAppVersion(" + Show(pattern) + ") gave " + Show(version));
    } catch (const FormatError&) {
    }
    return 0;
}
