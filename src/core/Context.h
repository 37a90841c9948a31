// The program's state and seams in one object that main builds and hands down
// (no mutable globals). Field names follow the records they hold.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/ActivityLog.h"
#include "core/DebugConsole.h"
#include "core/JsonStore.h"
#include "core/NameValueTable.h"
#include "core/Records.h"
#include "core/Seams.h"
#include "core/TIniFile.h"

namespace tv {

// The language catalogue's state.
struct LanguageState {
    std::string LanguagesDir;
    std::string CurrentLanguage;
    std::unique_ptr<NameValueTable> Catalogue;  // created at the first load
};

struct Context {
    Context(IProcessSpawner& spawner, IClock& clock, IPrompts& prompts, IShell& shell, IPortProbe& probe,
            IConsoleSink& consoleSink, IFiles& files = PlatformFiles())
        : spawner(spawner),
          clock(clock),
          prompts(prompts),
          shell(shell),
          probe(probe),
          files(files),
          console(consoleSink, DebugMode) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Seams.
    IProcessSpawner& spawner;
    IClock& clock;
    IPrompts& prompts;
    IShell& shell;
    IPortProbe& probe;
    IFiles& files;
    // The file system under the check of the bundle's rights (the system's in
    // the programs, a tree made up in memory in tests); where it is left unset
    // (tests of other things) nothing is checked.
    platform::IRightsTree* folderRights = nullptr;

    // The executable's full path, filled by the composition root from the
    // platform layer (tests set a path inside a temporary bundle).
    std::string ExecutablePath;

    // Settings and environment.
    int DebugMode = 0;
    OsEnvironmentRecord OsEnvironment;
    UserConfigurationRecord UserConfiguration;
    std::unique_ptr<TIniFile> ConfigIni;
    std::unique_ptr<JsonStore> UserConfigStore;
    // Set when config.user.json failed to load: it must then never be overwritten.
    bool UserConfigLoadFailed = false;
    // How LoadConfig found config.user.json: missing (a new one is made), or
    // damaged and moved aside to UserConfigDamagedCopy; the defaults apply
    // in both cases.
    bool UserConfigMissing = false;
    std::string UserConfigDamagedCopy;
    // Set while the login is on but htpasswd did not take it: the web folders
    // refuse every login, so the window must not show it as the one to use.
    bool ApacheAuthFailed = false;

    // Turned on (from any thread) to cancel the job the user started and
    // that runs now (a backup, the user's own command, the product's
    // scripts): its programs end with everything they started. The window
    // turns it off before each job.
    std::atomic<bool> JobCancel{false};

    // Activity log and debug console.
    DebugConsole console;
    ActivityLog log;

    // Language catalogue.
    LanguageState Language;

    // Stack layout.
    PhpConfigRecord PhpConfig;
    ApacheConfigRecord ApacheConfig;
    MysqlConfigRecord MysqlConfig;
    ProductSystemConfigRecord ProductSystemConfig;

    // The executable's file name, as the user starts it ("tvpanel.exe" until
    // the path is known).
    std::string ExecutableFileName() const {
        const std::size_t slash = ExecutablePath.find_last_of("\\/");
        std::string name = slash == std::string::npos ? ExecutablePath : ExecutablePath.substr(slash + 1);
        return name.empty() ? "tvpanel.exe" : name;
    }

    // ReadValue of ConfigIni, or the default when it is not open.
    std::string ReadConfigIni(const std::string& name, const std::string& defaultValue) const {
        return ConfigIni ? ConfigIni->ReadValue(name, defaultValue) : defaultValue;
    }
};

}  // namespace tv
