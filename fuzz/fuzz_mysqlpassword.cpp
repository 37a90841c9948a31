// The database password in the product's configuration: any line gives the
// password of the pattern \$config->db->password\s*=\s*['"](\w*)['"];
// (std::regex as the reference); the file gives its first line's; and a
// password written by UpdateMySqlPassword is the one read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <regex>

#include "FuzzSupport.h"
#include "database/MySqlPassword.h"
#include "platform/Platform.h"
#include "support/Fakes.h"

using namespace tv;
using namespace tv::fuzz;

namespace {

std::optional<std::string> ReferenceMatch(const std::string& line) {
    static const std::regex pattern(R"(\$config->db->password\s*=\s*['"](\w*)['"];)");
    std::smatch match;
    // No match and an empty password are different results: '' between the quotes gives an empty
    // string. The two quotes need not be alike, so 'a1" still gives a1.
    if (!std::regex_search(line, match, pattern)) return std::nullopt;
    return match[1].str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Drawn before the content, which takes all the remaining bytes.
    const std::string newPassword = input.ConsumeRandomLengthString(24);
    const std::string content = input.ConsumeRemainingBytesAsString();

    std::optional<std::string> whole = MatchMySqlPasswordLine(content);
    // The matcher above runs on any content, but the comparison needs a single short line: the
    // expression engine recurses per character.
    if (content.size() <= kOracleLineLimit && content.find_first_of("\r\n") == std::string::npos) {
        std::optional<std::string> expected = ReferenceMatch(content);
        FUZZ_CHECK(whole == expected, "line " + Show(content) + " gave " + (whole ? Show(*whole) : "nothing") +
                                          ", the pattern gives " + (expected ? Show(*expected) : "nothing"));
    }

    test::FakeWorld world;
    Context& ctx = world.ctx;
    // The trace printed at this level is what the console check below searches for the password.
    ctx.DebugMode = 2;
    const std::string path = Scratch() + "my.php";
    ctx.ProductSystemConfig.MyConfigFile = path;
    platform::WriteFile(path, content);

    bool checkable = true;
    std::string expected;
    // Models the read of the whole file: the first matching line decides, even with an empty
    // password, and no match leaves expected empty. An oversized line or file ends the comparison,
    // since the oracle cannot tell what it holds.
    for (const std::string& line : ReferenceLines(content)) {
        if (line.size() > kOracleLineLimit || content.size() > kOracleInputLimit) {
            checkable = false;
            break;
        }
        if (std::optional<std::string> found = ReferenceMatch(line)) {
            expected = *found;
            break;
        }
    }
    const std::string password = GetMySqlPassword(ctx);
    FUZZ_CHECK(!checkable || password == expected,
               "read " + Show(password) + ", expected " + Show(expected) + " from " + Show(content));
    // Two cases prove no leak: an empty password is found in any text, and one such as "Mode"
    // already stands in the fixed trace text.
    FUZZ_CHECK(password.empty() || world.console.Text().find(password) == std::string::npos ||
                   std::string("=== Debug Console [Mode: 2] ===\r\n\r\n> GetMySqlPassword").find(password) !=
                       std::string::npos,
               "the console shows the password " + Show(password));

    // What is written is what is read back (for the passwords the reader can read).
    if (!IsAllowedMySqlPassword(newPassword)) return 0;
    const bool replaced = UpdateMySqlPassword(ctx, path, newPassword);
    const bool hadLines = !ReferenceLines(content).empty();
    bool hasLine = false;  // a line that UpdateMySqlPassword replaces
    // This test is looser than the reader's pattern: the bare name is enough, without a quoted
    // value. Any line the reader can match also passes it.
    for (const std::string& line : ReferenceLines(content))
        hasLine = hasLine || line.find("$config->db->password") != std::string::npos;
    FUZZ_CHECK(replaced == (hadLines && hasLine), "UpdateMySqlPassword gave " + std::to_string(replaced));
    if (replaced) {
        // Reads through the path set in the context, the same file that was just updated, so the
        // round trip covers both writer and reader.
        std::string back = GetMySqlPassword(ctx);
        FUZZ_CHECK(back == newPassword, "wrote " + Show(newPassword) + ", read back " + Show(back));
    } else if (!hadLines) {
        // ReferenceLines returns nothing only for empty content, so the file must still be empty
        // here.
        std::string after;
        platform::ReadFile(path, after);
        FUZZ_CHECK(after == content, "a file without lines was rewritten");
    }
    return 0;
}
