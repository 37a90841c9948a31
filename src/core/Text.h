// Small text helpers shared by the parsers, and random passwords.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Splits at CR LF, LF or CR; the line ends are not part of the lines. An empty
// text gives no lines; a final line end does not add an empty line.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines as views into text, which must outlive them.
std::vector<std::string_view> SplitLineViews(std::string_view text);

// Removes leading and trailing characters whose code is 32 or less.
std::string Trim(std::string_view text);

// The text with ASCII capitals made small (other bytes unchanged).
std::string LowerAscii(std::string_view text);

// The last count non-blank lines of a text (a log, a tool's output), without
// line ends or control characters, each cut to a readable length.
std::vector<std::string> LastLogLines(const std::string& text, std::size_t count);

// Turns the Windows separators of a path built by concatenation into native
// ones ("\" becomes "/" on POSIX; unchanged on Windows).
std::string NativePath(std::string path);

// Removes every occurrence of each non-empty secret from text.
std::string RemoveSecrets(std::string text, const std::vector<std::string>& secrets);
// Replaces every occurrence of each non-empty secret with kSecretMark (one
// mark for occurrences that overlap or touch).
std::string MaskSecrets(const std::string& text, const std::vector<std::string>& secrets);
inline constexpr const char* kSecretMark = "*****";

// n + 1 characters from digits and letters, from the secure random source,
// leaving out those that read alike (0/O/o, 1/l/I/i, j).
std::string RandomString(int n);

}  // namespace tv
