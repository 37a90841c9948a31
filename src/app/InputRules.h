// What the two dialogs accept before anything is stored: pure rules that
// return the translated reason for a refusal, or nothing when the input can
// work. The dialogs' confirm steps call them first.
#pragma once

#include <optional>
#include <string>

#include "core/Context.h"

namespace tv {

// A port typed into a field: decimal digits (a leading "+" and leading zeros
// allowed, as the conversion takes them) naming 1 to 65535; nothing otherwise.
std::optional<int> ParsePort(const std::string& text);

// Both fields must be ports, and two servers cannot listen on one port.
std::optional<std::string> ValidatePortSettings(const Context& ctx, const std::string& apacheText,
                                                const std::string& mysqlText);

// The web access account as the password file can hold it: neither field
// empty; the account without ":" (the file's separator) or control
// characters and at most 255 bytes; the password without control characters.
std::optional<std::string> ValidateAuthAccount(const Context& ctx, const std::string& account,
                                               const std::string& password);

}  // namespace tv
