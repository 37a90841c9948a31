// The language catalogue: every user-visible text by key, with the built-in
// Simplified Chinese default that each call site carries.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

void LoadLanguage(Context& ctx, const std::string& code, bool force, const std::string& baseFolder);
// Raises an error naming the path when the file cannot be read.
void LoadLanguageFile(Context& ctx, const std::string& code);
std::string Translate(const Context& ctx, const std::string& key, const std::string& defaultText);

}  // namespace tv
