/*
 * Collects the language keys of a source tree with a light tokenizer and no preprocessor.
 * ScanLanguageKeys turns each .cpp and .h file into tokens and picks the literals that IsKey
 * accepts. For each it looks for default text in the tokens that follow, and failing that in a
 * constant of matching name in the same file. Results merge in a map under the lower-case key, so
 * spellings that differ only in case share one entry.
 */
#include "support/LanguageKeys.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tv::test {

namespace {

// The text of a Literal is its unescaped content without the quotes; a Punct is one character.
// line is where the token starts, and a joined literal keeps the line of its first part.
struct Token {
    enum Kind { Literal, Word, Punct } kind;
    std::string text;
    int line;
};

// The cast matters for bytes above 127, as in UTF-8 text: passing a negative char to isalnum is
// undefined.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The tokens of a C++ source, enough to find string literals and what stands
// around them: comments skipped, adjacent literals joined as the compiler
// joins them, the common escapes undone.
std::vector<Token> Tokens(const std::string& s) {
    std::vector<Token> tokens;
    int line = 1;
    // No increment here: each branch must move i forward itself, or the loop would not end.
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            // Stops on the newline, not after it, so that the first branch still counts the line.
            i = s.find('\n', i);
            if (i == std::string::npos) break;
        } else if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? s.size() : end + 2;
            // The comment is jumped over in one step, so its newlines are counted here to keep
            // later line numbers right.
            line += static_cast<int>(std::count(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(stop), '\n'));
            i = stop;
        } else if (c == '"' || c == '\'') {
            std::string text;
            std::size_t j = i + 1;
            for (; j < s.size() && s[j] != c; ++j) {
                if (s[j] != '\\' || j + 1 >= s.size()) {
                    text += s[j];
                    continue;
                }
                const char e = s[++j];
                if (e == 'n') text += '\n';
                else if (e == 'r') text += '\r';
                else if (e == 't') text += '\t';
                else if (e == 'x') {
                    // Takes up to two hex digits: for \x41, k ends just past the 1 and the text
                    // gains "A". j then goes back to the last digit because the loop adds one.
                    std::size_t k = j + 1;
                    while (k < s.size() && k < j + 3 && std::isxdigit(static_cast<unsigned char>(s[k]))) ++k;
                    text += static_cast<char>(std::stoi(s.substr(j + 1, k - j - 1), nullptr, 16));
                    j = k - 1;
                } else text += e;
            }
            i = j + 1;
            // Character literals are consumed so that a quote inside one cannot open a string, but
            // they leave no token.
            if (c == '\'') continue;
            // Whitespace and comments leave no tokens, so "ui/" and "save" on separate lines still
            // join into the key ui/save.
            if (!tokens.empty() && tokens.back().kind == Token::Literal)
                tokens.back().text += text;
            else
                tokens.push_back({Token::Literal, text, line});
        } else if (IsWordChar(c)) {
            std::size_t j = i;
            while (j < s.size() && IsWordChar(s[j])) ++j;
            // A raw string: its text is never a key, and must not be read as code.
            if (j < s.size() && s[j] == '"' && (s.compare(i, j - i, "R") == 0 || s.compare(i, j - i, "u8R") == 0)) {
                // The closing mark repeats the delimiter: R"ab(text)ab" gives open at the bracket
                // and close as )ab".
                const std::size_t open = s.find('(', j);
                const std::string close = ")" + s.substr(j + 1, open - j - 1) + "\"";
                const std::size_t end = s.find(close, open);
                i = end == std::string::npos ? s.size() : end + close.size();
                continue;
            }
            tokens.push_back({Token::Word, s.substr(i, j - i), line});
            i = j;
        } else {
            // Operators come out character by character, so == is two "=" tokens.
            // DefaultOfConstant relies on this: in a comparison with a key, the token before the
            // last "=" is no Word.
            tokens.push_back({Token::Punct, std::string(1, c), line});
            ++i;
        }
    }
    return tokens;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "ui/save" and "UI/Save" pass; "ui/" fails for its empty name, and "ui/a/b" because the second
// slash is no word character. The empty name needs its own test, since all_of accepts an empty
// range.
bool IsKey(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || slash + 1 == text.size()) return false;
    const std::string section = Lower(text.substr(0, slash));
    if (section != "message" && section != "ui" && section != "menu") return false;
    return std::all_of(text.begin() + static_cast<long>(slash) + 1, text.end(), IsWordChar);
}

// The literals of the argument or member after the key: up to the next
// comma or closing bracket at its own depth.
std::vector<std::string> DefaultsAfter(const std::vector<Token>& tokens, std::size_t key) {
    std::vector<std::string> defaults;
    // Comparing the text is enough: the token after a literal is never another literal, as Tokens
    // would have joined them.
    if (key + 1 >= tokens.size() || tokens[key + 1].text != ",") return defaults;
    int depth = 0;
    // For f("ui/x", on ? "A" : g("B", 1), "C") this collects A and B: the comma inside g is at
    // depth 1, while the one before "C" is at depth 0 and ends the argument.
    for (std::size_t i = key + 2; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Punct) {
            if (t.text == "(" || t.text == "[" || t.text == "{") ++depth;
            else if (t.text == ")" || t.text == "]" || t.text == "}") {
                if (depth-- == 0) break;
            } else if ((t.text == "," || t.text == ";") && depth == 0) break;
        } else if (t.kind == Token::Literal && !IsKey(t.text)) {
            // A key found inside the argument is not a default; the scan reaches it later as a key
            // of its own.
            defaults.push_back(t.text);
        }
    }
    return defaults;
}

// kFooKey = "section/key" … kFooDefault = "text"
std::vector<std::string> DefaultOfConstant(const std::vector<Token>& tokens, std::size_t key) {
    if (key < 2 || tokens[key - 1].text != "=" || tokens[key - 2].kind != Token::Word) return {};
    const std::string& name = tokens[key - 2].text;
    if (name.size() <= 3 || name.compare(name.size() - 3, 3, "Key") != 0) return {};
    // kSaveKey becomes kSaveDefault. The search below covers the whole file, so the default may
    // stand before or after the key, and the first match wins.
    const std::string defaultName = name.substr(0, name.size() - 3) + "Default";
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i)
        if (tokens[i].text == defaultName && tokens[i + 1].text == "=" && tokens[i + 2].kind == Token::Literal)
            return {tokens[i + 2].text};
    return {};
}

}  // namespace

std::vector<LanguageKey> ScanLanguageKeys(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(folder))) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) files.push_back(entry.path());
    }
    // Directory iteration has no fixed order; sorting makes the order of sites, and which spelling
    // counts as first, repeatable.
    std::sort(files.begin(), files.end());
    std::map<std::string, LanguageKey> byKey;  // by the key in lower case
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::vector<Token> tokens = Tokens(text.str());
        const std::string name = fs::relative(file, fs::u8path(folder)).generic_string();
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].kind != Token::Literal || !IsKey(tokens[i].text)) continue;
            LanguageKey& key = byKey[Lower(tokens[i].text)];
            // Later sites may differ in letter case, but the spelling met first is kept.
            if (key.key.empty()) key.key = tokens[i].text;
            key.sites.push_back(name + ":" + std::to_string(tokens[i].line));
            std::vector<std::string> found = DefaultsAfter(tokens, i);
            // Text beside the key takes precedence; the constant is looked up only when there is
            // none.
            if (found.empty()) found = DefaultOfConstant(tokens, i);
            for (std::string& text : found)
                if (std::find(key.defaults.begin(), key.defaults.end(), text) == key.defaults.end())
                    key.defaults.push_back(std::move(text));
        }
    }
    std::vector<LanguageKey> keys;
    // The map's order carries over, so the result is sorted by lower-case key.
    for (auto& [lower, key] : byKey) keys.push_back(std::move(key));
    return keys;
}

}  // namespace tv::test
