// The language keys the program uses, read from its sources: the one list
// the language-file checks read, so a key added to the code and forgotten
// in a file, or left in a file after the code stopped using it, fails.
#pragma once

#include <string>
#include <vector>

namespace tv::test {

struct LanguageKey {
    std::string key;  // as the first call site writes it; lookups ignore letter case
    // The built-in defaults its call sites carry (a few carry two; a key that
    // only names another call site's text, as a caption rule does, has none).
    std::vector<std::string> defaults;
    std::vector<std::string> sites;  // "file:line" of each use
};

// Every "message/…", "ui/…" and "menu/…" key written as a string literal in
// the C++ sources below folder, with the literal defaults beside it: the next
// argument or member (both branches of a condition), or the "…Default"
// constant of a "…Key" constant.
std::vector<LanguageKey> ScanLanguageKeys(const std::string& folder);

}  // namespace tv::test
