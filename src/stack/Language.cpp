#include "stack/Language.h"

#include <stdexcept>

#include "core/TIniFile.h"
#include "core/Text.h"
#include "platform/Platform.h"

namespace tv {

void LoadLanguage(Context& ctx, const std::string& code, bool force, const std::string& baseFolder) {
    if (!baseFolder.empty()) ctx.Language.LanguagesDir = baseFolder + "languages";
    if (code != ctx.Language.CurrentLanguage || force) LoadLanguageFile(ctx, code);
}

void LoadLanguageFile(Context& ctx, const std::string& code) {
    LanguageState& state = ctx.Language;
    // Named before reading, so the menu shows the choice even when the file
    // turns out to be unreadable.
    state.CurrentLanguage = code;
    if (!state.Catalogue) state.Catalogue = std::make_unique<NameValueTable>();

    const std::string path = state.LanguagesDir + "/" + code + ".ini";
    std::string bytes;
    std::string error;
    if (!platform::ReadFile(path, bytes, &error)) throw std::runtime_error("Language file: " + error);
    std::vector<std::string> lines = SplitLines(bytes);
    // An empty file keeps the texts of the language loaded before.
    if (lines.empty()) return;

    // Only ";" starts a comment here: "#" is an ordinary character.
    ReadIniLines(lines, false, *state.Catalogue);
}

namespace {
thread_local const NameValueTable* threadCatalogue = nullptr;
}  // namespace

CatalogueOnThisThread::CatalogueOnThisThread(std::shared_ptr<const NameValueTable> catalogue)
    : catalogue_(std::move(catalogue)), previous_(threadCatalogue) {
    threadCatalogue = catalogue_.get();
}

CatalogueOnThisThread::~CatalogueOnThisThread() { threadCatalogue = previous_; }

std::string Translate(const Context& ctx, const std::string& key, const std::string& defaultText) {
    const NameValueTable* catalogue = threadCatalogue ? threadCatalogue : ctx.Language.Catalogue.get();
    if (!catalogue) return defaultText;
    const std::string* value = catalogue->Find(key);
    return (value && !value->empty()) ? *value : defaultText;
}

}  // namespace tv
