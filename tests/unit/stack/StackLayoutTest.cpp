#include "stack/StackLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Text.h"
#include "stack/BuildSettings.h"
#include "support/Fakes.h"
#include "unit/services/WindowsOutputs.h"

namespace tv {
namespace {

using ::testing::ElementsAre;

const char* const kRunning = "\r\nSERVICE_NAME: x\r\n        STATE              : 4  RUNNING \r\n";
const char* const kMissing = "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n";

// A bundle at L/ (native separators) whose config.ini holds the given text
// (none when null); both services answer sc query.
struct LayoutWorld : test::FakeWorld {
    test::TempDir bundle;
    std::string L;  // the location
    std::string R;  // the runner folder

    explicit LayoutWorld(const char* configIni) {
        L = bundle.Path();
        R = L + "runner/";
        ctx.OsEnvironment.Location = L;
        ctx.OsEnvironment.RunnerLocation = R;
        ctx.UserConfiguration.ApachePort = 8080;
        ctx.UserConfiguration.MysqlPort = 3307;
        if (configIni) ctx.ConfigIni = std::make_unique<TIniFile>(bundle.Write("runner/config.ini", configIni));
        spawner.On("sc query apachetv", kRunning);
        spawner.On("sc query mysqltv", kMissing);
    }
};

TEST(ResolveStackLayout, StandardLayoutWhenConfigIniIsMissing) {
    LayoutWorld world(nullptr);
    ResolveStackLayout(world.ctx);
    const std::string& L = world.L;
    const std::string& R = world.R;
    const Context& ctx = world.ctx;

    EXPECT_EQ(ctx.PhpConfig.Exe, L + "php/php.exe");
    EXPECT_EQ(ctx.PhpConfig.IniFile, L + "php/php.ini");
    EXPECT_EQ(ctx.PhpConfig.IniTemplate, R + "res/php/php.ini");
    EXPECT_EQ(ctx.PhpConfig.LogDir, L + "php/logs/");

    EXPECT_EQ(ctx.ApacheConfig.Exe, L + "apache/bin/httpd.exe");
    EXPECT_EQ(ctx.ApacheConfig.HtpasswdExe, L + "apache/bin/htpasswd.exe");
    EXPECT_EQ(ctx.ApacheConfig.PasswordFile, L + "apache/auth/.htaccess");
    EXPECT_EQ(ctx.ApacheConfig.ConfFile, L + "apache/conf/httpd.conf");
    EXPECT_EQ(ctx.ApacheConfig.ServiceName, "apachetv");
    EXPECT_EQ(ctx.ApacheConfig.Status, "running");
    EXPECT_EQ(ctx.ApacheConfig.Port, 8080);
    EXPECT_EQ(ctx.ApacheConfig.ConfTemplate, R + "res/apache/conf/httpd.conf");
    EXPECT_EQ(ctx.ApacheConfig.AccessFileDir, R + "res/tvaccess/");
    EXPECT_EQ(ctx.ApacheConfig.AdminerDir, L + "adminer/");
    EXPECT_EQ(ctx.ApacheConfig.HtdocsDir, L + "htdocs/");
    EXPECT_EQ(ctx.ApacheConfig.LogDir, L + "apache/logs/");

    EXPECT_EQ(ctx.MysqlConfig.Exe, L + "mysql/bin/mysqld.exe");
    EXPECT_EQ(ctx.MysqlConfig.ClientExe, L + "mysql/bin/mysql.exe");
    EXPECT_EQ(ctx.MysqlConfig.IniFile, L + "mysql/my.ini");
    EXPECT_EQ(ctx.MysqlConfig.IniTemplate, R + "res/mysql/my.ini");
    EXPECT_EQ(ctx.MysqlConfig.ServiceName, "mysqltv");
    EXPECT_EQ(ctx.MysqlConfig.Status, "failed");  // not installed: startup goes on
    EXPECT_EQ(ctx.MysqlConfig.Port, 3307);
    EXPECT_EQ(ctx.MysqlConfig.Dir, L + "mysql/");

    const ProductSystemConfigRecord& p = ctx.ProductSystemConfig;
    EXPECT_EQ(p.Id, "tarvo");
    EXPECT_EQ(p.Dir, L + "tarvo/");
    EXPECT_EQ(p.BinDir, L + "tarvo/bin/");
    EXPECT_EQ(p.LogDir, L + "tarvo/tmp/log/");
    EXPECT_EQ(p.MyConfigFile, L + "tarvo/config/my.php");
    EXPECT_EQ(p.Title, "");
    EXPECT_EQ(p.ProVersion, "");
    EXPECT_EQ(p.ProDir, "");
    EXPECT_EQ(p.ProMyConfigFile, "");
    EXPECT_EQ(p.ProLogDir, "");
    EXPECT_EQ(p.InitBat, "");
    EXPECT_EQ(p.BackFile, "");

    EXPECT_THAT(world.spawner.CommandLines(), ElementsAre("sc query apachetv", "sc query mysqltv"));
}

TEST(ResolveStackLayout, ProductWithProfessionalEditionAndInitScript) {
    LayoutWorld world(
        "[product]\r\nid = demo\r\nproversion = demopro\r\ninitbat = bin\\init.bat\r\ntitle = Demo Shop\r\n");
    ResolveStackLayout(world.ctx);
    const std::string& L = world.L;
    const ProductSystemConfigRecord& p = world.ctx.ProductSystemConfig;

    EXPECT_EQ(p.Id, "demo");
    EXPECT_EQ(p.Dir, L + "demo/");
    EXPECT_EQ(p.BinDir, L + "demo/bin/");
    EXPECT_EQ(p.LogDir, L + "demo/tmp/log/");
    EXPECT_EQ(p.ProVersion, "demopro");
    EXPECT_EQ(p.ProDir, L + "demopro/");
    EXPECT_EQ(p.ProLogDir, L + "demopro/tmp/log/");
    EXPECT_EQ(p.MyConfigFile, L + "demo/config/my.php");
    EXPECT_EQ(p.ProMyConfigFile, L + "demopro/config/my.php");
    EXPECT_EQ(p.InitBat, L + "demo/bin/init.bat");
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
    const std::string& L = world.L;
    const std::string& R = world.R;

    EXPECT_EQ(world.ctx.PhpConfig.IniTemplate, R + "tpl/php.ini");
    EXPECT_EQ(world.ctx.ApacheConfig.ConfTemplate, R + "tpl/httpd.conf");
    EXPECT_EQ(world.ctx.ApacheConfig.AccessFileDir, R + "tpl/access/");
    EXPECT_EQ(world.ctx.MysqlConfig.IniTemplate, R + "tpl/my.ini");
    EXPECT_EQ(world.ctx.ProductSystemConfig.MyConfigFile, L + "tarvo/conf/db.php");
    EXPECT_EQ(world.ctx.ProductSystemConfig.BackFile, L + "tarvo/bin/backup.php");
    EXPECT_EQ(world.ctx.ProductSystemConfig.InitBat, "");  // empty value: no script generation
    EXPECT_EQ(world.ctx.ProductSystemConfig.ProMyConfigFile, "");
}

TEST(ProductLinks, DefaultToTheMakersAddressAndAreReadAtEachUse) {
    LayoutWorld world("[product]\r\nforum = https://forum.example/\r\nmain = shop/index.php\r\n");
    EXPECT_EQ(ReadProductLink(world.ctx, "product/forum"), "https://forum.example/");
    for (const char* key : {"product/official", "product/helpdocument", "product/feedback"})
        EXPECT_EQ(ReadProductLink(world.ctx, key), kMakerUrl) << key;
    EXPECT_EQ(ReadProductMainPage(world.ctx), "shop/index.php");
    EXPECT_THROW(ReadProductLink(world.ctx, "product/id"), std::invalid_argument);

    LayoutWorld bare(nullptr);
    EXPECT_EQ(ReadProductLink(bare.ctx, "product/official"), kMakerUrl);
    EXPECT_EQ(ReadProductMainPage(bare.ctx), "");
}

TEST(GetComponentVersion, FirstLineOfTheVersionOutputLogged) {
    struct Case {
        const char* name;
        std::string command;  // below the location
        const char* fixture;
        std::string version;
    } cases[] = {
        {"php", "php/php.exe --version", "php/version_8.3_nts_opcache.txt",
         "PHP 8.3.4 (cli) (built: Mar 13 2024 11:42:47) (NTS Visual C++ 2019 x64)"},
        {"apache", "apache/bin/httpd.exe -v", "apache/version_2.4.63_vs17.txt", "Server version: Apache/2.4.63 (Win64)"},
        {"mysql", "mysql/bin/mysqld.exe --version", "mysql/mysqld_version_mysql80_zip.txt",
         "C:\\dev\\tools\\mysql-8.0.27-winx64\\bin\\mysqld.exe  Ver 8.0.27 for Win64 on x86_64 (MySQL Community "
         "Server - GPL)"},
    };
    for (const Case& c : cases) {
        for (const test::OutputForm& form : test::OutputForms(c.fixture)) {
            SCOPED_TRACE(std::string(c.name) + " " + form.name);
            LayoutWorld world(nullptr);
            ResolveStackLayout(world.ctx);
            world.spawner.On(world.L + c.command, form.bytes);
            EXPECT_EQ(GetComponentVersion(world.ctx, c.name, false), c.version);
            EXPECT_TRUE(world.spawner.requests.back().wait);
            EXPECT_TRUE(world.spawner.requests.back().hidden);
            EXPECT_EQ(world.Log(), "");
            EXPECT_EQ(GetComponentVersion(world.ctx, c.name, true), c.version);
            EXPECT_EQ(world.Log(), "\r\n" + std::string(c.name) + "版本：" + c.version);
        }
    }
}

TEST(GetComponentVersion, NoOutputGivesAnEmptyVersionAndAMissingProgramRaises) {
    LayoutWorld world(nullptr);
    ResolveStackLayout(world.ctx);
    world.spawner.On(world.L + "php/php.exe --version", "");
    EXPECT_EQ(GetComponentVersion(world.ctx, "php", true), "");
    EXPECT_EQ(world.Log(), "\r\nphp版本：");
    EXPECT_THROW(GetComponentVersion(world.ctx, "apache", true), platform::SystemError);
}

}  // namespace
}  // namespace tv
