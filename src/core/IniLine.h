// The line rules shared by TIniFile and the language catalogue: a section line
// holds "[...]" anywhere, a key line "word = value" anywhere. Matched by hand
// in one pass, so a long line costs linear time.
#pragma once

#include <string>
#include <string_view>

namespace tv {

struct IniLine {
    enum class Kind { None, Section, Key };
    Kind kind = Kind::None;
    std::string name;   // the section name, or the key
    std::string value;  // the key's value
};

// Parses one trimmed line (comments are the caller's business: the two file
// kinds differ there). Section: the text from the first "[" to the last "]",
// at least one character long. Key: the leftmost run of word characters
// (ASCII letters, digits, "_") followed by optional white space and "=";
// the value is what follows "=" and the white space after it.
IniLine ParseIniLine(std::string_view line);

}  // namespace tv
