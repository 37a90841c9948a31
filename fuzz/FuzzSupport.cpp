/*
 * Gives the fuzz targets slow, simple models to compare the product code against, and the plumbing
 * around them. ModelIniFile chains the helpers: it splits the bytes with ReferenceLines, cuts each
 * line with ReferenceTrim and stores what the expressions match under a Lower-cased name. Show
 * makes arbitrary bytes printable for the detail text that Violation prints before it aborts.
 * Between calls only the scratch folder and the two compiled expressions persist.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace tv::fuzz {

void Violation(const char* file, int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "\n==== Property violated at %s:%d: %s\n%s\n", file, line, condition, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        // Memory-backed where there is one: each input writes files.
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/tvfuzz_XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern must be writable and holds the
        // real name afterwards.
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern + "/";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would terminate the process.
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& Scratch() {
    // Created on the first call and kept, so each input writes into the same folder.
    static ScratchFolder folder;
    return folder.path;
}

std::string Bytes(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string Show(const std::string& text) {
    std::string shown = "\"";
    // The limit counts input bytes: an escaped byte takes four characters, so the result can be
    // longer than 400.
    for (std::size_t i = 0; i < text.size() && i < 400; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '"') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            shown += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        }
    }
    if (text.size() > 400) shown += "...(" + std::to_string(text.size()) + " bytes)";
    return shown + "\"";
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

std::vector<std::string> ReferenceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    bool pending = false;  // current holds a line that has not ended yet
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(current);
            current.clear();
            pending = false;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += text[i];
            pending = true;
        }
    }
    // Only an unfinished line is added here: "a\r\n\r\nb" gives "a", "" and "b", while "a\n" gives
    // just "a".
    if (pending) lines.push_back(current);
    return lines;
}

std::string ReferenceTrim(const std::string& text) {
    // Without the cast, bytes from 128 up would be negative where char is signed, and UTF-8 text
    // would be trimmed as blank.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0;
    while (begin < text.size() && blank(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

IniModel ModelIniFile(const std::string& bytes, bool hashIsComment) {
    static const std::regex section(R"(\[(.+)\])");
    static const std::regex key(R"((\w+)\s*=\s*(.*))");
    IniModel model;
    if (bytes.size() > kOracleInputLimit) {
        model.exact = false;
        return model;
    }
    std::string current;
    for (const std::string& raw : ReferenceLines(bytes)) {
        std::string line = ReferenceTrim(raw);
        if (line.size() > kOracleLineLimit) {
            // Entries gathered so far stay in the model, so callers must look at exact before
            // trusting them.
            model.exact = false;
            return model;
        }
        if (!line.empty() && (line[0] == ';' || (hashIsComment && line[0] == '#'))) continue;
        std::smatch match;
        // The section rule goes first and matches anywhere in the line: "a=[b]" opens section "b"
        // and sets no key. "[]" is no section, as the name needs a character.
        if (std::regex_search(line, match, section)) {
            current = match[1];
        } else if (std::regex_search(line, match, key)) {
            // The key is the word right before the sign: "my key = 1" in section "s" gives
            // "s/key". Before any section the name starts with "/".
            std::string name = current + "/" + match[1].str();
            model.entries[Lower(name)] = {name, match[2]};
        }
    }
    return model;
}

}  // namespace tv::fuzz
