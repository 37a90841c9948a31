/*
 * Runs InstallService, IsVcRuntimeInstalled and InstallVcRuntime in a fake world where scripted
 * replies stand in for real processes. An install first asks "sc query", starts the installer when
 * that reports 1060, and queries again if the installer's outcome has not settled the matter. The
 * tests compare the command lines in order, the log shown to the user and the console trace, so a
 * changed space or an extra query fails them. Programs that cannot be started arrive as
 * exceptions, which these functions must turn into ordinary results.
 */
#include "services/ServiceInstall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Text.h"
#include "support/Fakes.h"
#include "unit/services/WindowsOutputs.h"

namespace tv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The number 1060 in this reply is what lets an install go ahead.
const char* const kMissing =
    "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\nThe specified service does not exist as an "
    "installed service.\r\n\r\n";
const char* const kStopped = "\r\nSERVICE_NAME: x\r\n        STATE              : 1  STOPPED \r\n";
const char* const kRunning = "\r\nSERVICE_NAME: x\r\n        STATE              : 4  RUNNING \r\n";
// A refused query does not prove that the service is absent, so the first test treats it like an
// existing service and expects no installer.
const char* const kDenied = "[SC] EnumQueryServicesStatus:OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n\r\n";

// This is the entire outcome when the runtime is missing: the log then has no "安装失败。" and none of
// the installer's own words.
const char* const kNeedVc = "检测当前系统缺少VC运行环境，请先安装VC运行环境。";

// Paths in the context and in the expected commands go through the same NativePath call, so both
// sides of a comparison have the same form.
struct InstallWorld : test::FakeWorld {
    InstallWorld() {
        ctx.DebugMode = 1;
        ctx.OsEnvironment.Location = NativePath("C:\\bundle\\");
        // The trailing slash matters, because the tests append file names such as
        // vc_detector_x86.bat directly to this location.
        ctx.OsEnvironment.RunnerLocation = ctx.OsEnvironment.Location + "runner/";
        ctx.OsEnvironment.Architecture = "x86";
        ctx.MysqlConfig.IniFile = NativePath("C:\\bundle\\mysql\\my.ini");
    }
    std::string ApacheInstall() const { return NativePath("C:\\bundle\\apache\\bin\\httpd.exe") + " -k install -n apachetv"; }
    // Only the defaults-file value is quoted. The expected text must equal the whole recorded
    // command, so the order of the options counts too.
    std::string MysqlInstall() const {
        return NativePath("C:\\bundle\\mysql\\bin\\mysqld.exe") + " --install mysqltv --defaults-file=\"" +
               NativePath("C:\\bundle\\mysql\\my.ini") + "\"";
    }
};

TEST(InstallService, AnExistingServiceIsNotInstalledAgain) {
    // Stopped, running and refused all end the same way: false is returned after the single query.
    // A second entry in the command list would mean the installer ran over an existing service.
    for (const char* status : {kStopped, kRunning, kDenied}) {
        SCOPED_TRACE(status);
        InstallWorld world;
        world.spawner.On("sc query apachetv", status);

        EXPECT_FALSE(InstallService(world.ctx, ServiceId::Apache));
        EXPECT_THAT(world.spawner.CommandLines(), ElementsAre("sc query apachetv"));
        EXPECT_EQ(world.Log(), "\r\n正在安装服务：apachetv...服务已存在。如果需要重新安装，请先卸载。");
        EXPECT_THAT(world.console.Text(), HasSubstr("\r\n> InstallService: apachetv"));
        EXPECT_THAT(world.console.Text(), HasSubstr("\r\n  InstallService Result: false"));
    }
}

// Kept as a std::string so that the table below can join it to a literal with +. It follows the
// installer's words only when the installer was refused for lack of rights.
const std::string kNeedAdmin = "控制面板需要管理员权限：请关闭它，然后右键点击 tvpanel.exe，选择“以管理员身份运行”。";

// The installer's words are read before its exit code is trusted. Success words give true and
// sxstrace words give the runtime message, whichever comes first in the output, and both skip the
// second query. With no words, exit code 0xC0000135 also means the runtime is missing. Anything
// else is settled by the second query: kStopped there means success, kMissing means failure.
TEST(InstallService, OutcomesOfTheInstallerAndTheSecondQuery) {
    struct Case {
        const char* name;
        ServiceId service;
        // The reply holds standard output, standard error and the exit code, in that order.
        // Apache's success text is put in the second field and mysqld's in the first, so both
        // streams have to be searched.
        test::ScriptedSpawner::Reply installer;
        std::vector<std::string> statuses;  // sc query replies in order
        bool result;
        std::string outcome;  // appended to the progress line
        // Counts the queries before and after the installer together: 1 when the installer's
        // outcome decides, 2 when the service has to be looked up again.
        std::size_t queries;
    } cases[] = {
        {"apache success on standard error", ServiceId::Apache,
         {"", test::ReadWindowsOutput("apache/install_success_custom_name_en.txt"), 0},
         {kMissing},
         true,
         "成功安装服务。",
         1},
        {"mysql success", ServiceId::Mysql, {test::ReadWindowsOutput("mysql/mysqld_install_success.txt"), "", 0}, {kMissing},
         true, "成功安装服务。", 1},
        {"no telling words but the service exists afterwards", ServiceId::Apache,
         {"Installing the apachetv service\r\n", "", 0},
         {kMissing, kStopped},
         true,
         "成功安装服务。",
         2},
        // Without administrator rights: the installer's words, and what they mean.
        {"refused installer", ServiceId::Mysql, {test::ReadWindowsOutput("mysql/mysqld_install_denied_non_elevated.txt"), "", 1},
         {kMissing, kMissing}, false, "安装失败。\r\n    Install/Remove of the Service Denied!\r\n" + kNeedAdmin, 2},
        {"refused Apache installer", ServiceId::Apache,
         {"", test::ReadWindowsOutput("apache/install_access_denied_zh_cn_apache22.txt"), 1},
         {kMissing, kMissing}, false,
         "安装失败。\r\n    (OS 5)拒绝访问。  : Failed to open the WinNT service manager\r\n" + kNeedAdmin, 2},
        {"failed installer, another reason", ServiceId::Mysql, {"", "Failed to install the service: something\r\n", 1},
         {kMissing, kMissing}, false, "安装失败。\r\n    Failed to install the service: something", 2},
        {"sxstrace before installed", ServiceId::Apache,
         {test::ReadWindowsOutput("windows/sxs_config_incorrect_en.txt") + "The apachetv service is successfully installed.\n",
          "", 1},
         {kMissing},
         false,
         kNeedVc,
         1},
        {"installed before sxstrace", ServiceId::Apache,
         {"The apachetv service is successfully installed.\n" + test::ReadWindowsOutput("windows/sxs_config_incorrect_en.txt"),
          "", 0},
         {kMissing},
         true,
         "成功安装服务。",
         1},
        {"apache whose runtime DLL is missing: no words, the loader's exit code", ServiceId::Apache,
         {"", "", static_cast<int>(0xC0000135u)},
         {kMissing},
         false,
         kNeedVc,
         1},
        {"mysql without the runtime, Chinese Windows", ServiceId::Mysql,
         {"", test::OutputForms("windows/sxs_config_incorrect_zh_cn.txt").back().bytes, 1},
         {kMissing},
         false,
         kNeedVc,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallWorld world;
        const std::string name = ServiceName(world.ctx, c.service);
        // Replies for the same command are used up in the order they are added, so {kMissing,
        // kStopped} answers "missing" before the install and "stopped" after it.
        for (const std::string& status : c.statuses) world.spawner.On("sc query " + name, status);
        const std::string installCommand = c.service == ServiceId::Apache ? world.ApacheInstall() : world.MysqlInstall();
        world.spawner.On(installCommand, c.installer);

        EXPECT_EQ(InstallService(world.ctx, c.service), c.result);
        // Fixes the order as query, installer, optional query. That is why requests[1] below is
        // the installer.
        std::vector<std::string> expected{"sc query " + name, installCommand};
        if (c.queries == 2) expected.push_back("sc query " + name);
        EXPECT_EQ(world.spawner.CommandLines(), expected);
        EXPECT_FALSE(world.spawner.requests[1].wait);
        EXPECT_TRUE(world.spawner.requests[1].hidden);
        // The full log is compared, so an outcome with extra lines, such as administrator advice
        // on an unrelated failure, does not pass.
        EXPECT_EQ(world.Log(), "\r\n正在安装服务：" + name + "..." + c.outcome);
        EXPECT_THAT(world.console.Text(),
                    HasSubstr(std::string("\r\n  InstallService Result: ") + (c.result ? "true" : "false")));
    }
}

// A start failure is thrown by the spawner, and InstallService has to catch it and return false.
// The two blocks differ in the error code: an ordinary failure still leads to the second query,
// while kSideBySideStartError already names the cause.
TEST(InstallService, AnInstallerThatCannotStartIsAnOutcomeNotAnError) {
    {
        SCOPED_TRACE("missing installer");
        InstallWorld world;
        world.spawner.On("sc query apachetv", kMissing);  // no reply for the installer: it does not exist
        EXPECT_FALSE(InstallService(world.ctx, ServiceId::Apache));
        // The three requests are the query, the failed start, which is recorded as well, and the
        // second query, which gets the same kMissing reply again.
        EXPECT_EQ(world.spawner.requests.size(), 3u);
        EXPECT_EQ(world.Log(), "\r\n正在安装服务：apachetv...安装失败。");
        EXPECT_THAT(world.console.Text(), HasSubstr("system error 2"));
    }
    {
        SCOPED_TRACE("side-by-side configuration refused by process creation");
        InstallWorld world;
        world.spawner.On("sc query apachetv", kMissing);
        // The handler sees each request before the scripted replies. Returning false leaves the
        // "sc query" to the reply added above; throwing imitates a process that could not be
        // created.
        world.spawner.handler = [](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply&) {
            if (request.commandLine.find("httpd.exe") != std::string::npos)
                throw platform::SystemError("Cannot run \"" + request.commandLine + "\" (system error 14001)",
                                            kSideBySideStartError);
            return false;
        };
        EXPECT_FALSE(InstallService(world.ctx, ServiceId::Apache));
        // Two requests show that no second query follows once the error code has identified the
        // missing runtime.
        EXPECT_EQ(world.spawner.requests.size(), 2u);
        EXPECT_EQ(world.Log(), std::string("\r\n正在安装服务：apachetv...") + kNeedVc);
    }
}

// The detector's output is searched for the upper-case letters INSTALLED anywhere, without word
// boundaries: "VCINSTALLEDX" counts, lower-case "installed" does not.
TEST(VcRuntime, DetectorMustPrintUpperCaseInstalled) {
    struct Case {
        const char* output;
        bool installed;
    } cases[] = {
        {"Checking...\r\nVC runtime x86: INSTALLED\r\n", true},
        {"VCINSTALLEDX", true},
        {"", false},
        {"vc runtime installed\r\n", false},
        {"MISSING\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        InstallWorld world;
        // The x86 in the name comes from the Architecture set in InstallWorld.
        const std::string detector = world.ctx.OsEnvironment.RunnerLocation + "vc_detector_x86.bat";
        world.spawner.On(detector, c.output);
        EXPECT_EQ(IsVcRuntimeInstalled(world.ctx), c.installed);
        EXPECT_THAT(world.spawner.CommandLines(), ElementsAre(detector));
        EXPECT_TRUE(world.spawner.requests[0].hidden);
        EXPECT_FALSE(world.spawner.requests[0].wait);
    }
}

// With no reply scripted, the detector cannot start. The answer is false after one attempt, not an
// exception.
TEST(VcRuntime, MissingDetectorMeansMissingRuntime) {
    InstallWorld world;
    EXPECT_FALSE(IsVcRuntimeInstalled(world.ctx));
    EXPECT_EQ(world.spawner.requests.size(), 1u);
}

TEST(VcRuntime, InstallerRunsWithItsWindowShownAndMayBeMissing) {
    InstallWorld world;
    const std::string installer = world.ctx.OsEnvironment.RunnerLocation + "vc_redist.x86.exe";
    world.spawner.On(installer, "whatever it prints\r\n");
    InstallVcRuntime(world.ctx);
    EXPECT_THAT(world.spawner.CommandLines(), ElementsAre(installer));
    // Unlike the detector and the service installers, this program has to be visible to the user,
    // so hidden must be false.
    EXPECT_FALSE(world.spawner.requests[0].hidden);

    // A plain FakeWorld with no scripted replies makes the start fail. InstallVcRuntime has to
    // swallow that and write nothing to the user's log.
    test::FakeWorld bare;
    bare.ctx.OsEnvironment.RunnerLocation = "/nowhere/runner/";
    bare.ctx.OsEnvironment.Architecture = "x86";
    EXPECT_NO_THROW(InstallVcRuntime(bare.ctx));
    EXPECT_EQ(bare.Log(), "");
}

}  // namespace
}  // namespace tv
