/*
 * Fills a pattern's %s and %d from the arguments in one pass, left to right; %% gives a percent
 * sign. "%d of %s" with 3 and "x" gives "3 of x". A pattern that asks for more than it is given
 * raises FormatError, while arguments left over are ignored.
 */
#include "core/Format.h"

#include <vector>

namespace tv {

std::string FormatText(const std::string& pattern, std::initializer_list<FormatArg> args) {
    std::vector<const FormatArg*> list;
    for (const FormatArg& arg : args) list.push_back(&arg);
    auto fail = [&](const std::string& why) -> FormatError {
        return FormatError("Format \"" + pattern + "\" does not fit its arguments: " + why);
    };

    std::string result;
    result.reserve(pattern.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%') {
            result += c;
            continue;
        }
        if (i + 1 >= pattern.size()) throw fail("it ends with a lone \"%\"");
        char kind = pattern[++i];
        if (kind == '%') {
            result += '%';
            continue;
        }
        if (kind != 's' && kind != 'd')
            throw fail(std::string("\"%") + kind + "\" is not a placeholder this program fills");
        if (next >= list.size()) throw fail("more placeholders than the " + std::to_string(list.size()) + " arguments");
        const auto& value = list[next++]->value();
        // A whole number fits both placeholders, so it is handled before the kind is looked at; a
        // text fits only %s.
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            result += std::to_string(*number);
        } else if (kind == 's') {
            result += std::get<std::string>(value);
        } else {
            // next has already moved on, so it counts the argument from 1.
            throw fail("argument " + std::to_string(next) + " of \"%d\" is a text, not a whole number");
        }
    }
    return result;
}

}  // namespace tv
