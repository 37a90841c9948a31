/*
 * Checks how ResolveStackLayout fills the PHP, Apache, MySQL and product records of the context
 * from the bundle's location, the user's ports and config.ini, and how the product's main page and
 * the component versions are read. Each test builds a LayoutWorld, which writes config.ini into a
 * temporary folder and sets location and ports. The version tests call ResolveStackLayout first
 * and then script the spawner with the same program paths, so a wrong path shows up as a command
 * without a reply.
 */
#include "stack/StackLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Text.h"
#include "stack/BuildSettings.h"
#include "support/Fakes.h"
#include "unit/services/WindowsOutputs.h"

namespace tv {
namespace {

using ::testing::IsEmpty;

// A bundle at L/ (native separators) whose config.ini holds the given text
// (none when null).
struct LayoutWorld : test::FakeWorld {
    // Declared before L and R, which the constructor derives from its path. That path has to end
    // with a separator, since the runner folder and at() append to it directly.
    test::TempDir bundle;
    std::string L;  // the location
    std::string R;  // the runner folder
    // Paths below them, written the Windows way and expected native.
    std::string at(const std::string& relative) const { return NativePath(L + relative); }
    std::string run(const std::string& relative) const { return NativePath(R + relative); }

    explicit LayoutWorld(const char* configIni) {
        L = bundle.Path();
        R = L + "runner/";
        ctx.OsEnvironment.Location = L;
        ctx.OsEnvironment.RunnerLocation = R;
        // Neither port is the usual 80 or 3306, so finding them in the server records proves that
        // they come from the user's configuration and not from a built-in default.
        ctx.UserConfiguration.ApachePort = 8080;
        ctx.UserConfiguration.MysqlPort = 3307;
        // With null no file is written and ConfigIni is left as the base made it, which is the
        // case of a bundle without config.ini.
        if (configIni) ctx.ConfigIni = std::make_unique<TIniFile>(bundle.Write("runner/config.ini", configIni));
    }
};

TEST(ResolveStackLayout, StandardLayoutWhenConfigIniIsMissing) {
    LayoutWorld world(nullptr);
    ResolveStackLayout(world.ctx);
    const Context& ctx = world.ctx;

    EXPECT_EQ(ctx.PhpConfig.Exe, world.at("php\\php.exe"));
    EXPECT_EQ(ctx.PhpConfig.IniFile, world.at("php\\php.ini"));
    EXPECT_EQ(ctx.PhpConfig.IniTemplate, world.run("res\\php\\php.ini"));
    EXPECT_EQ(ctx.PhpConfig.LogDir, world.at("php\\logs\\"));

    EXPECT_EQ(ctx.ApacheConfig.Exe, world.at("apache\\bin\\httpd.exe"));
    EXPECT_EQ(ctx.ApacheConfig.HtpasswdExe, world.at("apache\\bin\\htpasswd.exe"));
    EXPECT_EQ(ctx.ApacheConfig.PasswordFile, world.at("apache\\auth\\.htaccess"));
    EXPECT_EQ(ctx.ApacheConfig.ConfFile, world.at("apache\\conf\\httpd.conf"));
    EXPECT_EQ(ctx.ApacheConfig.ServiceName, "apachetv");
    EXPECT_EQ(ctx.ApacheConfig.Port, 8080);
    EXPECT_EQ(ctx.ApacheConfig.ConfTemplate, world.run("res\\apache\\conf\\httpd.conf"));
    EXPECT_EQ(ctx.ApacheConfig.AccessFileDir, world.run("res\\tvaccess\\"));
    EXPECT_EQ(ctx.ApacheConfig.AdminerDir, world.at("adminer\\"));
    EXPECT_EQ(ctx.ApacheConfig.HtdocsDir, world.at("htdocs\\"));
    EXPECT_EQ(ctx.ApacheConfig.LogDir, world.at("apache\\logs\\"));

    EXPECT_EQ(ctx.MysqlConfig.Exe, world.at("mysql\\bin\\mysqld.exe"));
    EXPECT_EQ(ctx.MysqlConfig.ClientExe, world.at("mysql\\bin\\mysql.exe"));
    EXPECT_EQ(ctx.MysqlConfig.IniFile, world.at("mysql\\my.ini"));
    EXPECT_EQ(ctx.MysqlConfig.IniTemplate, world.run("res\\mysql\\my.ini"));
    EXPECT_EQ(ctx.MysqlConfig.ServiceName, "mysqltv");
    EXPECT_EQ(ctx.MysqlConfig.Port, 3307);
    EXPECT_EQ(ctx.MysqlConfig.Dir, world.at("mysql\\"));

    const ProductSystemConfigRecord& p = ctx.ProductSystemConfig;
    // With no id configured this name is used, and the product's folders and its my.php below are
    // built from it.
    EXPECT_EQ(p.Id, "tarvo");
    EXPECT_EQ(p.Dir, world.at("tarvo\\"));
    EXPECT_EQ(p.BinDir, world.at("tarvo\\bin\\"));
    EXPECT_EQ(p.LogDir, world.at("tarvo\\tmp\\log\\"));
    EXPECT_EQ(p.MyConfigFile, world.at("tarvo\\config\\my.php"));
    // From here on come the optional entries. Without config.ini they are empty strings and not
    // paths to a bare folder, so an empty value can be told from a configured one.
    EXPECT_EQ(p.Title, "");
    EXPECT_EQ(p.ProVersion, "");
    EXPECT_EQ(p.ProDir, "");
    EXPECT_EQ(p.ProMyConfigFile, "");
    EXPECT_EQ(p.ProLogDir, "");
    EXPECT_EQ(p.InitBat, "");
    EXPECT_EQ(p.BackFile, "");

    // Building the layout asks no tool anything: the services' status is the
    // startup's business.
    EXPECT_THAT(world.spawner.CommandLines(), IsEmpty());
    // An empty status shows that the service was not queried while the layout was built.
    EXPECT_EQ(ctx.ApacheConfig.Status, "");
}

TEST(ResolveStackLayout, ProductWithProfessionalEditionAndInitScript) {
    LayoutWorld world(
        "[product]\r\nid = demo\r\nproversion = demopro\r\ninitbat = bin\\init.bat\r\ntitle = Demo Shop\r\n");
    ResolveStackLayout(world.ctx);
    const ProductSystemConfigRecord& p = world.ctx.ProductSystemConfig;

    EXPECT_EQ(p.Id, "demo");
    EXPECT_EQ(p.Dir, world.at("demo\\"));
    EXPECT_EQ(p.BinDir, world.at("demo\\bin\\"));
    EXPECT_EQ(p.LogDir, world.at("demo\\tmp\\log\\"));
    EXPECT_EQ(p.ProVersion, "demopro");
    // The professional edition's folder stands beside the product's and not inside it. Its log
    // folder and my.php repeat the product's own structure: demo\config\my.php and
    // demopro\config\my.php.
    EXPECT_EQ(p.ProDir, world.at("demopro\\"));
    EXPECT_EQ(p.ProLogDir, world.at("demopro\\tmp\\log\\"));
    EXPECT_EQ(p.MyConfigFile, world.at("demo\\config\\my.php"));
    EXPECT_EQ(p.ProMyConfigFile, world.at("demopro\\config\\my.php"));
    // The configured script is relative to the product's folder, so bin\init.bat becomes
    // demo\bin\init.bat below the location.
    EXPECT_EQ(p.InitBat, world.at("demo\\bin\\init.bat"));
    EXPECT_EQ(p.BackFile, "");
    EXPECT_EQ(p.Title, "Demo Shop");
}

TEST(ResolveStackLayout, KeysInAnyLetterCaseAndRelativePathsTurnedNative) {
    LayoutWorld world(
        "[PHP]\r\nConfigFile = tpl\\php.ini\r\n"
        "[Apache]\r\nCONFIGFILE = tpl\\httpd.conf\r\naccessfiledir = tpl\\access\\\r\n"
        "[mysql]\r\nconfigfile = tpl\\my.ini\r\n"
        "[PRODUCT]\r\nMyConfig = conf\\db.php\r\nBackFile = bin\\backup.php\r\nInitBat =\r\n");
    ResolveStackLayout(world.ctx);

    // Two bases are in play: the template paths are relative to the runner folder, while MyConfig
    // and BackFile further down are relative to the product's folder.
    EXPECT_EQ(world.ctx.PhpConfig.IniTemplate, world.run("tpl\\php.ini"));
    EXPECT_EQ(world.ctx.ApacheConfig.ConfTemplate, world.run("tpl\\httpd.conf"));
    // The backslash at the end of the configured value is kept, so a file name can be appended to
    // the result.
    EXPECT_EQ(world.ctx.ApacheConfig.AccessFileDir, world.run("tpl\\access\\"));
    EXPECT_EQ(world.ctx.MysqlConfig.IniTemplate, world.run("tpl\\my.ini"));
    // [PRODUCT] sets no id here, so the default folder tarvo is the base of the configured path.
    EXPECT_EQ(world.ctx.ProductSystemConfig.MyConfigFile, world.at("tarvo\\conf\\db.php"));
    EXPECT_EQ(world.ctx.ProductSystemConfig.BackFile, world.at("tarvo\\bin\\backup.php"));
    EXPECT_EQ(world.ctx.ProductSystemConfig.InitBat, "");  // empty value: no script generation
    EXPECT_EQ(world.ctx.ProductSystemConfig.ProMyConfigFile, "");
}

// The four page links and their default are LinkAddress's (tools/MenuCommands).
TEST(ProductMainPage, ReadAtEachUseAndEmptyByDefault) {
    LayoutWorld world("[product]\r\nforum = https://forum.example/\r\nmain = shop/index.php\r\n");
    // ResolveStackLayout is not called before this, so the page does not depend on the layout
    // being built. The value comes back as written, with no folder put in front of it.
    EXPECT_EQ(ReadProductMainPage(world.ctx), "shop/index.php");

    LayoutWorld bare(nullptr);
    EXPECT_EQ(ReadProductMainPage(bare.ctx), "");
}

TEST(GetComponentVersion, FirstLineOfTheVersionOutputLogged) {
    struct Case {
        const char* name;
        std::string command;  // below the location, written the Windows way
        const char* fixture;
        std::string version;
    } cases[] = {
        {"php", "php\\php.exe --version", "php/version_8.3_nts_opcache.txt",
         "PHP 8.3.4 (cli) (built: Mar 13 2024 11:42:47) (NTS Visual C++ 2019 x64)"},
        {"apache", "apache\\bin\\httpd.exe -v", "apache/version_2.4.63_vs17.txt", "Server version: Apache/2.4.63 (Win64)"},
        {"mysql", "mysql\\bin\\mysqld.exe --version", "mysql/mysqld_version_mysql80_zip.txt",
         "C:\\dev\\tools\\mysql-8.0.27-winx64\\bin\\mysqld.exe  Ver 8.0.27 for Win64 on x86_64 (MySQL Community "
         "Server - GPL)"},
    };
    for (const Case& c : cases) {
        // The same fixture is tried with LF and with CR LF, so a carriage return left at the end
        // of the first line would make the second form fail.
        for (const test::OutputForm& form : test::OutputForms(c.fixture)) {
            SCOPED_TRACE(std::string(c.name) + " " + form.name);
            LayoutWorld world(nullptr);
            ResolveStackLayout(world.ctx);
            // The reply is tied to the full command line, program path and option together, so the
            // query has to use the path from the layout.
            world.spawner.On(world.at(c.command), form.bytes);
            EXPECT_EQ(GetComponentVersion(world.ctx, c.name, false), c.version);
            // The output can be read in full just after the program has ended, hence wait; hidden
            // keeps a console window from flashing up.
            EXPECT_TRUE(world.spawner.requests.back().wait);
            EXPECT_TRUE(world.spawner.requests.back().hidden);
            // The last argument decides about logging: false returns the version and leaves the
            // log empty, true adds a line with the component's name.
            EXPECT_EQ(world.Log(), "");
            EXPECT_EQ(GetComponentVersion(world.ctx, c.name, true), c.version);
            EXPECT_EQ(world.Log(), "\r\n" + std::string(c.name) + "版本：" + c.version);
        }
    }
}

TEST(GetComponentVersion, NoOutputGivesAnEmptyVersionAndAMissingProgramRaises) {
    LayoutWorld world(nullptr);
    ResolveStackLayout(world.ctx);
    // A program that runs but prints nothing is no error: the version is empty and the log line
    // ends after the colon.
    world.spawner.On(world.at("php\\php.exe --version"), "");
    EXPECT_EQ(GetComponentVersion(world.ctx, "php", true), "");
    EXPECT_EQ(world.Log(), "\r\nphp版本：");
    // No reply is scripted for httpd.exe, which makes the spawner act as if the program were
    // missing. That error reaches the caller instead of turning into an empty version.
    EXPECT_THROW(GetComponentVersion(world.ctx, "apache", true), platform::SystemError);
}

TEST(GetComponentVersion, AProgramThatNeverAnswersIsLoggedAndTheStartupGoesOn) {
    LayoutWorld world(nullptr);
    ResolveStackLayout(world.ctx);
    // The final true makes the scripted program hang, as opposed to the empty output of the test
    // above: the log then reports the missing answer and not an empty version.
    world.spawner.On(world.at("php\\php.exe --version"), {"", "", 0, true});
    EXPECT_EQ(GetComponentVersion(world.ctx, "php", true), "");
    EXPECT_EQ(world.Log(), "\r\nphp 在 5 秒内没有回答版本查询。");
    // One request in total means that building the layout ran nothing and the hung query was not
    // repeated. ASSERT guards the read of requests[0] below.
    ASSERT_EQ(world.spawner.requests.size(), 1u);
    EXPECT_EQ(world.spawner.requests[0].timeLimitMs, 5000u);
}

}  // namespace
}  // namespace tv
