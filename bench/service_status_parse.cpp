// Figures for the sc output matchers on hostile input: one 1 MB line without
// any search word (the worst case: every word is searched through all of it)
// and a 1 MB output of short lines. Prints microseconds per call.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "services/ServiceStatus.h"

namespace {

template <typename F>
double MicrosecondsPerCall(F&& call, int rounds) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) call();
    std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / rounds;
}

}  // namespace

int main() {
    const std::size_t size = 1 << 20;
    // Near-misses of every search word, so each search keeps restarting.
    std::string nearMisses;
    while (nearMisses.size() < size) nearMisses += "RUNNIN STOPPE 106 PENDIN ";
    std::vector<std::string_view> oneLongLine{nearMisses};
    const std::string shortLine(31, 'x');
    std::vector<std::string_view> manyLines(size / 32, shortLine);

    std::string word;
    double longLine = MicrosecondsPerCall([&] { word = tv::StatusWord(tv::ServiceStatusFromScOutput(oneLongLine)); }, 20);
    std::printf("ServiceStatusFromScOutput, one 1 MB line of near-misses: %.0f us (%s)\n", longLine, word.c_str());
    double shortLines = MicrosecondsPerCall([&] { word = tv::StatusWord(tv::ServiceStatusFromScOutput(manyLines)); }, 20);
    std::printf("ServiceStatusFromScOutput, 32768 lines of 31 bytes:      %.0f us (%s)\n", shortLines, word.c_str());
    return 0;
}
