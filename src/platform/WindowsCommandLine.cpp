#include "platform/WindowsCommandLine.h"

namespace tv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string QuoteWindowsArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;

    std::string quoted = "\"";
    std::size_t i = 0;
    for (;;) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == '\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            // Doubled, so that the closing quote stays a quote.
            quoted.append(2 * backslashes, '\\');
            break;
        }
        if (argument[i] == '"') {
            quoted.append(2 * backslashes + 1, '\\');
            quoted += '"';
        } else {
            // Backslashes not followed by a quote are taken literally.
            quoted.append(backslashes, '\\');
            quoted += argument[i];
        }
        ++i;
    }
    quoted += '"';
    return quoted;
}

std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine) {
    std::vector<std::string> argv;
    const std::size_t n = commandLine.size();
    std::size_t i = 0;
    while (i < n && IsBlank(commandLine[i])) ++i;
    if (i == n) return argv;

    // The program name: a quoted name ends at the next quote, an unquoted one
    // at the next blank; backslashes and quotes inside carry no meaning.
    std::string program;
    if (commandLine[i] == '"') {
        ++i;
        while (i < n && commandLine[i] != '"') program += commandLine[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !IsBlank(commandLine[i])) program += commandLine[i++];
    }
    argv.push_back(std::move(program));

    for (;;) {
        while (i < n && IsBlank(commandLine[i])) ++i;
        if (i == n) break;
        std::string argument;
        bool inQuotes = false;
        while (i < n) {
            char c = commandLine[i];
            if (!inQuotes && IsBlank(c)) break;
            if (c == '\\') {
                std::size_t backslashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    // 2n backslashes: n of them, and the quote acts below;
                    // 2n+1: n of them and a literal quote.
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (inQuotes && i + 1 < n && commandLine[i + 1] == '"') {
                    // A doubled quote inside a quoted run is a literal quote.
                    argument += '"';
                    i += 2;
                } else {
                    inQuotes = !inQuotes;
                    ++i;
                }
                continue;
            }
            argument += c;
            ++i;
        }
        argv.push_back(std::move(argument));
    }
    return argv;
}

}  // namespace tv
