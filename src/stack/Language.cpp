#include "stack/Language.h"

#include "core/NotBuiltYet.h"

namespace tv {

void LoadLanguage(Context&, const std::string&, bool, const std::string&) { NotBuiltYet("LoadLanguage"); }
void LoadLanguageFile(Context&, const std::string&) { NotBuiltYet("LoadLanguageFile"); }
std::string Translate(const Context&, const std::string&, const std::string& defaultText) { return defaultText; }

}  // namespace tv
