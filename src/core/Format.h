// printf-like formatting of "%s" and "%d" for patterns that come from language
// files (data): typed arguments, and an error instead of undefined behaviour
// when the pattern does not fit its arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <variant>

namespace tv {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FormatArg {
public:
    FormatArg(const char* text) : value_(std::string(text)) {}
    FormatArg(std::string text) : value_(std::move(text)) {}
    FormatArg(int number) : value_(static_cast<std::int64_t>(number)) {}
    FormatArg(long number) : value_(static_cast<std::int64_t>(number)) {}
    FormatArg(long long number) : value_(static_cast<std::int64_t>(number)) {}
    const std::variant<std::string, std::int64_t>& value() const { return value_; }

private:
    std::variant<std::string, std::int64_t> value_;
};

// Fills pattern with args; raises FormatError naming the pattern when a
// placeholder is unknown or the count or a type does not fit.
std::string FormatText(const std::string& pattern, std::initializer_list<FormatArg> args);

}  // namespace tv
