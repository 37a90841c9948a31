// The judge of "httpd.exe -t" output: any output passes only with a line that
// is "Syntax OK" and no syntax error placed; the place named is the file and
// line of the first "Syntax error on line N of FILE:" line with N of 1 or more,
// as a regular expression reads it; every line is kept for the log.
#include <cstddef>
#include <cstdint>
#include <regex>

#include "FuzzSupport.h"
#include "core/Text.h"
#include "services/ApacheConfigCheck.h"

using namespace tv;
using namespace tv::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string output = Bytes(data, size);
    const ApacheConfigTest test = JudgeApacheConfigTest(SplitLineViews(output));
    const std::vector<std::string> lines = ReferenceLines(output);
    FUZZ_CHECK(test.ran, "not ran");
    FUZZ_CHECK(test.output == lines, "lines not kept for " + Show(output));

    bool syntaxOk = false;
    for (const std::string& line : lines) syntaxOk = syntaxOk || ReferenceTrim(line) == "Syntax OK";
    std::string file;
    int number = 0;
    static const std::regex place("Syntax error on line ([0-9]{1,9}) of (.*)");
    for (const std::string& line : lines) {
        if (line.size() > kOracleLineLimit) return 0;  // beyond the oracle; the judge ran on it all the same
        std::smatch match;
        if (!std::regex_search(line, match, place)) continue;
        std::string rest = ReferenceTrim(match[2].str());
        if (!rest.empty() && rest.back() == ':') rest.pop_back();
        // The judge reads the first "Syntax error on line " only, as httpd writes one.
        const std::string lead = line.substr(line.find("Syntax error on line "));
        if (lead.compare(0, match[0].length(), match[0].str()) != 0) continue;
        if (rest.empty()) continue;
        // httpd counts lines from 1: "line 0" places nothing.
        if (std::stoi(match[1].str()) == 0) continue;
        number = std::stoi(match[1].str());
        file = rest;
        break;
    }
    FUZZ_CHECK(test.line == number && test.file == file,
               "placed " + test.file + ":" + std::to_string(test.line) + " for " + Show(output));
    FUZZ_CHECK(test.ok == (syntaxOk && number == 0), "ok " + std::to_string(test.ok) + " for " + Show(output));
    return 0;
}
