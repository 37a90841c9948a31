/*
 * Finds the program's folder, loads the panel's settings into the context and writes them back,
 * and judges whether a folder path may hold the bundle. LoadConfig has to run first: it fills the
 * paths and opens the two stores that the save and close steps work on. The settings live twice,
 * in the JSON store and in the plain record; loading copies store to record, and saving copies
 * record to store and then to disk. Two marks left by loading steer what follows: a failed load
 * blocks later saves, and a damaged file moved aside makes the ports come from the servers' own
 * configuration. The version and path helpers at the end need no loaded state.
 */
#include "app/Settings.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "core/Format.h"
#include "core/Text.h"
#include "core/TIniFile.h"
#include "platform/Platform.h"
#include "stack/Version.h"

namespace tv {
namespace {

constexpr int kVersionMajor = TV_VERSION_MAJOR;
constexpr int kVersionMinor = TV_VERSION_MINOR;
constexpr int kVersionPatch = TV_VERSION_PATCH;

#ifdef _WIN32
// Both separators end a folder on Windows, so an executable path written with either one is cut at
// the right place.
constexpr const char* kSeparators = "\\/";
#else
constexpr const char* kSeparators = "/";
#endif

// Decimal with an optional sign, the whole text; raises otherwise.
int ParseWholeNumber(const std::string& text, const std::string& name, const std::string& file) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars takes a minus sign but not a plus, so a leading plus is stepped over here.
    if (begin != end && *begin == '+') ++begin;
    int number = 0;
    auto [stop, error] = std::from_chars(begin, end, number);
    // Empty text, a value too large for int and trailing characters all end here: "12a" parses as
    // 12 but stops before the end.
    if (begin == end || error != std::errc() || stop != end)
        throw std::runtime_error("The value \"" + text + "\" of \"" + name + "\" in \"" + file +
                                 "\" is not a whole number");
    return number;
}

int ReadInt(const JsonStore& store, const std::string& path, int defaultValue) {
    auto value = store.GetInteger(path);
    // The store's integer is wider than int, so the range is checked before the cast; 3000000000
    // gives the default instead of a wrapped number.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(*value);
}

// Days since 30 December 1899, the fraction being the time of day.
double ToDateTime(const platform::LocalTime& t) {
    using namespace std::chrono;
    // Whole days from the base date: 1 January 1900 gives 2.
    auto day = sys_days(year(t.year) / t.month / t.day) - sys_days(year(1899) / December / 30);
    // Time of day in milliseconds, later divided by those of a full day: 06:00 is 21600000, which
    // adds 0.25.
    double milliseconds = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
    return day.count() + milliseconds / 86400000.0;
}

// Renames the damaged file to "<file>.damaged-<yyyymmdd-hhmmss>" (a number
// after it when that name is taken) and returns the new name. Raises, naming
// the damage, when the file cannot be moved.
std::string MoveDamagedFileAside(Context& ctx, const std::string& file, const std::string& damage) {
    const platform::LocalTime t = ctx.clock.Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    const std::string base = file + ".damaged-" + stamp;
    try {
        // The first try uses the plain name, later ones add "-2" up to "-999". The rename refuses
        // to replace an existing file, so an earlier damaged copy survives a second one made in
        // the same second.
        for (int n = 1; n < 1000; ++n) {
            std::string copy = n == 1 ? base : base + "-" + std::to_string(n);
            if (platform::RenameNoReplace(file, copy)) return copy;
        }
    } catch (const platform::SystemError& error) {
        // The damage goes first in the message, so the reader learns both what was wrong with the
        // file and why it is still in place.
        throw std::runtime_error(damage + "; it could not be moved aside: " + error.what());
    }
    throw std::runtime_error(damage + "; it could not be moved aside: every name beside it is taken");
}

// A port from 1 to 65535 as the whole text, or 0.
int PortOf(const std::string& text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be consumed: "8080" gives 8080, while "8080x", "70000" and empty text
    // give 0, which callers take as not found.
    return error == std::errc() && end == text.data() + text.size() && port >= 1 && port <= 65535 ? port : 0;
}

// The port of the first Listen directive ("Listen 8080", "Listen 0.0.0.0:8080",
// "Listen [::]:8080 http"), or 0.
int ListenPortOf(const std::string& httpdConf) {
    for (const std::string& raw : SplitLines(httpdConf)) {
        const std::string line = Trim(raw);
        // The length test makes line[6] readable. Requiring a blank there also rules out longer
        // directives such as "ListenBacklog 511" and commented lines such as "#Listen 80".
        if (line.size() < 7 || !(line[6] == ' ' || line[6] == '\t')) continue;
        std::string word = line.substr(0, 6);
        // Setting this bit turns ASCII capitals into small letters, so the directive matches in
        // any case.
        for (char& c : word) c = static_cast<char>(c | 0x20);
        if (word != "listen") continue;
        std::string address = Trim(line.substr(7));
        // Drops an optional protocol after the address: "[::]:8080 http" becomes "[::]:8080".
        address = address.substr(0, address.find_first_of(" \t"));
        // The last colon is the one before the port, also in an IPv6 address. Without a colon,
        // find_last_of gives npos, and npos + 1 wraps to 0, so "8080" is taken whole. The first
        // Listen line decides, even when its port is unreadable.
        return PortOf(address.substr(address.find_last_of(':') + 1));
    }
    return 0;
}

// The ports the servers' generated configuration files carry: those the
// bundle used before its settings file was damaged. A port not found there
// keeps its default.
void RecoverPortsFromServerConfig(Context& ctx) {
    const std::string& location = ctx.OsEnvironment.Location;
    UserConfigurationRecord& user = ctx.UserConfiguration;
    std::string httpdConf;
    if (platform::ReadFile(NativePath(location + "apache\\conf\\httpd.conf"), httpdConf))
        if (const int port = ListenPortOf(httpdConf)) user.ApachePort = port;
    const TIniFile myIni(NativePath(location + "mysql\\my.ini"));
    // A missing value reads as empty text, which PortOf turns into 0, so the port already in the
    // record stays.
    if (const int port = PortOf(Trim(myIni.ReadValue("mysqld/port", "")))) user.MysqlPort = port;
}

}  // namespace

bool LoadConfig(Context& ctx) {
    OsEnvironmentRecord& os = ctx.OsEnvironment;
    // A path already set in the context takes precedence over the one the platform reports.
    os.Exe = ctx.ExecutablePath.empty() ? platform::ExecutablePath() : ctx.ExecutablePath;
    // Keeps the closing separator, since later paths are appended directly:
    // "C:\tvbundle\panel.exe" gives "C:\tvbundle\".
    os.Location = os.Exe.substr(0, os.Exe.find_last_of(kSeparators) + 1);
    os.RunnerLocation = os.Location + "runner" + "/";
    os.Architecture = GetOsArchitecture();
    os.SystemFolder = platform::SystemFolder();
    os.ConfigFile = os.RunnerLocation + "config.ini";
    os.UserConfigFile = os.RunnerLocation + "config.user.json";

    ctx.ConfigIni = std::make_unique<TIniFile>(os.ConfigFile);
    ctx.DebugMode = ParseWholeNumber(ctx.ConfigIni->ReadValue("debug/mode", "0"), "debug/mode", os.ConfigFile);

    // A save cut short by a crash leaves its temporary file, password and all.
    platform::RemoveStaleTempFiles(os.UserConfigFile);
    // Asked before the load, because a damaged file is moved away below and would then look as if
    // it had never existed.
    ctx.UserConfigMissing = !platform::FileExists(os.UserConfigFile);
    try {
        try {
            ctx.UserConfigStore = std::make_unique<JsonStore>(os.UserConfigFile);
        } catch (const DamagedFileError& damage) {
            // The panel starts with the defaults; the user's file is kept
            // aside, never deleted or written over (the startup says where).
            ctx.console.ConsoleLog(std::string("  ") + damage.what(), NoValue);
            // Besides holding the new name, a non-empty value tells the code below to recover the
            // ports.
            ctx.UserConfigDamagedCopy = MoveDamagedFileAside(ctx, os.UserConfigFile, damage.what());
            // The damaged file has left this path, so the second store starts without it and the
            // reads below fall back to the defaults.
            ctx.UserConfigStore = std::make_unique<JsonStore>(os.UserConfigFile);
        }
    } catch (...) {
        // Reached by any load error other than damage, and by a failure to move the damaged file
        // or open the new store. SaveConfig checks this mark before it writes.
        ctx.UserConfigLoadFailed = true;
        throw;
    }
    const JsonStore& store = *ctx.UserConfigStore;
    UserConfigurationRecord& user = ctx.UserConfiguration;
    const UserConfigurationRecord defaults;
    // The time of day is dropped: 45000.75 becomes 45000, and anything from 0 up to 1 becomes 0,
    // which makes the function return false.
    user.LastRunTime = std::trunc(store.GetNumber("/LastRunTime").value_or(defaults.LastRunTime));
    user.Language = store.GetString("/language").value_or(defaults.Language);
    user.ApachePort = ReadInt(store, "apache/port", defaults.ApachePort);
    user.MysqlPort = ReadInt(store, "mysql/port", defaults.MysqlPort);
    user.AutoChangePort = store.GetBoolean("/AutoChangePort").value_or(defaults.AutoChangePort);
    user.EnableApacheAuth = store.GetBoolean("/EnableApacheAuth").value_or(defaults.EnableApacheAuth);
    user.ApacheAuthAccount = store.GetString("/ApacheAuthAccount").value_or(defaults.ApacheAuthAccount);
    user.ApacheAuthPassword = store.GetString("/ApacheAuthPassword").value_or(defaults.ApacheAuthPassword);
    // Must follow the reads above, which would otherwise put the default ports over the recovered
    // ones.
    if (!ctx.UserConfigDamagedCopy.empty()) RecoverPortsFromServerConfig(ctx);

    ctx.console.ConsoleLog("OS environment info:", NoValue);
    ctx.console.ConsoleLog("    os.Architecture  ", os.Architecture);
    ctx.console.ConsoleLog("    os.Exe           ", os.Exe);
    ctx.console.ConsoleLog("    os.Location      ", os.Location);
    ctx.console.ConsoleLog("    os.RunnerLocation", os.RunnerLocation);
    return user.LastRunTime > 0;
}

bool SaveConfig(Context& ctx, bool releaseStore) {
    ctx.console.ConsoleLog("SaveConfig: " + ctx.OsEnvironment.UserConfigFile, NoValue);
    // The two tests differ: the mark means loading the user's file failed, while an empty pointer
    // also covers a load that stopped earlier, for example on a bad debug/mode, or a store already
    // released.
    if (ctx.UserConfigLoadFailed || !ctx.UserConfigStore) {
        // Without a loaded store the fields hold defaults, not the user's
        // settings: writing them would replace the file. At exit the save is
        // skipped so that closing still works; anywhere else it is an error.
        if (releaseStore) {
            ctx.UserConfigStore.reset();
            return false;
        }
        throw std::runtime_error("The settings file \"" + ctx.OsEnvironment.UserConfigFile + "\" " +
                                 (ctx.UserConfigLoadFailed ? "could not be loaded" : "was not loaded") +
                                 ", so it is not overwritten");
    }
    try {
        JsonStore& store = *ctx.UserConfigStore;
        const UserConfigurationRecord& user = ctx.UserConfiguration;
        // The new time goes only into the store; the record keeps the value that was loaded.
        store.SetNumber("/LastRunTime", ToDateTime(ctx.clock.Now()));
        store.SetString("/language", user.Language);
        store.SetInteger("apache/port", user.ApachePort);
        store.SetInteger("mysql/port", user.MysqlPort);
        store.SetBoolean("/AutoChangePort", user.AutoChangePort);
        store.SetBoolean("/EnableApacheAuth", user.EnableApacheAuth);
        store.SetString("/ApacheAuthAccount", user.ApacheAuthAccount);
        store.SetString("/ApacheAuthPassword", user.ApacheAuthPassword);
        store.Save();
    } catch (...) {
        // The store is released even when the write fails, and the error still reaches the caller.
        if (releaseStore) ctx.UserConfigStore.reset();
        throw;
    }
    if (releaseStore) ctx.UserConfigStore.reset();
    return true;
}

void CloseConfig(Context& ctx) {
    try {
        // A skipped save returns false, which is ignored here so that closing goes on; only a
        // failed write raises.
        SaveConfig(ctx, true);
    } catch (...) {
        // config.ini is released on both ways out, so nothing may read it through the context
        // after this call.
        ctx.ConfigIni.reset();
        throw;
    }
    ctx.ConfigIni.reset();
}

std::string GetAppVersion(const std::string& format) {
    // Answered before any formatting, since the version parts are numbers and do not suit "%s".
    if (format == "%s") return "Release";
    if (format == "auto") return FormatText("%d.%d.%d", {kVersionMajor, kVersionMinor, kVersionPatch});
    return FormatText(format, {kVersionMajor, kVersionMinor, kVersionPatch});
}

// A fixed answer: the machine is not asked.
std::string GetOsArchitecture() { return "x86"; }

// An empty path holds no refused character, so it passes.
bool CheckAppLocation(const std::string& path) { return !FindLocationFault(path).found; }

bool IsPosixLocation(const std::string& path) { return !path.empty() && path.front() == '/'; }

LocationFault FindLocationFault(const std::string& path) {
    LocationFault fault;
    // On a POSIX path a backslash would become a separator in the layout's
    // paths, and a colon ends an entry of PATH-like lists: neither is allowed.
    const bool posix = IsPosixLocation(path);
    // Advances only over permitted bytes and returns at the first other one, so later faults are
    // not reported.
    for (std::size_t at = 0; at < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[at]);
        const bool permitted = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '_' || c == '/' || (!posix && (c == '\\' || c == ':'));
        if (permitted) {
            ++at;
            continue;
        }
        fault.found = true;
        fault.offset = at;
        fault.length = 1;
        fault.codePoint = c;
        if (c >= 0x80) {
            // The whole character, so that it is shown as the user typed it.
            const std::size_t extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 0;
            // The lead byte gives its low bits: for E4 B8 AD, extra is 2 and the code starts at 4,
            // then grows to 0x138 and 0x4E2D.
            std::uint32_t code = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
            // Keeps the loop from reading past the end when the path stops in the middle of a
            // character.
            bool whole = extra > 0 && at + extra < path.size();
            for (std::size_t k = 1; whole && k <= extra; ++k) {
                const unsigned char next = static_cast<unsigned char>(path[at + k]);
                whole = (next & 0xC0) == 0x80;
                code = (code << 6) | (next & 0x3F);
            }
            // A broken sequence counts as one byte with code point 0, so no made-up character is
            // shown.
            fault.length = whole ? extra + 1 : 1;
            fault.codePoint = whole ? code : 0;
        }
        return fault;
    }
    return fault;
}

std::string SuggestedBundleFolder(const std::string& location) {
    // Only an ASCII letter followed by a colon counts as a drive; anything else, an empty location
    // included, gets the POSIX folder.
    const bool drive = location.size() >= 2 && location[1] == ':' &&
                       ((location[0] >= 'A' && location[0] <= 'Z') || (location[0] >= 'a' && location[0] <= 'z'));
    if (!drive) return "/opt/tvbundle/";
    // The drive test has already proved this a letter, so "at or above 'a'" means lower case:
    // "d:\web" leads to "D:\tvbundle\".
    const char letter = location[0] >= 'a' ? static_cast<char>(location[0] - 'a' + 'A') : location[0];
    return std::string(1, letter) + ":\\tvbundle\\";
}

}  // namespace tv
