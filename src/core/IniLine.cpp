#include "core/IniLine.h"

namespace tv {

namespace {

bool IsWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The white space of the pattern class: space, tab, LF, VT, FF, CR.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

IniLine ParseIniLine(std::string_view line) {
    IniLine result;

    // Every "[" after the first has the same last "]" to reach, so only the
    // first one can match.
    std::size_t open = line.find('[');
    std::size_t close = line.rfind(']');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1) {
        result.kind = IniLine::Kind::Section;
        result.name = std::string(line.substr(open + 1, close - open - 1));
        return result;
    }

    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        if (!IsWord(line[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < n && IsWord(line[i])) ++i;
        std::size_t end = i;
        std::size_t j = i;
        while (j < n && IsSpace(line[j])) ++j;
        if (j < n && line[j] == '=') {
            ++j;
            while (j < n && IsSpace(line[j])) ++j;
            result.kind = IniLine::Kind::Key;
            result.name = std::string(line.substr(start, end - start));
            result.value = std::string(line.substr(j));
            return result;
        }
        // The next run starts after this one (white space or another
        // character lies between), so no position is visited twice.
    }
    return result;
}

}  // namespace tv
