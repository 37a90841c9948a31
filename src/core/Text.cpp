#include "core/Text.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/Platform.h"

namespace tv {

namespace {

// A line longer than this is cut: the activity log is for reading.
constexpr std::size_t kMaxLineBytes = 400;

// Cuts a long line at a character boundary of its UTF-8 text.
std::string CutLine(std::string line) {
    if (line.size() <= kMaxLineBytes) return line;
    std::size_t end = kMaxLineBytes;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    line.resize(end);
    return line + "...";
}

}  // namespace

std::vector<std::string_view> SplitLineViews(std::string_view text) {
    // A captured output can be a hundred megabytes: the line ends are found
    // with memchr (each kind of end searched for only once past each point)
    // and the list is sized once from the count of line feeds.
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    std::size_t feeds = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++feeds;
    lines.reserve(feeds + 1);
    const std::size_t npos = std::string_view::npos;
    std::size_t start = 0;
    std::size_t cr = text.find('\r');
    std::size_t lf = text.find('\n');
    while (start < text.size()) {
        if (cr != npos && cr < start) cr = text.find('\r', start);
        if (lf != npos && lf < start) lf = text.find('\n', start);
        std::size_t end = std::min(cr, lf);
        if (end == npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string_view> views = SplitLineViews(text);
    return std::vector<std::string>(views.begin(), views.end());
}

std::string Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::vector<std::string> LastLogLines(const std::string& text, std::size_t count) {
    std::vector<std::string> lines;
    for (std::string& line : SplitLines(text)) {
        // No control characters into the log view.
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';
        if (Trim(line).empty()) continue;
        lines.push_back(CutLine(std::move(line)));
    }
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

std::string NativePath(std::string path) {
#ifndef _WIN32
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}

std::string RemoveSecrets(std::string text, const std::vector<std::string>& secrets) {
    // Removing one occurrence can join the pieces around it into a new one
    // ("pw" out of "ppww"), so repeat until no secret is left; every pass
    // that changes anything makes the text shorter.
    for (bool changed = true; changed;) {
        changed = false;
        for (const std::string& secret : secrets) {
            if (secret.empty() || text.find(secret) == std::string::npos) continue;
            std::string result;
            std::size_t from = 0;
            for (std::size_t at; (at = text.find(secret, from)) != std::string::npos; from = at + secret.size())
                result.append(text, from, at - from);
            result.append(text, from, std::string::npos);
            text.swap(result);
            changed = true;
        }
    }
    return text;
}

std::string MaskSecrets(const std::string& text, const std::vector<std::string>& secrets) {
    // Which bytes belong to a secret, then one mark for each run of them.
    std::vector<bool> hidden(text.size(), false);
    bool any = false;
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
            std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(at),
                      hidden.begin() + static_cast<std::ptrdiff_t>(at + secret.size()), true);
            any = true;
        }
    }
    if (!any) return text;
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!hidden[i]) {
            result += text[i];
        } else if (i == 0 || !hidden[i - 1]) {
            result += kSecretMark;
        }
    }
    // A mark beside the text around it could spell a secret again (one made
    // of asterisks): such a one is removed.
    for (const std::string& secret : secrets)
        if (!secret.empty() && result.find(secret) != std::string::npos) return RemoveSecrets(text, secrets);
    return result;
}

std::string RandomString(int n) {
    // Without characters that read alike (0/O/o, 1/l/I/i, j): users copy
    // these passwords by eye.
    static constexpr char kAlphabet[] = "23456789abcdefghkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    constexpr unsigned kSize = sizeof kAlphabet - 1;  // 54
    // Bytes at or above the largest multiple of 54 are dropped, so that every
    // character is equally likely.
    constexpr unsigned kLimit = 256 / kSize * kSize;  // 216
    static_assert(kSize == 54);

    std::string result;
    if (n < 0) return result;
    const std::size_t count = static_cast<std::size_t>(n) + 1;
    result.reserve(count);
    std::array<unsigned char, 64> pool{};
    std::size_t used = pool.size();
    while (result.size() < count) {
        if (used == pool.size()) {
            platform::SecureRandom(pool.data(), pool.size());
            used = 0;
        }
        unsigned byte = pool[used++];
        if (byte < kLimit) result += kAlphabet[byte % kSize];
    }
    return result;
}

}  // namespace tv
