// The program-wide records: the environment and user settings, and the stack
// layout. Plain data; the routines that fill them live in app/ and stack/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

// Where one of a server's log files ended when the panel started the server
// (or first saw it run): what follows is that run's.
struct LogFileMark {
    std::string path;
    std::uint64_t size = 0;
};

struct OsEnvironmentRecord {
    std::string Exe;
    std::string Location;        // bundle root, ends with the separator
    std::string ConfigFile;
    std::string UserConfigFile;
    std::string RunnerLocation;  // Location + "runner" + "/"
    std::string Architecture;
    // The folder of the system's own tools with its trailing separator
    // (platform::SystemFolder); the services console is started from it.
    std::string SystemFolder;
};

struct UserConfigurationRecord {
    double LastRunTime = 0;
    int ApachePort = 80;
    int MysqlPort = 3306;
    std::string Language = "zh_cn";
    bool AutoChangePort = false;
    bool EnableApacheAuth = true;
    std::string ApacheAuthAccount;
    std::string ApacheAuthPassword;
};

// Whose a registered service is. Unknown: its registration could not be
// read, so it is treated as nobody's to stop or remove. Stale: its program
// no longer exists (the bundle that registered it was moved or renamed).
enum class RegistrationOwner { ThisBundle, AnotherBundle, Stale, Unknown };

struct PhpConfigRecord {
    std::string Exe;
    std::string IniFile;
    std::string IniTemplate;
    std::string LogDir;
};

struct ApacheConfigRecord {
    std::string Exe;
    std::string HtpasswdExe;
    std::string PasswordFile;
    std::string ConfFile;
    std::string ServiceName = "apachetv";
    std::string Status;
    // Whose the service of this name is, from the last look at its
    // registration (a missing service counts as this bundle's: nothing else
    // is registered under the name).
    RegistrationOwner Owner = RegistrationOwner::ThisBundle;
    // The folder it was registered from when that is not this bundle
    // (another bundle's root, or the old folder of a stale registration);
    // empty otherwise.
    std::string OtherBundle;
    // The server's logs where they ended at its last start (empty: none seen).
    std::vector<LogFileMark> LogMarks;
    int Port = 80;
    std::string ConfTemplate;
    std::string AccessFileDir;
    std::string AdminerDir;
    std::string HtdocsDir;
    std::string LogDir;
};

struct MysqlConfigRecord {
    std::string Exe;
    std::string ClientExe;
    std::string IniFile;
    std::string IniTemplate;
    std::string ServiceName = "mysqltv";
    std::string Status;
    // As in ApacheConfigRecord.
    RegistrationOwner Owner = RegistrationOwner::ThisBundle;
    std::string OtherBundle;
    std::vector<LogFileMark> LogMarks;
    int Port = 3306;
    std::string Dir;
};

struct ProductSystemConfigRecord {
    std::string MyConfigFile;
    std::string InitBat;
    std::string BinDir;
    std::string Dir;
    std::string ProDir;
    std::string BackFile;
    std::string Id;
    std::string Title;
    std::string ProVersion;
    std::string ProMyConfigFile;
    std::string LogDir;
    std::string ProLogDir;
};

}  // namespace tv
