/*
 * Checks how text from sc and net becomes a service state, a tool error or the owner of a
 * registration, and how those results are kept in the context. The first tests feed text straight
 * to the parsers, both made-up lines and captured Windows outputs in several encodings and line
 * endings. The later ones let GetServiceStatus and LookUpRegistration start sc through a fake
 * spawner, then read the recorded fields, the console trace and the user's log. Time is faked as
 * well, so the waits for pending services can be measured exactly.
 */
#include "services/ServiceStatus.h"
#include "services/ServiceOwner.h"

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/Text.h"
#include "support/Fakes.h"
#include "unit/services/WindowsOutputs.h"

namespace tv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Moves on by one character after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa". The part must not be empty, since an empty string matches at every position.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const char* const kRunning =
    "\r\nSERVICE_NAME: apachetv\r\n        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
    "        STATE              : 4  RUNNING \r\n";
const char* const kStopped =
    "\r\nSERVICE_NAME: mysqltv\r\n        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
    "        STATE              : 1  STOPPED \r\n";
// The PID 10600 contains the digits 1060, which mean a missing service. The STATE line comes first
// and already holds PENDING, so the search must stop there; reading on, or searching the whole
// text for 1060 first, would report a running start as missing.
const char* const kStartPending =
    "\r\nSERVICE_NAME: apachetv\r\n        STATE              : 2  START_PENDING \r\n"
    "        PID                : 10600\r\n";

// The "-before" values are words no query produces, so a test can tell a field that was left alone
// from one that was overwritten, even with "unknown".
struct StatusWorld : test::FakeWorld {
    StatusWorld() {
        ctx.DebugMode = 1;
        ctx.ApacheConfig.Status = "apache-before";
        ctx.MysqlConfig.Status = "mysql-before";
    }
};

// Lines are taken from the top, and the first one holding a search word decides. Within one line
// the order is RUNNING, STOPPED, 1060, PENDING, wherever the words stand: "x STOPPED RUNNING"
// gives running, "x 1060 STOPPED" gives stopped and "x PENDING 1060" gives failed. Case matters,
// and text without a search word, such as PAUSED or error 5, gives unknown. The word around the
// number is not needed, so a localized or undecodable message still works.
TEST(ServiceStatusFromScOutput, FirstLineWithAnUpperCaseSearchWordDecides) {
    struct Case {
        const char* output;
        const char* word;
    } cases[] = {
        {"", "unknown"},
        {"[SC] EnumQueryServicesStatus:OpenService FAILED 5:\n\nAccess is denied.", "unknown"},
        {"        STATE              : 7  PAUSED", "unknown"},
        {"        STATE              : 4  running", "unknown"},
        {"        STATE              : 1  stopped\n        STATE : 4  Running", "unknown"},
        {"STATE : 1  STOPPED\nSTATE : 4  RUNNING", "stopped"},
        {"STATE : 4  RUNNING\nSTATE : 1  STOPPED", "running"},
        {"x STOPPED RUNNING", "running"},
        {"x 1060 STOPPED", "stopped"},
        {"x PENDING 1060", "failed"},
        {"STATE : 2  START_PENDING\nSTATE : 4  RUNNING", "pending"},
        {"[SC] EnumQueryServicesStatus:OpenService 失败 1060:", "failed"},
        {"[SC] EnumQueryServicesStatus:OpenService \xca\xa7\xb0\xdc 1060:", "failed"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(StatusWord(ServiceStatusFromScOutput(SplitLineViews(c.output))), c.word) << c.output;
}

// Each captured output is tried in all the forms OutputForms offers, and every form must give the
// same word. The result may therefore not depend on line endings or on the encoding of localized
// text. Outputs for a paused service and for a refused query stay unknown, not stopped or failed.
TEST(ServiceStatusFromScOutput, RealWindowsOutputsGiveTheWordAPersonWould) {
    struct Case {
        const char* fixture;
        const char* word;
    } cases[] = {
        {"sc/query_running_en_win11_powershell.txt", "running"},
        {"sc/query_running_zh_cn_win10.txt", "running"},
        {"sc/start_running_en_win11_23h2.txt", "running"},
        {"sc/start_running_zh_cn_win10.txt", "running"},
        {"sc/query_stopped_en_win11_powershell.txt", "stopped"},
        {"sc/query_stopped_1077_zh_cn_win10.txt", "stopped"},
        {"sc/query_missing_1060_en_mysql80.txt", "failed"},
        {"sc/query_missing_1060_en_winxp_console_dump.txt", "failed"},
        {"sc/query_missing_1060_zh_cn_win10.txt", "failed"},
        {"sc/openservice_missing_1060_en_win11_23h2.txt", "failed"},
        {"sc/openservice_missing_1060_zh_cn_win7.txt", "failed"},
        {"sc/start_missing_1060_en.txt", "failed"},
        {"sc/query_access_denied_5_en_powershell.txt", "unknown"},
        {"sc/query_paused_en_win11_powershell.txt", "unknown"},
        {"sc/start_start_pending_en_ja_jp_powershell.txt", "pending"},
        {"sc/start_start_pending_en_trailing_spaces.txt", "pending"},
        {"sc/stop_stop_pending_en_ja_jp_powershell.txt", "pending"},
        {"sc/stop_stop_pending_kernel_driver_en.txt", "pending"},
        {"sc/stop_stop_pending_zh_cn_win10.txt", "pending"},
    };
    // The Chinese error text really reaches the matcher in the console code page.
    ASSERT_EQ(test::OutputForms("sc/query_missing_1060_zh_cn_win10.txt").back().name, "GBK CRLF");
    for (const Case& c : cases)
        for (const test::OutputForm& form : test::OutputForms(c.fixture))
            EXPECT_STREQ(StatusWord(ServiceStatusFromScOutput(SplitLineViews(form.bytes))), c.word)
                << c.fixture << " " << form.name;
}

// Both parsers return a number, the system's text for it and, for sc alone, the name of the call
// that failed. A successful output must give 0 and empty strings, so code 0 can be used as "no
// error".
TEST(ToolErrors, ScAndNetGiveTheSystemsNumberAndTextFromRealOutputs) {
    struct Case {
        const char* fixture;
        // Selects the parser: true for ScError, false for NetError. The two tools lay out their
        // messages differently.
        bool sc;
        int code;
        const char* text;
        // Stays empty in the net rows, as those outputs name no failed call.
        const char* operation;
    } cases[] = {
        {"sc/query_access_denied_5_en_powershell.txt", true, 5, "Access is denied.", "OpenService"},
        {"sc/delete_access_denied_5_en.txt", true, 5, "Access is denied.", "OpenService"},
        {"sc/delete_marked_for_deletion_1072_en.txt", true, 1072, "The specified service has been marked for deletion.",
         "DeleteService"},
        {"sc/openservice_missing_1060_zh_cn_win7.txt", true, 1060, "指定的服务未安装。", "OpenService"},
        {"sc/stop_cannot_accept_control_1061_zh_cn_win10.txt", true, 1061, "服务无法在此时接受控制信息。", "ControlService"},
        {"sc/query_running_en_win11_powershell.txt", true, 0, "", ""},
        {"sc/delete_success_en.txt", true, 0, "", ""},
        {"net/access_denied_5_en.txt", false, 5, "Access is denied.", ""},
        {"net/access_denied_5_zh_cn.txt", false, 5, "拒绝访问。", ""},
        {"net/start_failed_1067_zh_cn.txt", false, 1067, "进程意外终止。", ""},
        {"net/start_failed_1069_en.txt", false, 1069, "The service did not start due to a logon failure.", ""},
        {"net/start_failed_no_error_3534_en.txt", false, 3534, "The service did not report an error.", ""},
        {"net/start_failed_no_error_3534_zh_cn.txt", false, 3534, "服务没有报告任何错误。", ""},
        {"net/service_name_invalid_2185_zh_cn.txt", false, 2185, "服务名无效。", ""},
        {"net/stop_not_started_3521_en.txt", false, 3521, "The Windows Installer service is not started.", ""},
        // Cut short where the text should follow: the number's own line.
        {"net/start_failed_1067_en_partial.txt", false, 1067, "System error 1067 has occurred.", ""},
        // A display name with digits ("MySQL57") is no error number.
        {"net/start_success_zh_cn.txt", false, 0, "", ""},
        {"net/start_success_two_progress_dots_en.txt", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        for (const char* form : {"LF", "CRLF"}) {
            SCOPED_TRACE(std::string(c.fixture) + " " + form);
            // Relies on OutputForms listing the LF form first and the CRLF form second. The bytes
            // need a named variable because the lines are views into it; views into a temporary
            // would dangle by the time they are parsed.
            const std::string bytes = test::OutputForms(c.fixture)[std::string(form) == "LF" ? 0 : 1].bytes;
            const std::vector<std::string_view> lines = SplitLineViews(bytes);
            const ToolError error = c.sc ? ScError(lines) : NetError(lines);
            EXPECT_EQ(error.code, c.code);
            EXPECT_EQ(error.text, c.text);
            EXPECT_EQ(error.operation, c.operation);
        }
    }
}

// Three kinds of message are told apart: a refusal, which carries the administrator advice, a
// service manager that cannot be reached, and everything else, which gets the plain "失败" form. In
// the first and last the tool's own full stop is dropped before the number is added, so "Access is
// denied." becomes "Access is denied（错误 5）".
TEST(ToolErrors, AccessDeniedAsksForAdministratorRightsAndAnUnreachableManagerIsNamed) {
    test::FakeWorld world;
    // Only the file name from this path appears in the advice, not the folder.
    world.ctx.ExecutablePath = "C:\\tv\\tvpanel.exe";
    const std::vector<std::string_view> denied = SplitLineViews("[SC] OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n");
    EXPECT_EQ(ToolErrorText(world.ctx, "sc delete apachetv", ScError(denied)),
              "sc delete apachetv 被拒绝：Access is denied（错误 5）。控制面板需要管理员权限：请关闭它，然后右键点击 "
              "tvpanel.exe，选择“以管理员身份运行”。");
    // The manager can be out of reach in two ways: opening it fails, here with 1115, or a later
    // OpenService call fails with RPC error 1722. Neither may be taken for a lack of administrator
    // rights, which would send the user after the wrong remedy.
    for (const char* output : {"[SC] OpenSCManager FAILED 1115:\n\nA system shutdown is in progress.\n",
                               "[SC] OpenService FAILED 1722:\n\nThe RPC server is unavailable.\n"}) {
        const ToolError error = ScError(SplitLineViews(output));
        EXPECT_TRUE(ServiceManagerUnavailable(error)) << output;
        EXPECT_FALSE(NeedsAdministrator(error));
        EXPECT_THAT(ToolErrorText(world.ctx, "sc query mysqltv", error),
                    ::testing::StartsWith("sc query mysqltv 失败：无法连接到 Windows 服务管理器："));
    }
    // Another error is named as the tool gave it, without its full stop.
    EXPECT_EQ(ToolErrorText(world.ctx, "net start mysqltv", NetError(SplitLineViews(test::ReadWindowsOutput(
                                                                "net/start_failed_1067_zh_cn.txt")))),
              "net start mysqltv 失败：进程意外终止（错误 1067）。");
}

TEST(GetServiceStatus, QueriesScRecordsTheWordAndWritesOneConsoleLine) {
    StatusWorld world;
    // Takes the last form, the GBK one, so the state has to be found in bytes that are not UTF-8.
    world.spawner.On("sc query mysqltv", test::OutputForms("sc/query_missing_1060_zh_cn_win10.txt").back().bytes);

    EXPECT_EQ(GetServiceStatus(world.ctx, ServiceId::Mysql), ServiceState::Missing);
    // Must be an ASSERT, since requests[0] is read next and would be out of range if nothing had
    // been started.
    ASSERT_EQ(world.spawner.requests.size(), 1u);
    EXPECT_EQ(world.spawner.requests[0].commandLine, "sc query mysqltv");
    EXPECT_FALSE(world.spawner.requests[0].wait);
    EXPECT_TRUE(world.spawner.requests[0].hidden);
    // The recorded word for ServiceState::Missing is "failed", not "missing". Code that compares
    // the Status strings has to use that word.
    EXPECT_EQ(world.ctx.MysqlConfig.Status, "failed");
    EXPECT_EQ(world.ctx.ApacheConfig.Status, "apache-before");
    EXPECT_THAT(world.console.Text(), HasSubstr("\r\n> GetServiceStatus:mysqltv: failed"));
    // A settled state needs no waiting, and the user's log stays empty because a status query
    // reports to the console only.
    EXPECT_TRUE(world.clock.pauses.empty());
    EXPECT_EQ(world.Log(), "");
}

TEST(GetServiceStatus, RecordsIntoTheQueriedServiceOnly) {
    StatusWorld world;
    world.spawner.On("sc query apachetv", kRunning);
    world.spawner.On("sc query mysqltv", kStopped);

    EXPECT_EQ(GetServiceStatus(world.ctx, ServiceId::Apache), ServiceState::Running);
    EXPECT_EQ(world.ctx.ApacheConfig.Status, "running");
    EXPECT_EQ(world.ctx.MysqlConfig.Status, "mysql-before");

    // Puts the marker back so that the MySQL query below can be shown to leave the Apache field
    // alone. The first half checked the opposite direction.
    world.ctx.ApacheConfig.Status = "apache-before";
    EXPECT_EQ(GetServiceStatus(world.ctx, ServiceId::Mysql), ServiceState::Stopped);
    EXPECT_EQ(world.ctx.ApacheConfig.Status, "apache-before");
    EXPECT_EQ(world.ctx.MysqlConfig.Status, "stopped");
}

// Empty output must overwrite the earlier word; keeping "apache-before" would show a stale state
// as if it were current.
TEST(GetServiceStatus, EmptyOutputGivesAndRecordsUnknown) {
    StatusWorld world;
    world.spawner.On("sc query apachetv", "");
    EXPECT_EQ(GetServiceStatus(world.ctx, ServiceId::Apache), ServiceState::Unknown);
    EXPECT_EQ(world.ctx.ApacheConfig.Status, "unknown");
}

TEST(GetServiceStatus, PendingIsAskedAgainAfter100MsAndLoggedOnce) {
    StatusWorld world;
    // The two replies are handed out in this order: the first query sees a pending start, the
    // second a running service.
    world.spawner.On("sc query apachetv", kStartPending);
    world.spawner.On("sc query apachetv", kRunning);
    const std::uint64_t before = world.clock.TickCount();

    EXPECT_EQ(GetServiceStatus(world.ctx, ServiceId::Apache), ServiceState::Running);
    EXPECT_EQ(world.spawner.requests.size(), 2u);
    // Pauses move the fake clock forward, so the wait can be measured without the test really
    // sleeping.
    EXPECT_GE(world.clock.TickCount() - before, 100u);
    EXPECT_EQ(world.clock.pauses, std::vector<unsigned>{100});
    // Two queries but one console line: only the final state is written, not the pending one in
    // between.
    EXPECT_EQ(Count(world.console.Text(), "> GetServiceStatus:"), 1u);
    EXPECT_THAT(world.console.Text(), HasSubstr("> GetServiceStatus:apachetv: running"));
    EXPECT_EQ(world.ctx.ApacheConfig.Status, "running");
}

// A service stuck in a pending state must not block the caller for ever. After kPendingBoundMs the
// query gives up with Unknown, and that word, not "pending", is recorded and logged.
TEST(GetServiceStatus, PendingThatNeverEndsStopsAtTheBoundWithUnknown) {
    StatusWorld world;
    // A single reply is enough, because the spawner repeats the last one for further queries; the
    // service thus never leaves its pending state.
    world.spawner.On("sc query mysqltv", test::OutputForms("sc/stop_stop_pending_zh_cn_win10.txt").back().bytes);
    const std::uint64_t before = world.clock.TickCount();

    EXPECT_EQ(GetServiceStatus(world.ctx, ServiceId::Mysql), ServiceState::Unknown);
    const std::uint64_t waited = world.clock.TickCount() - before;
    // The wait has to reach the bound but overrun it by less than one pause. With a bound of 1000
    // ms, for example, ten pauses of 100 ms would be right and an eleventh too many.
    EXPECT_GE(waited, kPendingBoundMs);
    EXPECT_LT(waited, kPendingBoundMs + 100);
    for (unsigned pause : world.clock.pauses) ASSERT_EQ(pause, 100u);
    // Each pause is followed by another query, so there is one query more than there are pauses.
    // The state is looked at once more after the last wait before giving up.
    EXPECT_EQ(world.spawner.requests.size(), world.clock.pauses.size() + 1);
    EXPECT_EQ(world.ctx.MysqlConfig.Status, "unknown");
    EXPECT_EQ(Count(world.console.Text(), "> GetServiceStatus:"), 1u);
    EXPECT_THAT(world.console.Text(), HasSubstr("> GetServiceStatus:mysqltv: unknown"));
}

// The paths are written the Windows way here so that the real sc outputs apply.
struct PathWorld : test::FakeWorld {
    // These two paths are what the registered program is compared with. They have to be set by
    // hand, since LookUpRegistration decides ownership from the Exe fields.
    PathWorld() {
        ctx.DebugMode = 1;
        ctx.ApacheConfig.Exe = "C:\\bundle\\apache\\bin\\httpd.exe";
        ctx.MysqlConfig.Exe = "C:\\bundle\\mysql\\bin\\mysqld.exe";
    }
};

// Builds a small "sc qc" answer around the one line that matters, BINARY_PATH_NAME. An empty
// argument keeps the label but leaves no value, and joining two results gives an answer with two
// path lines.
std::string QcWithPath(const std::string& binaryPath) {
    return "[SC] QueryServiceConfig SUCCESS\r\n\r\nSERVICE_NAME: x\r\n        TYPE               : 10  WIN32_OWN_PROCESS \r\n"
           "        BINARY_PATH_NAME   : " +
           binaryPath + "\r\n        DISPLAY_NAME       : x\r\n";
}

// Whose the service is, from what "sc qc" says and whether the registered
// program is there. When in doubt it is not this bundle's: another letter
// case or a short name is another folder, and a query that failed, was
// refused or ran out of time leaves the owner unknown, with why in the log.
TEST(LookUpRegistration, OwnerOfEveryKindOfRegistration) {
    using O = RegistrationOwner;
    // Wraps text as the output of a process that ended normally with exit code 0.
    const auto Out = [](std::string text) { return test::ScriptedSpawner::Reply{std::move(text), "", 0, false}; };
    // The last field marks a process that ran out of time. Its output is empty, so the flag is
    // what separates this case from the "no output" row, and each has its own explanation in the
    // log.
    const test::ScriptedSpawner::Reply hangs{"", "", 0, true};
    const test::ScriptedSpawner::Reply denied{
        "[SC] OpenService FAILED 5:\r\n\r\nAccess is denied.\r\n\r\n", "", 5, false};
    struct Case {
        const char* name;
        ServiceId service;
        test::ScriptedSpawner::Reply reply;
        // Consulted for foreign paths. The rows for this bundle's own program leave the set empty
        // and still expect ThisBundle, so a matching path is enough and the file need not be
        // there. For "C:\\other\\apache\\bin\\httpd -k runservice" the set holds httpd.exe: the
        // missing extension is added before the lookup.
        std::set<std::string> present;  // the programs that are there
        O owner;
        // The bundle folder is the registered path without its apache\bin\httpd.exe or
        // mysql\bin\mysqld.exe end, so "C:\\other\\apache\\bin\\httpd.exe" gives "C:\\other\\". A
        // path that lacks that exact end, like the one without an extension, gives the program's
        // own folder instead. It is empty for this bundle and when no path was found.
        const char* folder;
        const char* logLine;     // the log's line; nullptr: nothing logged
        // A result line depends on a path line being present in the answer. An empty path still
        // produces "result: false", while a missing service, a refusal or a timeout produces none.
        const char* resultLine;  // nullptr: neither console result line is written
    } cases[] = {
        {"own path quoted with arguments", ServiceId::Apache,
         Out(QcWithPath("\"C:\\bundle\\apache\\bin\\httpd.exe\" -k runservice")), {}, O::ThisBundle, "", nullptr,
         "apache result: true, apache: C:\\bundle\\apache\\bin\\httpd.exe"},
        {"own mysql path unquoted", ServiceId::Mysql,
         Out(QcWithPath("C:\\bundle\\mysql\\bin\\mysqld.exe --defaults-file=\"C:\\bundle\\mysql\\my.ini\" mysqltv")), {},
         O::ThisBundle, "", nullptr, "mysql result: true, mysql: C:\\bundle\\mysql\\bin\\mysqld.exe"},
        {"another bundle's, program there", ServiceId::Apache,
         Out(QcWithPath("\"C:\\other\\apache\\bin\\httpd.exe\" -k runservice")), {"C:\\other\\apache\\bin\\httpd.exe"},
         O::AnotherBundle, "C:\\other\\", "apachetv 由 C:\\other\\ 中的程序包注册，在那里运行。",
         "apache result: false, apache: C:\\bundle\\apache\\bin\\httpd.exe"},
        {"letter case differs", ServiceId::Apache, Out(QcWithPath("\"C:\\Bundle\\apache\\bin\\httpd.exe\" -k runservice")),
         {"C:\\Bundle\\apache\\bin\\httpd.exe"}, O::AnotherBundle, "C:\\Bundle\\",
         "apachetv 由 C:\\Bundle\\ 中的程序包注册，在那里运行。", "apache result: false"},
        {"short 8.3 name", ServiceId::Mysql, Out(QcWithPath("C:\\BUNDLE~1\\mysql\\bin\\mysqld.exe mysqltv")),
         {"C:\\BUNDLE~1\\mysql\\bin\\mysqld.exe"}, O::AnotherBundle, "C:\\BUNDLE~1\\",
         "mysqltv 由 C:\\BUNDLE~1\\ 中的程序包注册，在那里运行。", "mysql result: false"},
        {"this folder's name is a prefix of the other's", ServiceId::Apache,
         Out(QcWithPath("\"C:\\bundle2\\apache\\bin\\httpd.exe\" -k runservice")), {"C:\\bundle2\\apache\\bin\\httpd.exe"},
         O::AnotherBundle, "C:\\bundle2\\", "apachetv 由 C:\\bundle2\\ 中的程序包注册，在那里运行。", "apache result: false"},
        {"registered without the extension", ServiceId::Apache,
         Out(QcWithPath("C:\\other\\apache\\bin\\httpd -k runservice")), {"C:\\other\\apache\\bin\\httpd.exe"},
         O::AnotherBundle, "C:\\other\\apache\\bin\\", nullptr, "apache result: false"},
        {"mysql of another installation", ServiceId::Mysql,
         Out(test::ReadWindowsOutput("sc/qc_mysql_xampp_unquoted_en_trailing_spaces.txt")),
         {"C:\\xampp\\mysql\\bin\\mysqld.exe"}, O::AnotherBundle, "C:\\xampp\\", nullptr,
         "mysql result: false, mysql: C:\\bundle\\mysql\\bin\\mysqld.exe"},
        {"program no longer there: the bundle was moved", ServiceId::Apache,
         Out(QcWithPath("\"C:\\old\\apache\\bin\\httpd.exe\" -k runservice")), {}, O::Stale, "C:\\old\\",
         "apachetv 是从 C:\\old\\ 注册的，但那里已没有它的程序（程序包已被移动或改名）：这是留下的旧注册。",
         "apache result: false"},
        {"whether the program is there cannot be told", ServiceId::Apache,
         Out(QcWithPath("\"C:\\locked\\apache\\bin\\httpd.exe\" -k runservice")), {}, O::Unknown, "C:\\locked\\",
         "无法确定服务 apachetv 属于哪个程序包：Cannot look up file \"C:\\locked\\apache\\bin\\httpd.exe\": "
         "Access is denied. (system error 5)",
         "apache result: false"},
        {"first binary path line decides", ServiceId::Apache,
         Out(QcWithPath("C:\\other\\apache\\bin\\httpd.exe") + QcWithPath("C:\\bundle\\apache\\bin\\httpd.exe")),
         {"C:\\other\\apache\\bin\\httpd.exe"}, O::AnotherBundle, "C:\\other\\", nullptr, "apache result: false"},
        {"missing service", ServiceId::Apache, Out(test::ReadWindowsOutput("sc/openservice_missing_1060_en_win11_23h2.txt")),
         {}, O::ThisBundle, "", nullptr, nullptr},
        {"missing service, Chinese", ServiceId::Mysql,
         Out(test::OutputForms("sc/openservice_missing_1060_zh_cn_win7.txt").back().bytes), {}, O::ThisBundle, "", nullptr,
         nullptr},
        {"query refused", ServiceId::Apache, denied, {}, O::Unknown, "",
         "无法确定服务 apachetv 属于哪个程序包：sc qc apachetv 被拒绝：Access is denied（错误 5）。", nullptr},
        {"query ran out of time", ServiceId::Mysql, hangs, {}, O::Unknown, "",
         "无法确定服务 mysqltv 属于哪个程序包：sc 在 10 秒内没有结束，已被终止。", nullptr},
        {"no output", ServiceId::Apache, Out(""), {}, O::Unknown, "",
         "无法确定服务 apachetv 属于哪个程序包：sc qc apachetv 没有给出服务的程序路径。", nullptr},
        {"empty binary path", ServiceId::Apache, Out(QcWithPath("")), {}, O::Unknown, "",
         "无法确定服务 apachetv 属于哪个程序包：sc qc apachetv 没有给出服务的程序路径。", "apache result: false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathWorld world;
        // Imitates the three answers a file lookup can give for a foreign path: present makes the
        // owner AnotherBundle, absent makes it Stale, and an exception makes it Unknown. An
        // unreadable folder must not pass for an absent program, or a live registration would be
        // called a leftover.
        world.files.present = [&](const std::string& program) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (program.rfind("C:\\locked\\", 0) == 0)
                throw platform::SystemError("Cannot look up file \"" + program + "\": Access is denied. (system error 5)",
                                            5);
            return c.present.count(program) > 0;
        };
        const std::string name = ServiceName(world.ctx, c.service);
        world.spawner.On("sc qc " + name, c.reply);

        const ServiceRegistration registration = LookUpRegistration(world.ctx, c.service);
        EXPECT_EQ(registration.owner, c.owner);
        // The flag is true for ThisBundle alone; Stale and Unknown count as foreign here.
        EXPECT_EQ(registration.thisBundle, c.owner == O::ThisBundle);
        // The lookup also leaves its result in the context, where OwnerOf and OtherBundleOf find
        // it without another query. The request count of 1 below confirms that.
        EXPECT_EQ(OwnerOf(world.ctx, c.service), c.owner);
        EXPECT_EQ(OtherBundleOf(world.ctx, c.service), c.folder);
        ASSERT_EQ(world.spawner.requests.size(), 1u);
        EXPECT_FALSE(world.spawner.requests[0].wait);
        EXPECT_TRUE(world.spawner.requests[0].hidden);
        // These 10000 ms are the "10 秒" named in the timeout message, so the limit and the text
        // have to change together.
        EXPECT_EQ(world.spawner.requests[0].timeLimitMs, 10000u);
        const std::string& console = world.console.Text();
        EXPECT_THAT(console, HasSubstr("\r\n> checkSevicePath:" + name + "\r\n"));
        // This line is written for each row, even when the query failed and no apache or mysql
        // result line exists.
        EXPECT_THAT(console, HasSubstr(std::string("\r\n - Result: ") + (c.owner == O::ThisBundle ? "true" : "false")));
        if (c.resultLine) {
            EXPECT_THAT(console, HasSubstr(std::string("\r\n") + c.resultLine));
        } else {
            EXPECT_THAT(console, Not(HasSubstr("apache result")));
            EXPECT_THAT(console, Not(HasSubstr("mysql result")));
        }
        if (c.logLine) {
            // One line of its own.
            EXPECT_THAT(world.Log(), StartsWith(std::string("\r\n") + c.logLine));
            // The text starts with its line break, so exactly one break means one log line and
            // nothing after it.
            EXPECT_EQ(Count(world.Log(), "\r\n"), 1u) << world.Log();
        } else if (c.owner == O::ThisBundle) {
            EXPECT_EQ(world.Log(), "");
        }
    }
}

// A bundle's stop, removal and start each decide from their own look: a
// stale or unknown owner is recorded as not this bundle's running server.
TEST(LookUpRegistration, OnlyAKnownOwnRegistrationRunsForThisBundle) {
    // All three foreign owners are tried with a Running state, because the state alone must not be
    // enough to treat the server as this bundle's own.
    for (RegistrationOwner owner : {RegistrationOwner::AnotherBundle, RegistrationOwner::Stale, RegistrationOwner::Unknown}) {
        PathWorld world;
        RecordStatus(world.ctx, ServiceId::Mysql, ServiceState::Running);
        // OwnerOf returns a reference into the context, so assigning to it sets the recorded owner
        // directly and no "sc qc" has to be scripted.
        OwnerOf(world.ctx, ServiceId::Mysql) = owner;
        EXPECT_FALSE(RunsForThisBundle(world.ctx, ServiceId::Mysql));
        // Once the service is gone, nothing else is registered under the name.
        RecordStatus(world.ctx, ServiceId::Mysql, ServiceState::Missing);
        EXPECT_EQ(OwnerOf(world.ctx, ServiceId::Mysql), RegistrationOwner::ThisBundle);
    }
    // In a fresh world the owner is already ThisBundle, so recording Running is enough for a true
    // answer. The loop's false answers therefore come from the owner and not from some other unset
    // field.
    PathWorld world;
    RecordStatus(world.ctx, ServiceId::Mysql, ServiceState::Running);
    EXPECT_TRUE(RunsForThisBundle(world.ctx, ServiceId::Mysql));
}

TEST(LookUpRegistration, RealApacheOutputMatchesOnlyItsOwnFolder) {
    // Trailing spaces in the captured output and the different line endings must not end up in the
    // compared path.
    for (const test::OutputForm& form : test::OutputForms("sc/qc_apache_xampp_en_trailing_spaces.txt")) {
        SCOPED_TRACE(form.name);
        PathWorld world;
        // One reply serves both lookups below. The registration stays the same and only the
        // bundle's own path changes between them.
        world.spawner.On("sc qc apachetv", form.bytes);
        world.ctx.ApacheConfig.Exe = "C:\\xampp\\apache\\bin\\httpd.exe";
        EXPECT_TRUE(LookUpRegistration(world.ctx, ServiceId::Apache).thisBundle);
        // "C:\\xampp" is a prefix of "C:\\xampp2", so this fails if folders are compared by their
        // beginning instead of as whole paths.
        world.ctx.ApacheConfig.Exe = "C:\\xampp2\\apache\\bin\\httpd.exe";
        EXPECT_FALSE(LookUpRegistration(world.ctx, ServiceId::Apache).thisBundle);
    }
}

}  // namespace
}  // namespace tv
