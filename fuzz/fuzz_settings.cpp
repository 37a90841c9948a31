// The settings store: any config.user.json either loads or is refused with an
// error naming it (and is then never overwritten); what was saved loads back
// with the same values, keeps the members the program does not know, and a
// second save writes the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "app/Settings.h"
#include "platform/Platform.h"
#include "support/Fakes.h"

using namespace tv;
using namespace tv::fuzz;

namespace {

using Json = nlohmann::ordered_json;

// The virtual clock's 2026-05-17 10:30, whole days since 1899-12-30.
constexpr double kSavedDay = 46159;

// One fresh panel context per load, so what a later Bundle reads can only have come from the disk.
// The path is joined without a separator, so root has to end with a slash. ctx refers into the
// world member and must stay declared after it.
struct Bundle {
    test::FakeWorld world;
    Context& ctx = world.ctx;
    explicit Bundle(const std::string& root) { ctx.ExecutablePath = root + "tvpanel"; }
};

// Shows the same seven values that SameSettings compares, so a failure message holds whatever
// differed.
std::string Describe(const UserConfigurationRecord& u) {
    return "ports " + std::to_string(u.ApachePort) + "/" + std::to_string(u.MysqlPort) + " language " +
           Show(u.Language) + " auto " + std::to_string(u.AutoChangePort) + " auth " +
           std::to_string(u.EnableApacheAuth) + " account " + Show(u.ApacheAuthAccount) + " password " +
           Show(u.ApacheAuthPassword);
}

// LastRunTime is left out on purpose: a save stamps it with the clock's day, so it differs from
// the loaded value and is checked on its own against kSavedDay.
bool SameSettings(const UserConfigurationRecord& a, const UserConfigurationRecord& b) {
    return a.ApachePort == b.ApachePort && a.MysqlPort == b.MysqlPort && a.Language == b.Language &&
           a.AutoChangePort == b.AutoChangePort && a.EnableApacheAuth == b.EnableApacheAuth &&
           a.ApacheAuthAccount == b.ApacheAuthAccount && a.ApacheAuthPassword == b.ApacheAuthPassword;
}

// Top-level names whose values a save may rewrite, so they are exempt from the check for kept
// members. The members inside "apache" and "mysql" are compared separately.
bool Known(const std::string& name) {
    for (const char* known : {"LastRunTime", "language", "apache", "mysql", "AutoChangePort", "EnableApacheAuth",
                              "ApacheAuthAccount", "ApacheAuthPassword"})
        if (name == known) return true;
    return false;
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    platform::ReadFile(path, bytes);
    return bytes;
}

// Expects the bundle whose LoadConfig has just thrown. Both ways of writing are tried: SaveConfig
// has to throw, CloseConfig has to return quietly, and the one comparison at the end covers both.
void CheckRefusedLoad(Bundle& bundle, const std::string& file, const std::string& content, const std::string& error) {
    FUZZ_CHECK(error.find(file) != std::string::npos, "the load error does not name the file: " + Show(error));
    FUZZ_CHECK(bundle.ctx.UserConfigLoadFailed, "a refused file is not marked " + Show(content));
    bool raised = false;
    try {
        SaveConfig(bundle.ctx, false);
    } catch (const std::runtime_error&) {
        raised = true;
    }
    FUZZ_CHECK(raised, "a dialog's save went over a refused file");
    CloseConfig(bundle.ctx);
    FUZZ_CHECK(ReadAll(file) == content, "the exit wrote over a refused file " + Show(content));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // A backslash followed by another character ends this string early, which leaves bytes for the
    // values of step 3. The order of the Consume calls decides how a corpus entry is read, so
    // changing it gives stored inputs another meaning.
    const std::string content = input.ConsumeRandomLengthString(4096);
    const std::string root = Scratch();
    const std::string file = root + "runner/config.user.json";
    std::filesystem::create_directories(root + "runner");
    platform::WriteFile(file, content);

    // 1. Load what the user had.
    Bundle first(root);
    // Only std::runtime_error counts as a refusal. An exception of another type leaves the
    // function and fails the run.
    try {
        LoadConfig(first.ctx);
    } catch (const std::runtime_error& error) {
        CheckRefusedLoad(first, file, content, error.what());
        return 0;
    }
    if (!first.ctx.UserConfigDamagedCopy.empty()) {
        // A damaged file is kept aside whole, and the defaults apply.
        const std::string copy = first.ctx.UserConfigDamagedCopy;
        FUZZ_CHECK(ReadAll(copy) == content, "the damaged file was not kept whole " + Show(content));
        FUZZ_CHECK(SameSettings(first.ctx.UserConfiguration, UserConfigurationRecord{}),
                   "settings were read from a damaged file " + Show(content));
        std::filesystem::remove(copy);
        return 0;
    }
    // Copied before SaveConfig runs, so the reload is compared with what the load gave and not
    // with anything the save changed in the context.
    const UserConfigurationRecord loaded = first.ctx.UserConfiguration;
    SaveConfig(first.ctx, false);
    const std::string saved = ReadAll(file);
    FUZZ_CHECK(saved.find('\n') == std::string::npos && saved.find('\r') == std::string::npos,
               "the saved file is not one line: " + Show(saved));

    // 2. What was saved loads back the same, with the unknown members kept.
    Bundle second(root);
    // Not in a try block: a file the program wrote itself has to load, and a refusal here fails
    // the run.
    LoadConfig(second.ctx);
    FUZZ_CHECK(SameSettings(second.ctx.UserConfiguration, loaded),
               "loaded " + Describe(loaded) + "\nreloaded " + Describe(second.ctx.UserConfiguration) + "\nfrom " +
                   Show(content) + "\nsaved " + Show(saved));
    // Exact comparison of doubles works here because a whole number of this size has an exact
    // double value.
    FUZZ_CHECK(second.ctx.UserConfiguration.LastRunTime == kSavedDay,
               "LastRunTime read back as " + std::to_string(second.ctx.UserConfiguration.LastRunTime));
    // Content that LoadConfig accepted must also parse here, since parse throws on malformed text
    // and nothing catches it.
    const Json before = Json::parse(content);
    const Json after = Json::parse(saved);
    for (const auto& [name, value] : before.items()) {
        if (Known(name)) continue;
        // contains comes first because after is const, and operator[] on a const object may not be
        // given a missing name. Looking up by name lets a member move at this level, while nested
        // objects must keep their order, which ordered_json compares too.
        FUZZ_CHECK(after.contains(name) && after[name] == value, "the unknown member " + Show(name) + " was lost");
    }
    for (const char* server : {"apache", "mysql"}) {
        // A server value that is no object, such as "apache": 5, has no members to keep.
        if (!before.contains(server) || !before[server].is_object()) continue;
        for (const auto& [name, value] : before[server].items()) {
            if (name == "port") continue;
            FUZZ_CHECK(after[server].contains(name) && after[server][name] == value,
                       std::string("the member ") + server + "/" + name + " was lost");
        }
    }

    // 3. Any values the program may set: saved and read back the same, or
    // refused with an error naming the file and the file left as it was.
    UserConfigurationRecord wanted;
    // The whole int range, negative numbers included, because step 3 accepts either a faithful
    // save or a refusal.
    wanted.ApachePort = input.ConsumeIntegral<int>();
    wanted.MysqlPort = input.ConsumeIntegral<int>();
    wanted.AutoChangePort = input.ConsumeBool();
    wanted.EnableApacheAuth = input.ConsumeBool();
    wanted.Language = input.ConsumeRandomLengthString(64);
    wanted.ApacheAuthAccount = input.ConsumeRandomLengthString(64);
    // Takes all that is left of the input, so it has to stay the last Consume call.
    wanted.ApacheAuthPassword = input.ConsumeRemainingBytesAsString();
    second.ctx.UserConfiguration = wanted;
    try {
        SaveConfig(second.ctx, false);
    } catch (const std::runtime_error& error) {
        FUZZ_CHECK(std::string(error.what()).find(file) != std::string::npos,
                   "the save error does not name the file: " + Show(error.what()));
        // The file must still hold the bytes of the save in step 1, not a partly written new
        // version.
        FUZZ_CHECK(ReadAll(file) == saved, "a refused save changed the file");
        return 0;
    }
    // Read before the third bundle exists, so the last check compares against the bytes of the
    // explicit save alone.
    const std::string savedAgain = ReadAll(file);
    Bundle third(root);
    LoadConfig(third.ctx);
    FUZZ_CHECK(SameSettings(third.ctx.UserConfiguration, wanted),
               "set " + Describe(wanted) + "\nread back " + Describe(third.ctx.UserConfiguration));
    // Closing is the second save of the same values. The virtual clock gives the same day again,
    // so LastRunTime cannot make the bytes differ.
    CloseConfig(third.ctx);
    FUZZ_CHECK(ReadAll(file) == savedAgain, "saving the same settings again changed the file:\n" + Show(savedAgain) +
                                                "\n" + Show(ReadAll(file)));
    return 0;
}
