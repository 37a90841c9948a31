// TIniFile: loading any bytes, and lookups, against the two line rules taken
// literally from their regular expressions.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/TIniFile.h"
#include "platform/Platform.h"

using namespace tv;
using namespace tv::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = Bytes(data, size);
    const std::string path = Scratch() + "config.ini";
    platform::WriteFile(path, bytes);

    TIniFile ini;
    const bool loaded = ini.LoadFromFile(path);
    const bool hasLines = !ReferenceLines(bytes).empty();
    FUZZ_CHECK(loaded == hasLines, "load result " + std::to_string(loaded) + " for " + Show(bytes));

    const std::string fallback = "\x01no such value";
    const IniModel model = ModelIniFile(bytes, /*hashIsComment*/ true);
    for (const auto& [lowered, entry] : model.entries) {
        const auto& [name, value] = entry;
        const std::string expected = value.empty() ? fallback : value;
        // Names are found in any letter case.
        for (const std::string& asked : {name, Lower(name), Upper(name)}) {
            std::string got = ini.ReadValue(asked, fallback);
            FUZZ_CHECK(got == expected || !model.exact,
                       "ReadValue(" + Show(asked) + ") gave " + Show(got) + ", the line rules give " + Show(expected) +
                           "\nfile: " + Show(bytes));
        }
        // A name that the file does not hold gives the default.
        const std::string absent = name + "\x02";
        FUZZ_CHECK(ini.ReadValue(absent, fallback) == fallback, "found " + Show(absent) + " in " + Show(bytes));
    }

    // A file without lines leaves what was read before.
    if (model.exact && !model.entries.empty()) {
        platform::WriteFile(path, "");
        FUZZ_CHECK(!ini.LoadFromFile(path), "an empty file loaded");
        const auto& [name, value] = model.entries.begin()->second;
        FUZZ_CHECK(ini.ReadValue(name, fallback) == (value.empty() ? fallback : value),
                   "an empty file changed " + Show(name));
    }
    return 0;
}
