/*
 * Checks whether a port counts as free, how a service's port is kept or moved before a start, and
 * which files are rewritten for a new port. CheckPort asks the probe and gives true for a free
 * port; ResolveServicePort builds on it, searches for another port when the automatic change is
 * on, and adds its words to the start line. A moved port is stored in the service's configuration
 * and in the user's settings, and the generated files follow. SetConfigPort, tested alone at the
 * end, writes those files from the port already stored in the context. The simulated bundle holds
 * "old" in files that have not been regenerated, which is how an untouched file is recognised.
 */
#include "services/Ports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ServiceWorld.h"

namespace tv {
namespace {

using test::ServiceWorld;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(CheckPort, FreeWhenNothingAcceptsAndTracesTheProbe) {
    ServiceWorld w;
    // The "> CheckPort" lines are debug output, so the console checks below need this.
    w.ctx.DebugMode = 1;
    // Scripts a program that accepts connections on 3306; ports not marked, such as 3307, are
    // free.
    w.probe.taken[3306] = true;
    EXPECT_FALSE(CheckPort(w.ctx, 3306));
    EXPECT_TRUE(CheckPort(w.ctx, 3307));
    // One probe for each call, in the order of the calls: a result is not reused.
    EXPECT_EQ(w.probe.probed, (std::vector<int>{3306, 3307}));
    EXPECT_THAT(w.console.Text(), HasSubstr("\r\n> CheckPort:3306: false"));
    EXPECT_THAT(w.console.Text(), HasSubstr("\r\n> CheckPort:3307: true"));
}

TEST(CheckPort, ABindThatFailsTakesThePortAndTheStartLineGivesTheReason) {
    using platform::PortBlock;
    struct Case {
        // The scripted answer of the probe: taken, the kind of block, the address that failed, the
        // system's error number and its text.
        platform::PortCheck check;
        // The expected start of the log line, in the words that belong to this kind of block.
        const char* startLine;
        // Matched as a part of the console text, so some cases stop after the error number.
        const char* trace;
    } cases[] = {
        {{true, PortBlock::InUse, "0.0.0.0", 10048, "Only one usage of each socket address is normally permitted."},
         "端口 80 已被占用（本机上已有程序使用此端口）...",
         "  bind 0.0.0.0: 10048 Only one usage of each socket address is normally permitted."},
        // A loopback address in use while the wildcard was free: that address.
        {{true, PortBlock::InUse, "[::1]", 98, "Address already in use"},
         "端口 80 已被占用（[::1] 上的地址已被使用）...", "  bind [::1]: 98 Address already in use"},
        // An excluded port range: nothing listens, yet Windows refuses the bind.
        {{true, PortBlock::Reserved, "[::]", 10013, "An attempt was made to access a socket in a way forbidden."},
         "端口 80 已被占用（系统拒绝在 [::] 上绑定，可能是保留的端口）...", "  bind [::]: 10013"},
        {{true, PortBlock::AccessDenied, "127.0.0.1", 13, "Permission denied"},
         "端口 80 已被占用（系统拒绝在 127.0.0.1 上绑定）...", "  bind 127.0.0.1: 13 Permission denied"},
        {{true, PortBlock::Failed, "[::1]", 10049, "The requested address is not valid in its context."},
         "端口 80 已被占用（在 [::1] 上绑定失败：The requested address is not valid in its context.）...",
         "  bind [::1]: 10049"},
    };
    for (const Case& c : cases) {
        // The reason has to be logged with either setting; what differs is whether the port then
        // moves.
        for (bool autoChange : {false, true}) {
            ServiceWorld w;
            w.ctx.DebugMode = 1;
            w.ctx.UserConfiguration.AutoChangePort = autoChange;
            // Sets the complete answer for port 80, whereas taken would merely mark the port as
            // accepting connections.
            w.probe.checks[80] = c.check;
            EXPECT_FALSE(CheckPort(w.ctx, 80));
            // With the automatic change the search starts at 80, skips it as the current port and
            // finds 81 free. Without it 80 is returned although it is taken.
            EXPECT_EQ(ResolveServicePort(w.ctx, ServiceId::Apache, false), autoChange ? 81 : 80);
            EXPECT_EQ(w.Log(), std::string(c.startLine) + (autoChange ? "更换端口..." : "")) << c.startLine;
            EXPECT_THAT(w.console.Text(), HasSubstr(std::string("> CheckPort:80: false\r\n") + c.trace));
        }
    }
}

// A probe whose socket cannot be created.
class NoSocketProbe : public IPortProbe {
public:
    // Thrown in place of an answer: the probe could not find out anything about the port, which is
    // different from finding it taken.
    platform::PortCheck Check(int) override {
        throw platform::SystemError("Cannot create a socket: too many open files", 24);
    }
    platform::LoopbackAccept Accepts(int) override {
        throw platform::SystemError("Cannot create a socket: too many open files", 24);
    }
    // Finds no listener and no services, so that the failing socket is the one thing this probe
    // contributes.
    platform::PortListener FindListener(int) override { return {}; }
    std::vector<platform::RunningService> RunningServices() override { return {}; }
    platform::HttpProbe HttpGet(int, const std::string&) override {
        throw platform::SystemError("Cannot create a socket: too many open files", 24);
    }
};

TEST(CheckPort, ASocketThatCannotBeCreatedCountsAsFree) {
    // ServiceWorld brings its own probe, so the context is put together by hand here. The parts
    // are declared before ctx and therefore outlive it.
    test::ScriptedSpawner spawner;
    test::VirtualClock clock;
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    NoSocketProbe probe;
    test::CapturingConsole console;
    Context ctx{spawner, clock, prompts, shell, probe, console};
    ctx.DebugMode = 1;
    // An unanswered check must not stop a start: the error goes to the console and the port is
    // treated as free.
    EXPECT_TRUE(CheckPort(ctx, 80));
    EXPECT_THAT(console.Text(), HasSubstr("\r\nClient socket error!\r\n> CheckPort:80: true"));
}

struct ResolveCase {
    // Becomes part of the generated test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    bool apache;
    bool autoChange;
    // True for the second attempt at a start. With the automatic change on, the current port is
    // then left without being probed, even if it is free.
    bool again;
    int current;
    // Ports at which the probe reports a program accepting connections.
    std::vector<int> taken;
    int expectedPort;
    // The exact order of the probes: the current port first, unless a second attempt skips it,
    // then the candidates in rising order.
    std::vector<int> expectedProbes;
    const char* expectedLog;
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of its
// raw bytes when a test fails.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ResolveServicePortTable : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveServicePortTable, KeepsOrMovesThePort) {
    const ResolveCase& c = GetParam();
    ServiceWorld w;
    w.ctx.UserConfiguration.AutoChangePort = c.autoChange;
    // The port in effect and the user's setting start out equal. The service that is not under
    // test gets its default port, so that a change to it would show.
    w.ctx.ApacheConfig.Port = w.ctx.UserConfiguration.ApachePort = c.apache ? c.current : 80;
    w.ctx.MysqlConfig.Port = w.ctx.UserConfiguration.MysqlPort = c.apache ? 3306 : c.current;
    for (int port : c.taken) w.probe.taken[port] = true;
    EXPECT_EQ(ResolveServicePort(w.ctx, c.apache ? ServiceId::Apache : ServiceId::Mysql, c.again), c.expectedPort);

    EXPECT_EQ(w.probe.probed, c.expectedProbes);
    EXPECT_EQ(w.Log(), c.expectedLog);
    const int inEffect = c.apache ? w.ctx.ApacheConfig.Port : w.ctx.MysqlConfig.Port;
    const int setting = c.apache ? w.ctx.UserConfiguration.ApachePort : w.ctx.UserConfiguration.MysqlPort;
    // Both places must agree after a move. If the setting stayed behind, the new port would be in
    // effect but not in the user's configuration.
    EXPECT_EQ(inEffect, c.expectedPort);
    EXPECT_EQ(setting, c.expectedPort);
    // The other service's port never moves.
    EXPECT_EQ(c.apache ? w.ctx.MysqlConfig.Port : w.ctx.ApacheConfig.Port, c.apache ? 3306 : 80);
    // The configuration is regenerated exactly when the port moved.
    const bool moved = c.expectedPort != c.current;
    // "old" proves that the file was not rewritten for a port that stayed the same.
    if (c.apache)
        EXPECT_EQ(w.bundle.Read("apache/conf/httpd.conf"),
                  moved ? "Listen " + std::to_string(c.expectedPort) + "\r\n" : "old\r\n");
    else
        EXPECT_EQ(w.bundle.Read("mysql/my.ini"), moved ? "port = " + std::to_string(c.expectedPort) + "\r\n" : "old\r\n");
}

// Apache's search starts at 80, MySQL's at 3308 when it leaves 3306 and at 3307 otherwise; the
// current port is skipped. With Apache on 81 and 80, 81 and 82 taken, the probes are 81, 80, 82
// and 83: 81 was found taken at the outset and is not asked about again, and 83 is the result.
// MySQL on 3310 goes back to 3307.
INSTANTIATE_TEST_SUITE_P(
    Ports, ResolveServicePortTable,
    ::testing::Values(
        // Without the automatic change the port is checked too, so that the
        // start line says why the start is bound to fail; it stays.
        ResolveCase{"AutoOffTakenPortNamedAndKept", true, false, false, 80, {80}, 80, {80},
                    "端口 80 已被占用（已有程序在接受连接）..."},
        ResolveCase{"AutoOffSecondAttemptKeepsPort", false, false, true, 3306, {}, 3306, {3306}, "端口:3306..."},
        ResolveCase{"ApacheFreeKept", true, true, false, 80, {}, 80, {80}, "端口:80..."},
        ResolveCase{"ApacheTakenMovesTo81", true, true, false, 80, {80}, 81, {80, 81},
                    "端口 80 已被占用（已有程序在接受连接）...更换端口..."},
        ResolveCase{"ApacheSearchAlwaysStartsAt80", true, true, false, 8080, {8080}, 80, {8080, 80},
                    "端口 8080 已被占用（已有程序在接受连接）...更换端口..."},
        ResolveCase{"ApacheSkipsTakenAndCurrent", true, true, false, 81, {80, 81, 82}, 83, {81, 80, 82, 83},
                    "端口 81 已被占用（已有程序在接受连接）...更换端口..."},
        ResolveCase{"Mysql3306TakenMovesTo3308", false, true, false, 3306, {3306}, 3308, {3306, 3308},
                    "端口 3306 已被占用（已有程序在接受连接）...已更换端口..."},
        ResolveCase{"MysqlOtherTakenMovesTo3307", false, true, false, 3310, {3310}, 3307, {3310, 3307},
                    "端口 3310 已被占用（已有程序在接受连接）...已更换端口..."},
        ResolveCase{"MysqlSecondAttemptMovesAFreePort", false, true, true, 3306, {}, 3308, {3308}, "已更换端口..."},
        ResolveCase{"MysqlCurrent3307Skipped", false, true, false, 3307, {3307, 3308}, 3309, {3307, 3308, 3309},
                    "端口 3307 已被占用（已有程序在接受连接）...已更换端口..."},
        ResolveCase{"ApacheSecondAttemptFrom80", true, true, true, 80, {}, 81, {81}, "更换端口..."}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

TEST(ResolveServicePort, MysqlSearchTakes65535WithoutProbingIt) {
    ServiceWorld w;
    w.ctx.UserConfiguration.AutoChangePort = true;
    // The counter is an int because a 16-bit one would wrap from 65535 to 0 and the loop would not
    // end.
    for (int port = 3306; port <= 65535; ++port) w.probe.taken[port] = true;
    EXPECT_EQ(ResolveServicePort(w.ctx, ServiceId::Mysql, false), 65535);
    EXPECT_EQ(w.probe.probed.back(), 65534);
    EXPECT_EQ(w.ctx.UserConfiguration.MysqlPort, 65535);
}

TEST(ResolveServicePort, ApacheSearchStopsAt65535AndKeepsThePortWhenAllAreTaken) {
    ServiceWorld w;
    w.ctx.UserConfiguration.AutoChangePort = true;
    // Leaves no candidate at all, since the ports below 80 are not searched for Apache.
    for (int port = 80; port <= 65535; ++port) w.probe.taken[port] = true;
    EXPECT_EQ(ResolveServicePort(w.ctx, ServiceId::Apache, false), 80);
    EXPECT_EQ(w.probe.probed.back(), 65535);
    // That makes 65456 probes. The literals are unsigned to match the type of size().
    EXPECT_EQ(w.probe.probed.size(), 65535u - 80u + 1u);  // 80 itself, then 81..65535
    // The text about changing the port is missing because no change took place; the reason for the
    // taken port is still given.
    EXPECT_EQ(w.Log(), "端口 80 已被占用（已有程序在接受连接）...");
    EXPECT_EQ(w.ctx.UserConfiguration.ApachePort, 80);
    EXPECT_EQ(w.bundle.Read("apache/conf/httpd.conf"), "old\r\n");
}

TEST(SetConfigPort, MysqlRegeneratesItsFilesAndBothProductConfigurations) {
    ServiceWorld w;
    w.ctx.ProductSystemConfig.ProVersion = "pro";
    // Starts with 3306 in the file, so finding 3310 afterwards proves that it was rewritten.
    // Together with ProVersion above, this path brings the second product configuration into play.
    w.ctx.ProductSystemConfig.ProMyConfigFile =
        w.bundle.Write("tarvopro/config/my.php", ServiceWorld::MyPhp(3306, "Strong_Pw_1"));
    // SetConfigPort takes no port of its own; it writes the one that is in effect in the context.
    w.ctx.MysqlConfig.Port = 3310;
    w.ctx.DebugMode = 1;

    SetConfigPort(w.ctx, ServiceId::Mysql);

    EXPECT_EQ(w.bundle.Read("php/php.ini"), "mysqli.default_port = 3310\r\n");
    EXPECT_EQ(w.bundle.Read("mysql/my.ini"), "port = 3310\r\n");
    EXPECT_THAT(w.bundle.Read("tarvo/config/my.php"), HasSubstr("$config->db->port = '3310';"));
    EXPECT_THAT(w.bundle.Read("tarvopro/config/my.php"), HasSubstr("$config->db->port = '3310';"));
    // Apache's file does not depend on the MySQL port and has to stay as it was.
    EXPECT_EQ(w.bundle.Read("apache/conf/httpd.conf"), "old\r\n");
    EXPECT_THAT(w.console.Text(), HasSubstr("> SetConfigPort: serviceName:mysqltv"));
}

TEST(SetConfigPort, ApacheRegeneratesOnlyHttpdConf) {
    ServiceWorld w;
    w.ctx.ApacheConfig.Port = 8080;
    // Changed as well, without a call for MySQL, so that a rewrite of MySQL's files by mistake
    // would show up as 3310.
    w.ctx.MysqlConfig.Port = 3310;
    SetConfigPort(w.ctx, ServiceId::Apache);
    EXPECT_EQ(w.bundle.Read("apache/conf/httpd.conf"), "Listen 8080\r\n");
    EXPECT_EQ(w.bundle.Read("mysql/my.ini"), "old\r\n");
    EXPECT_EQ(w.bundle.Read("php/php.ini"), "old\r\n");
    EXPECT_THAT(w.bundle.Read("tarvo/config/my.php"), HasSubstr("'3306'"));
}

TEST(SetConfigPort, WithoutProfessionalEditionLeavesItsFileAlone) {
    ServiceWorld w;
    std::string pro = w.bundle.Write("tarvopro/config/my.php", ServiceWorld::MyPhp(3306, "Strong_Pw_1"));
    // The path alone is not enough: ProVersion is left unset, and that keeps the file out of the
    // rewrite.
    w.ctx.ProductSystemConfig.ProMyConfigFile = pro;  // present on disk but not configured
    w.ctx.MysqlConfig.Port = 3310;
    SetConfigPort(w.ctx, ServiceId::Mysql);
    EXPECT_THAT(w.bundle.Read("tarvo/config/my.php"), HasSubstr("'3310'"));
    EXPECT_THAT(w.bundle.Read("tarvopro/config/my.php"), Not(HasSubstr("3310")));
}

}  // namespace
}  // namespace tv
