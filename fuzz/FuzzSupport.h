// Shared by the fuzz targets: property checks that end the run like a crash,
// a scratch folder, and reference versions of the line rules written straight
// from their regular expressions (std::regex), used as oracles on short lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tv::fuzz {

// Reports a broken property with the offending texts and aborts, so that
// libFuzzer saves the input as a crash.
[[noreturn]] void Violation(const char* file, int line, const char* condition, const std::string& detail);

#define FUZZ_CHECK(condition, detail)                                                   \
    do {                                                                                \
        if (!(condition)) ::tv::fuzz::Violation(__FILE__, __LINE__, #condition, detail); \
    } while (0)

// A folder of this process alone (path ending with "/"), removed at exit.
const std::string& Scratch();

std::string Bytes(const std::uint8_t* data, std::size_t size);
// The text with non-printable bytes escaped, cut to a readable length.
std::string Show(const std::string& text);
std::string Lower(std::string text);
std::string Upper(std::string text);

// Lines split at CR LF, LF or CR; a final line end adds no empty line.
std::vector<std::string> ReferenceLines(const std::string& text);
// Without leading and trailing bytes of code 32 or less.
std::string ReferenceTrim(const std::string& text);

// Longest line that the std::regex oracles are given: its matcher recurses
// per character and would overflow the stack on long lines.
constexpr std::size_t kOracleLineLimit = 256;

// Largest input that the std::regex oracles check line by line (they are slow);
// longer inputs are only run, for crashes and hangs.
constexpr std::size_t kOracleInputLimit = 4096;

// What an INI-style file must hold after loading, by the two line rules
// "\[(.+)\]" and "(\w+)\s*=\s*(.*)": lower-cased lookup name -> (name, value),
// a later line replacing an earlier one. exact is false when the file or a
// line was too long for the oracle (then nothing can be said about the entries).
struct IniModel {
    bool exact = true;
    std::map<std::string, std::pair<std::string, std::string>> entries;
};
IniModel ModelIniFile(const std::string& bytes, bool hashIsComment);

}  // namespace tv::fuzz
