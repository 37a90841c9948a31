// Prints how long the password-line and ipconfig-line matchers take on hostile
// 1 MB lines and on ordinary files. Figures only; nothing is asserted.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "database/MySqlPassword.h"
#include "tools/Scripts.h"

namespace {

void Measure(const char* name, std::size_t bytes, const std::function<std::size_t()>& run) {
    constexpr int kRounds = 20;
    std::size_t sink = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) sink += run();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
    // The last digit of the summed results is printed so that the measured calls have a visible
    // use and their work cannot be dropped as unused.
    std::printf("%-48s %9.3f ms  %8.1f MB/s  (%zu)\n", name, seconds * 1e3, bytes / seconds / 1e6, sink % 10);
}

std::string Repeat(const std::string& piece, std::size_t size) {
    std::string text;
    while (text.size() < size) text += piece;
    // Only whole pieces are appended, so the text can run past the size: the 6-byte piece ": 1.2."
    // ends at 1,048,578 bytes for 1,048,576 asked. An empty piece would loop forever.
    return text;
}

}  // namespace

int main() {
    const std::size_t mb = 1u << 20;
    const std::string variables = Repeat("$config->db->password = '", mb);
    const std::string blanks = "$config->db->password" + std::string(mb, ' ');
    const std::string longValue = "$config->db->password = '" + std::string(mb, 'a') + "';";
    const std::string colons = Repeat(": 1.2.", mb);
    const std::string digits = ": " + std::string(mb, '7');
    const std::string ipconfigLine = "   IPv4 Address. . . . . . . . . . . : 192.168.176.117";

    Measure("password: 1 MB of repeated variable names", variables.size(),
            [&] { return tv::MatchMySqlPasswordLine(variables).has_value() ? 1u : 0u; });
    Measure("password: variable then 1 MB of blanks", blanks.size(),
            [&] { return tv::MatchMySqlPasswordLine(blanks).has_value() ? 1u : 0u; });
    Measure("password: 1 MB value", longValue.size(),
            [&] { return tv::MatchMySqlPasswordLine(longValue)->size(); });
    Measure("ipconfig: 1 MB of \": 1.2.\"", colons.size(), [&] { return tv::MatchIPv4Line(colons).size(); });
    Measure("ipconfig: \": \" then 1 MB of digits", digits.size(), [&] { return tv::MatchIPv4Line(digits).size(); });
    // One call on a short line is too brief to time well, so each round makes 10,000 and the byte
    // count is multiplied to match.
    Measure("ipconfig: one ordinary line x 10000", ipconfigLine.size() * 10000, [&] {
        std::size_t total = 0;
        for (int i = 0; i < 10000; ++i) total += tv::MatchIPv4Line(ipconfigLine).size();
        return total;
    });
    return 0;
}
