// The program's reader of INI-style files (config.ini): one table of
// "section/key" lookup names, read once, then only queried.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/NameValueTable.h"

namespace tv {

// The two line tests, shared with the language catalogue. Both search the
// whole (trimmed) line, unanchored, in linear time.
// "\[(.+)\]": the text from the first "[" to the last "]" of the line.
bool MatchIniSection(std::string_view line, std::string& section);
// "(\w+)\s*=\s*(.*)": the leftmost run of word characters followed by an
// equals sign, and everything after it and the blanks that follow it.
bool MatchIniKey(std::string_view line, std::string& key, std::string& value);

// Empties the table and reads the lines into it: trimmed, comments skipped
// (";" always, "#" only when hashIsComment), sections and keys by the tests
// above. A repeated lookup name (in any letter case) takes the later value and
// reading goes on, so one slip in a file costs one entry, not the rest.
void ReadIniLines(const std::vector<std::string>& lines, bool hashIsComment, NameValueTable& table);

class TIniFile {
public:
    // Reads fileName when it is not empty; never fails for a missing file.
    explicit TIniFile(const std::string& fileName = "");
    static TIniFile Create(const std::string& fileName) { return TIniFile(fileName); }

    // True when the file had at least one line and every line was processed.
    bool LoadFromFile(const std::string& fileName);
    // The value under the lookup name (any letter case), or the default when
    // there is none or it is empty.
    std::string ReadValue(const std::string& name, const std::string& defaultValue) const;

private:
    NameValueTable table_;
};

}  // namespace tv
