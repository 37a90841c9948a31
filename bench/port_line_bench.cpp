// Prints how long the port-line matcher takes on long lines of the forms that
// make a backtracking engine quadratic; doubling the length should double the
// time.
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "serverconfig/Templates.h"

namespace {

std::string Repeat(const std::string& piece, std::size_t bytes) {
    std::string text;
    // The last piece can overshoot the target, so room for one more is reserved and the text grows
    // without reallocating. With "port " and 262,144 bytes, 52,429 pieces give 262,145.
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

}  // namespace

int main() {
    using Clock = std::chrono::steady_clock;
    // The makers are plain function pointers, which works only while the lambdas capture nothing.
    const std::vector<std::pair<const char*, std::string (*)(std::size_t)>> forms = {
        {"port at the end", [](std::size_t n) { return std::string(n, 'x') + "port = 3306"; }},
        {"many \"port \", no number", [](std::size_t n) { return Repeat("port ", n); }},
        {"many \"Listen \", no number", [](std::size_t n) { return Repeat("Listen ", n); }},
        {"\"port\" then blanks", [](std::size_t n) { return "port" + std::string(n, ' ') + "x"; }},
        {"many valid ports", [](std::size_t n) { return Repeat("port 1 ", n); }},
    };
    std::printf("%-28s %10s %12s %10s\n", "line form", "bytes", "microseconds", "ns/byte");
    for (const auto& [name, make] : forms) {
        // Each length is four times the one before. Linear matching keeps ns/byte level, while
        // quadratic matching would multiply it by about four at each step.
        for (std::size_t bytes : {std::size_t{1} << 18, std::size_t{1} << 20, std::size_t{1} << 22}) {
            // Built before the clock starts, so making the line is not part of the figure.
            const std::string line = make(bytes);
            const int rounds = 20;
            std::size_t sink = 0;
            const auto start = Clock::now();
            for (int i = 0; i < rounds; ++i) {
                auto result = tv::RewritePortLine(line, "3307");
                // A line without a result counts as 1, so the sum stays zero, and "!" is printed,
                // only if every round returned an empty string.
                sink += result ? result->size() : 1;
            }
            const double micros =
                std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
            std::printf("%-28s %10zu %12.1f %10.3f%s\n", name, line.size(), micros, micros * 1000 / line.size(),
                        sink == 0 ? "!" : "");
        }
    }
    return 0;
}
