// What the two dialogs accept before anything is stored: pure rules that
// return the translated reason for a refusal, or nothing when the input can
// work. The dialogs' confirm steps call them first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Context.h"

namespace tv {

// What a port field takes, typed or pasted: decimal digits only (no sign, no
// blank). The views' edits refuse any input that would leave other text.
bool PortFieldAccepts(std::string_view text);

// A port typed into a field: text the field takes (leading zeros allowed)
// naming 1 to 65535; nothing otherwise.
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
