/*
 * Turns the install location, the runner's folder and config.ini into the paths, service names and
 * ports kept in the context, and asks a component for its version. ResolveStackLayout must run
 * before GetComponentVersion, which builds its command lines from the executables stored there.
 * Live files sit at fixed places under the location, while templates lie under the runner's folder
 * and can be redirected by config.ini.
 */
#include "stack/StackLayout.h"

#include <stdexcept>

#include "core/CommandRunner.h"
#include "core/Text.h"
#include "stack/Language.h"

namespace tv {

namespace {

// config.ini keys read at startup, with their defaults. Relative paths are
// written the Windows way; NativePath turns them native when they are joined.
constexpr const char* kPhpConfigFileKey = "php/configfile";
constexpr const char* kPhpConfigFileDefault = "res\\php\\php.ini";
constexpr const char* kApacheConfigFileKey = "apache/configfile";
constexpr const char* kApacheConfigFileDefault = "res\\apache\\conf\\httpd.conf";
constexpr const char* kAccessFileDirKey = "apache/AccessFileDir";
// Folder values carry their closing separator, because joining adds none.
constexpr const char* kAccessFileDirDefault = "res\\tvaccess\\";
constexpr const char* kMysqlConfigFileKey = "mysql/configfile";
constexpr const char* kMysqlConfigFileDefault = "res\\mysql\\my.ini";
constexpr const char* kProductIdKey = "product/id";
constexpr const char* kProductIdDefault = "tarvo";
constexpr const char* kProductTitleKey = "product/title";
constexpr const char* kProVersionKey = "product/proversion";
constexpr const char* kMyConfigKey = "product/myconfig";
constexpr const char* kMyConfigDefault = "config\\my.php";
// The keys from here on have no default constant: their readers pass an empty string, which stands
// for "not configured".
constexpr const char* kInitBatKey = "product/initbat";
constexpr const char* kBackFileKey = "product/backfile";
constexpr const char* kMainPageKey = "product/main";

// Plain concatenation, then native separators.
std::string Join(const std::string& base, const std::string& relative) { return NativePath(base + relative); }

}  // namespace

// Both base folders must already end in a separator: "D:\tv\" plus "php\php.exe" gives
// "D:\tv\php\php.exe", but "D:\tv" would give "D:\tvphp\php.exe". The user configuration must be
// loaded as well, since the ports are taken from it here.
void ResolveStackLayout(Context& ctx) {
    const std::string& location = ctx.OsEnvironment.Location;
    const std::string& runner = ctx.OsEnvironment.RunnerLocation;

    PhpConfigRecord& php = ctx.PhpConfig;
    php.Exe = Join(location, "php\\php.exe");
    php.IniFile = Join(location, "php\\php.ini");
    php.IniTemplate = Join(runner, ctx.ReadConfigIni(kPhpConfigFileKey, kPhpConfigFileDefault));
    php.LogDir = Join(location, "php\\logs\\");

    ApacheConfigRecord& apache = ctx.ApacheConfig;
    apache.Exe = Join(location, "apache\\bin\\httpd.exe");
    apache.ConfFile = Join(location, "apache\\conf\\httpd.conf");
    apache.ConfTemplate = Join(runner, ctx.ReadConfigIni(kApacheConfigFileKey, kApacheConfigFileDefault));
    apache.ServiceName = "apachetv";
    // Taken over at this moment: a port changed later in UserConfiguration has to be brought here
    // too.
    apache.Port = ctx.UserConfiguration.ApachePort;
    apache.HtpasswdExe = Join(location, "apache\\bin\\htpasswd.exe");
    apache.PasswordFile = Join(location, "apache\\auth\\.htaccess");
    apache.AccessFileDir = Join(runner, ctx.ReadConfigIni(kAccessFileDirKey, kAccessFileDirDefault));
    apache.AdminerDir = Join(location, "adminer\\");
    apache.HtdocsDir = Join(location, "htdocs\\");
    apache.LogDir = Join(location, "apache\\logs\\");

    MysqlConfigRecord& mysql = ctx.MysqlConfig;
    mysql.Exe = Join(location, "mysql\\bin\\mysqld.exe");
    mysql.ClientExe = Join(location, "mysql\\bin\\mysql.exe");
    mysql.IniFile = Join(location, "mysql\\my.ini");
    mysql.IniTemplate = Join(runner, ctx.ReadConfigIni(kMysqlConfigFileKey, kMysqlConfigFileDefault));
    mysql.ServiceName = "mysqltv";
    mysql.Port = ctx.UserConfiguration.MysqlPort;
    mysql.Dir = Join(location, "mysql\\");

    ProductSystemConfigRecord& product = ctx.ProductSystemConfig;
    product.Id = ctx.ReadConfigIni(kProductIdKey, kProductIdDefault);
    // Kept with Windows separators as a base for the joins below, each of which converts its whole
    // result. With the default id and the location "D:\tv\", BinDir comes from "D:\tv\tarvo\bin\".
    const std::string productDir = location + product.Id + "\\";
    product.Dir = NativePath(productDir);
    product.BinDir = Join(productDir, "bin\\");
    product.LogDir = Join(productDir, "tmp\\log\\");
    product.ProVersion = ctx.ReadConfigIni(kProVersionKey, "");
    // Without a version the folder stays empty; joining anyway would yield the location with a
    // second separator, which looks like a real folder.
    const std::string proDir = product.ProVersion.empty() ? "" : location + product.ProVersion + "\\";
    product.ProDir = NativePath(proDir);
    // One relative name serves both the product's folder and the pro folder, so the two
    // configuration files sit at the same place in each.
    const std::string myConfig = ctx.ReadConfigIni(kMyConfigKey, kMyConfigDefault);
    product.MyConfigFile = Join(productDir, myConfig);
    // Cleared first, so that running this again without a pro version leaves no paths from the
    // earlier run.
    product.ProMyConfigFile.clear();
    product.ProLogDir.clear();
    if (!product.ProVersion.empty()) {
        product.ProMyConfigFile = Join(proDir, myConfig);
        product.ProLogDir = Join(proDir, "tmp\\log\\");
    }
    // Tested before joining, since an empty name would otherwise become the product's folder
    // itself and no longer read as unset. The backup file below follows the same rule.
    const std::string initBat = ctx.ReadConfigIni(kInitBatKey, "");
    product.InitBat = initBat.empty() ? "" : Join(productDir, initBat);
    const std::string backFile = ctx.ReadConfigIni(kBackFileKey, "");
    product.BackFile = backFile.empty() ? "" : Join(productDir, backFile);
    product.Title = ctx.ReadConfigIni(kProductTitleKey, "");
}

// The name must be exactly "php", "mysql" or "apache"; anything else throws before a command is
// run. Note that Apache takes "-v" where the others take "--version".
std::string GetComponentVersion(Context& ctx, const std::string& name, bool log) {
    std::string commandLine;
    if (name == "php")
        commandLine = ctx.PhpConfig.Exe + " --version";
    else if (name == "mysql")
        commandLine = ctx.MysqlConfig.Exe + " --version";
    else if (name == "apache")
        commandLine = ctx.ApacheConfig.Exe + " -v";
    else
        throw std::invalid_argument("GetComponentVersion: unknown component \"" + name + "\"");

    // A version answers at once; a tool that waits (for a dialog, a dead
    // network share) must not keep the window from appearing.
    CommandOutput output;
    // Only the time limit is handled here; any other exception from the command reaches the
    // caller.
    try {
        output = ExecuteCommand(ctx, commandLine, true, true, std::chrono::seconds(5));
    } catch (const CommandTimeout& timeout) {
        if (log)
            ctx.log.LogFormat(Translate(ctx, "message/versionTimeout", "%s 在 %d 秒内没有回答版本查询。"),
                              {name, timeout.Seconds()});
        // The caller gets the same empty string when the tool ends without printing a line, so
        // only the log tells the two cases apart.
        return "";
    }
    // The line is in the console code page; it is shown in the activity log.
    std::string version = output.lines.empty() ? std::string() : platform::ConsoleOutputToUtf8(output.lines.front());
    if (log) ctx.log.LogFormat(Translate(ctx, "message/version", "%s版本：%s"), {name, version});
    return version;
}

// Read from the configuration on each call, not stored with the layout; empty when the key is not
// set.
std::string ReadProductMainPage(const Context& ctx) { return ctx.ReadConfigIni(kMainPageKey, ""); }

}  // namespace tv
