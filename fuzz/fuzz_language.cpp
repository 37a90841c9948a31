// The language catalogue: any language file, loaded over a known one, gives
// the texts of the line rules ("#" is no comment here); an empty file keeps
// the texts before it; every text fills a format or refuses it cleanly.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "FuzzSupport.h"
#include "core/Format.h"
#include "platform/Platform.h"
#include "stack/Language.h"
#include "support/Fakes.h"

using namespace tv;
using namespace tv::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = Bytes(data, size);
    const std::string base = Scratch();
    static const bool prepared = [&] {
        std::filesystem::create_directories(base + "languages");
        platform::WriteFile(base + "languages/base.ini", "[message]\nbaseText = before\n");
        return true;
    }();
    (void)prepared;
    platform::WriteFile(base + "languages/xx.ini", bytes);

    test::FakeWorld world;
    Context& ctx = world.ctx;
    FUZZ_CHECK(Translate(ctx, "message/baseText", "default") == "default", "texts before any load");
    LoadLanguage(ctx, "base", false, base);
    LoadLanguage(ctx, "xx", false, "");
    FUZZ_CHECK(ctx.Language.CurrentLanguage == "xx", "current language " + ctx.Language.CurrentLanguage);

    const std::string fallback = "\x01默认";
    if (ReferenceLines(bytes).empty()) {
        FUZZ_CHECK(Translate(ctx, "MESSAGE/basetext", fallback) == "before", "an empty file dropped the texts");
        return 0;
    }
    const IniModel model = ModelIniFile(bytes, /*hashIsComment*/ false);
    if (model.exact && model.entries.count("message/basetext") == 0)
        FUZZ_CHECK(Translate(ctx, "message/baseText", fallback) == fallback, "a text of the previous language stayed");
    for (const auto& [lowered, entry] : model.entries) {
        const auto& [name, value] = entry;
        std::string got = Translate(ctx, Upper(name), fallback);
        FUZZ_CHECK(!model.exact || got == (value.empty() ? fallback : value),
                   "Translate(" + Show(name) + ") gave " + Show(got) + ", the line rules give " + Show(value) +
                       "\nfile: " + Show(bytes));
        // Texts are format patterns filled by their call sites: they fill or
        // raise the format error, nothing else.
        try {
            ctx.log.LogFormat(got, {"text", 42});
        } catch (const FormatError&) {
        }
    }
    return 0;
}
