// Template expansion: any template, any product id and ports give the lines
// of the template with the five placeholders replaced pass by pass (inserted
// text is not searched again by its own pass), each line ended by CR LF.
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

// One pass of std::regex_replace for a placeholder ("%" and "_" are no regex
// syntax); "$" in the replacement is doubled to stay literal.
std::string ReplacePass(const std::string& line, const std::regex& placeholder, const std::string& text) {
    std::string literal;
    for (char c : text) literal += (c == '$') ? std::string("$$") : std::string(1, c);
    return std::regex_replace(line, placeholder, literal);
}

std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    test::FakeWorld world;
    Context& ctx = world.ctx;
    ctx.UserConfiguration.EnableApacheAuth = input.ConsumeBool();
    ctx.ApacheConfig.Port = input.ConsumeIntegral<int>();
    ctx.MysqlConfig.Port = input.ConsumeIntegral<int>();
    // A config.ini value: one trimmed line.
    std::string id = ReferenceTrim(input.ConsumeRandomLengthString(40));
    for (char& c : id)
        if (c == '\r' || c == '\n') c = ' ';
    ctx.ProductSystemConfig.Id = id;
    // A location that passed the startup check (letters, digits, "_", ":", slashes).
    static const std::string kPathAlphabet = "abcXYZ019_:\\/";
    std::string location = Scratch() + "b";
    for (char c : input.ConsumeRandomLengthString(16))
        location += kPathAlphabet[static_cast<unsigned char>(c) % kPathAlphabet.size()];
    ctx.OsEnvironment.Location = location + "/";
    const std::string templateText = input.ConsumeRemainingBytesAsString();

    const std::string source = Scratch() + "template.conf";
    const std::string output = Scratch() + "out.conf";
    platform::WriteFile(source, templateText);
    FUZZ_CHECK(FixConfigFile(ctx, source, output), "FixConfigFile gave false");
    std::string written;
    FUZZ_CHECK(platform::ReadFile(output, written), "no output file");

    const std::string slashedLocation = Slashed(ctx.OsEnvironment.Location);
    const std::string auth =
        ctx.UserConfiguration.EnableApacheAuth
            ? "AuthName \"" + id + " runner authentication required\"\r\nAuthType Basic\r\nAuthUserFile \"" +
                  slashedLocation + "apache/auth/.htaccess\"\r\nRequire valid-user"
            : "Require all granted";
    static const std::regex kLocation("%APP_LOCATION%"), kApachePort("%APACHE_PORT%"), kMysqlPort("%MYSQL_PORT%"),
        kProductId("%PRODUCT_ID%"), kAuthConfig("%AUTH_CONFIG%");
    std::string expected;
    for (std::string line : ReferenceLines(templateText)) {
        line = ReplacePass(line, kLocation, slashedLocation);
        line = ReplacePass(line, kApachePort, std::to_string(ctx.ApacheConfig.Port));
        line = ReplacePass(line, kMysqlPort, std::to_string(ctx.MysqlConfig.Port));
        line = ReplacePass(line, kProductId, id);
        line = ReplacePass(line, kAuthConfig, auth);
        expected += line + "\r\n";
    }
    FUZZ_CHECK(written == expected, "template " + Show(templateText) + " with id " + Show(id) + "\nwrote    " +
                                        Show(written) + "\nexpected " + Show(expected));
    return 0;
}
