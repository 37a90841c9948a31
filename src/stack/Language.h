// The language catalogue: every user-visible text by key, with the built-in
// Simplified Chinese default that each call site carries.
#pragma once

#include <memory>
#include <string>

#include "core/Context.h"

namespace tv {

void LoadLanguage(Context& ctx, const std::string& code, bool force, const std::string& baseFolder);
// Raises an error naming the path when the file cannot be read.
void LoadLanguageFile(Context& ctx, const std::string& code);
std::string Translate(const Context& ctx, const std::string& key, const std::string& defaultText);

// While it lives, Translate on the thread that made it reads this catalogue
// instead of the context's: a thread that writes the startup's texts keeps
// the language they were loaded in while the window changes its own.
class CatalogueOnThisThread {
public:
    explicit CatalogueOnThisThread(std::shared_ptr<const NameValueTable> catalogue);
    ~CatalogueOnThisThread();
    CatalogueOnThisThread(const CatalogueOnThisThread&) = delete;
    CatalogueOnThisThread& operator=(const CatalogueOnThisThread&) = delete;

private:
    std::shared_ptr<const NameValueTable> catalogue_;
    const NameValueTable* previous_;
};

}  // namespace tv
