#include "core/TIniFile.h"

#include "core/Text.h"
#include "platform/Platform.h"

// The line tests are written by hand rather than with std::regex: its
// backtracking recurses per character and overflows the stack on long lines.

namespace tv {
namespace {

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The characters of "\s" in the classic locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool MatchIniSection(std::string_view line, std::string& section) {
    std::size_t open = line.find('[');
    std::size_t close = line.rfind(']');
    // ".+" needs one character between the brackets and, being greedy, runs
    // to the last "]".
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) return false;
    section.assign(line.substr(open + 1, close - open - 1));
    return true;
}

bool MatchIniKey(std::string_view line, std::string& key, std::string& value) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (!IsWordChar(line[i])) {
            ++i;
            continue;
        }
        // A match can only start at the start of a run of word characters,
        // and then holds the whole run.
        std::size_t runStart = i;
        while (i < line.size() && IsWordChar(line[i])) ++i;
        std::size_t after = i;
        while (after < line.size() && IsBlank(line[after])) ++after;
        if (after < line.size() && line[after] == '=') {
            ++after;
            while (after < line.size() && IsBlank(line[after])) ++after;
            key.assign(line.substr(runStart, i - runStart));
            value.assign(line.substr(after));
            return true;
        }
    }
    return false;
}

void ReadIniLines(const std::vector<std::string>& lines, bool hashIsComment, NameValueTable& table) {
    table.Clear();
    std::string section;
    std::string key;
    std::string value;
    for (const std::string& rawLine : lines) {
        std::string line = Trim(rawLine);
        if (line.starts_with(';') || (hashIsComment && line.starts_with('#'))) continue;
        if (MatchIniSection(line, section)) continue;
        if (MatchIniKey(line, key, value)) table.Set(section + "/" + key, value);
    }
}

TIniFile::TIniFile(const std::string& fileName) {
    if (!fileName.empty()) LoadFromFile(fileName);
}

bool TIniFile::LoadFromFile(const std::string& fileName) {
    std::string bytes;
    if (!platform::ReadFile(fileName, bytes)) return false;
    std::vector<std::string> lines = SplitLines(bytes);
    if (lines.empty()) return false;

    ReadIniLines(lines, true, table_);
    return true;
}

std::string TIniFile::ReadValue(const std::string& name, const std::string& defaultValue) const {
    const std::string* value = table_.Find(name);
    return value && !value->empty() ? *value : defaultValue;
}

}  // namespace tv
