/*
 * Checks how the holder of a taken port is found and described, and which cure the user is
 * offered. HttpSysUsers and ServicesOfProcess are tested alone, as filters over a list of running
 * services. The table test then follows the full path: FindPortHolder combines the scripted
 * listener, services and port check into a PortHolder, from which PortOwnerText makes the holder's
 * line and TakenPortAdvice the advice. The expected texts are compared whole, so a change of
 * wording in the code has to be made here too.
 */
#include "services/PortDiagnosis.h"

#include <gtest/gtest.h>

#include "support/Fakes.h"

namespace tv {
namespace {

using platform::PortBlock;
using platform::RunningService;
using Names = std::vector<std::string>;

// Reduces services to their keys in the order given, so that one comparison checks both the
// selection and the order.
Names Keys(const std::vector<RunningService>& services) {
    Names keys;
    for (const RunningService& service : services) keys.push_back(service.name);
    return keys;
}

TEST(HttpSysUsers, TheCommonUsersThatRunInTheirOrderWinRmOnlyOnItsPorts) {
    // The list is deliberately out of the expected order, and w3svc and winrm are in lower case to
    // show that letter case does not matter. ReportServer$SQL2019 is a named instance and counts,
    // while ReportServerX merely begins alike and must not.
    const std::vector<RunningService> running{
        {"Dnscache", "DNS Client", 1400},
        {"ReportServer$SQL2019", "SQL Server Reporting Services (SQL2019)", 3100},
        {"winrm", "Windows Remote Management (WS-Management)", 1184},
        {"PeerDistSvc", "BranchCache", 1184},
        {"w3svc", "World Wide Web Publishing Service", 2200},
        {"MsDepSvc", "Web Deployment Agent Service", 2400},
        {"ReportServerX", "not Reporting Services", 3200},
    };
    // w3svc comes first although it is fifth in the list: the order is that of the known users,
    // not of the input. winrm is running but left out, since port 80 is not one of its ports.
    EXPECT_EQ(Keys(HttpSysUsers(80, running)), (Names{"w3svc", "MsDepSvc", "PeerDistSvc", "ReportServer$SQL2019"}));
    // On 5985 and 5986 winrm joins the result, in second place after w3svc.
    for (int port : {5985, 5986})
        EXPECT_EQ(Keys(HttpSysUsers(port, running)),
                  (Names{"w3svc", "winrm", "MsDepSvc", "PeerDistSvc", "ReportServer$SQL2019"}));
    // The three kinds of Reporting Services have an order of their own, again independent of the
    // input: ReportServer is last in the list and first in the result.
    EXPECT_EQ(Keys(HttpSysUsers(80, {{"SQLServerReportingServices", "SQL Server Reporting Services", 1},
                                     {"PowerBIReportServer", "Power BI Report Server", 2},
                                     {"ReportServer", "SQL Server Reporting Services (MSSQLSERVER)", 3}})),
              (Names{"ReportServer", "SQLServerReportingServices", "PowerBIReportServer"}));
    EXPECT_TRUE(HttpSysUsers(80, {{"Dnscache", "DNS Client", 1400}}).empty());
}

TEST(ServicesOfProcess, TheServicesHostedByTheProcessAndNoneForAnUnknownOne) {
    // Two services share process 1184, as happens with a shared host process, and NoPid has the
    // process ID 0.
    const std::vector<RunningService> running{{"Dnscache", "DNS Client", 1400},
                                              {"W3SVC", "World Wide Web Publishing Service", 1184},
                                              {"WAS", "Windows Process Activation Service", 1184},
                                              {"NoPid", "Not told", 0}};
    EXPECT_EQ(Keys(ServicesOfProcess(1184, running)), (Names{"W3SVC", "WAS"}));
    // 0 means that the process is not known. Matching it literally would wrongly return NoPid,
    // which has 0 for the same reason.
    EXPECT_TRUE(ServicesOfProcess(0, running).empty());
    EXPECT_TRUE(ServicesOfProcess(99, running).empty());
}

// The holder's line and the advice, for the kinds of holders a user meets.
struct HolderCase {
    const char* name;
    // What listens on the port: whether a listener was found, its process ID and its program. An
    // empty value means nothing listens; a found listener may still have process ID 0 or no
    // program name.
    platform::PortListener listener;
    std::vector<RunningService> running;
    // Why the port counts as taken. It shapes the text when no listener is found, as for a
    // reserved port, where the address and the system's message are quoted.
    platform::PortCheck check;
    std::string owner;
    std::string cure;  // the first cure, before "；或者"; empty when none
};
// The table is built case by case: GCC's -O3 warns falsely about a string of
// one case left unset in a brace-initialised table of this size.
HolderCase Case(const char* name, platform::PortListener listener, std::vector<RunningService> running,
                platform::PortCheck check, std::string owner, std::string cure) {
    // The arguments are taken by value and moved on, so the strings and vectors are not copied a
    // second time.
    return {name, std::move(listener), std::move(running), std::move(check), std::move(owner), std::move(cure)};
}

// Shared by the cases in which the holder matters and the details of the failed bind do not; its
// "in use" text appears in none of the expected lines.
const platform::PortCheck kInUse{true, PortBlock::InUse, "0.0.0.0", 10048, "in use"};

TEST(PortHolder, NamedAsTheServiceListShowsItWithTheCureThatFreesThePort) {
    const std::vector<HolderCase> cases = {
        Case("a service by its key",
             {true, 2345, "mysqld.exe"},
             {{"MySQL80", "MySQL80", 2345}},
             kInUse,
             "端口 3306 被服务 MySQL80 占用（mysqld.exe，PID 2345）。",
             "停止服务 MySQL80，可以在“服务 > 查看服务”中找到它"),
        Case("services sharing svchost.exe, by display name and key",
             {true, 1184, "svchost.exe"},
             {{"iphlpsvc", "IP Helper", 1184},
              {"Dnscache", "DNS Client", 1400},
              {"SharedAccess", "Internet Connection Sharing (ICS)", 1184}},
             kInUse,
             "端口 3306 被服务 IP Helper（iphlpsvc）、Internet Connection Sharing (ICS)（SharedAccess） 占用"
             "（svchost.exe，PID 1184）。",
             "停止服务 IP Helper（iphlpsvc）、Internet Connection Sharing (ICS)（SharedAccess），"
             "可以在“服务 > 查看服务”中找到它"),
        Case("a service whose process may not be read",
             {true, 2345, ""},
             {{"MySQL80", "MySQL80", 2345}},
             kInUse,
             "端口 3306 被服务 MySQL80 占用（PID 2345）。",
             "停止服务 MySQL80，可以在“服务 > 查看服务”中找到它"),
        Case("HTTP.sys for a running user",
             {true, 4, "System"},
             {{"W3SVC", "World Wide Web Publishing Service", 2200}},
             kInUse,
             "端口 3306 被 Windows 的 HTTP 服务器 HTTP.sys（System，PID 4）占用，它替另一个程序监听这个端口。"
             "正在运行的 HTTP.sys 用户：World Wide Web Publishing Service（W3SVC）。",
             "停止服务 World Wide Web Publishing Service（W3SVC），可以在“服务 > 查看服务”中找到它"),
        Case("HTTP.sys, no common user running",
             {true, 4, "System"},
             {{"Dnscache", "DNS Client", 1400}},
             kInUse,
             "端口 3306 被 Windows 的 HTTP 服务器 HTTP.sys（System，PID 4）占用，它替另一个程序监听这个端口。"
             "常见的 HTTP.sys 用户（W3SVC、WinRM、MsDepSvc、PeerDistSvc、SQL Server Reporting Services）都没有运行；"
             "命令 netsh http show servicestate 会列出通过 HTTP.sys 监听的程序。",
             "停止通过 HTTP.sys 使用这个端口的程序"),
        Case("a program that is no service",
             {true, 5312, "skype.exe"},
             {{"Dnscache", "DNS Client", 1400}},
             kInUse,
             "端口 3306 被 skype.exe（PID 5312）占用。",
             "关闭程序 skype.exe（PID 5312）"),
        Case("a process that may not be read",
             {true, 912, ""},
             {},
             kInUse,
             "端口 3306 被进程 PID 912 占用（无法读取程序名称）。",
             "关闭占用这个端口的程序"),
        Case("a listener without its owner (Wine)",
             {true, 0, ""},
             {},
             {true, PortBlock::Accepting, "", 0, ""},
             "端口 3306 已被其他程序占用（无法确定是哪个程序）。",
             "关闭占用这个端口的程序"),
        Case("an excluded port range: nothing listens, the bind is refused",
             {},
             {},
             {true, PortBlock::Reserved, "0.0.0.0", 10013, "以一种访问权限不允许的方式做了一个访问套接字的尝试。"},
             "端口 3306 无法使用：系统拒绝在 0.0.0.0 上绑定它（以一种访问权限不允许的方式做了一个访问套接字的尝试。）。"
             "Windows 会为 Hyper-V、WSL 和 Docker 保留一些端口范围，命令 netsh interface ipv4 show excludedportrange "
             "protocol=tcp 会列出这些范围。",
             ""),
        Case("a port below 1024 without root (POSIX)",
             {},
             {},
             {true, PortBlock::AccessDenied, "[::]", 13, "Permission denied"},
             "端口 3306 无法使用：系统拒绝在 [::] 上绑定它（Permission denied）。",
             ""),
        Case("a bind that failed otherwise",
             {},
             {},
             {true, PortBlock::Failed, "[::1]", 10049, "The requested address is not valid in its context."},
             "端口 3306 无法使用：在 [::1] 上绑定失败（The requested address is not valid in its context.）。",
             ""),
        Case("bound by a program that does not listen",
             {},
             {},
             kInUse,
             "端口 3306 已被其他程序占用（无法确定是哪个程序）。",
             "关闭占用这个端口的程序"),
    };
    // Offered when the automatic change is on already, as advice to switch it on would be of no
    // use then.
    const std::string choose = "在“服务 > 配置端口”中为它选择另一个端口";
    const std::string autoChange = "在“服务 > 配置端口”中勾选“自动更改端口号”，启动时会自动换用空闲端口";
    for (const HolderCase& c : cases) {
        // The setting changes the second half of the advice but not the holder's line, so each
        // case is run with both values.
        for (bool autoOn : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (autoOn ? ", automatic change on" : ""));
            // A new world for each run, so that servicesAsked counts the queries of a single
            // FindPortHolder call.
            test::FakeWorld w;
            w.ctx.UserConfiguration.AutoChangePort = autoOn;
            // The listener and the services have to be set before FindPortHolder, which collects
            // them into the holder; the texts below are made from that result.
            w.probe.listeners[3306] = c.listener;
            w.probe.running = c.running;
            const PortHolder holder = FindPortHolder(w.ctx, 3306, c.check);
            // The service manager is asked only about a process that could be told.
            EXPECT_EQ(w.probe.servicesAsked, c.listener.found && c.listener.pid != 0 ? 1 : 0);
            EXPECT_EQ(PortOwnerText(w.ctx, holder), c.owner);
            // With a cure the two halves are joined by "；或者". For the excluded range the cure is
            // empty, so the advice goes straight to the port setting without a dangling "or".
            const std::string cures = (c.cure.empty() ? "" : c.cure + "；或者") + (autoOn ? choose : autoChange);
            EXPECT_EQ(TakenPortAdvice(w.ctx, ServiceId::Mysql, holder),
                      "MySQL（服务 mysqltv）无法使用端口 3306。解决办法：" + cures + "。然后再启动。");
        }
    }
}

// An unanswered query differs from an empty list: the text then gives the reason and the usual
// users of HTTP.sys, but does not say that none of them is running.
TEST(PortHolder, HttpSysUsersAreNotClaimedAbsentWhenTheServiceManagerCannotBeAsked) {
    test::FakeWorld w;
    w.probe.listeners[80] = {true, 4, "System"};
    // Makes the query for running services fail with this message, which the holder's line has to
    // quote in full.
    w.probe.servicesFailure = "Cannot open the service manager: The RPC server is unavailable. (system error 1722)";
    const PortHolder holder = FindPortHolder(w.ctx, 80, kInUse);
    EXPECT_FALSE(holder.servicesKnown);
    EXPECT_EQ(PortOwnerText(w.ctx, holder),
              "端口 80 被 Windows 的 HTTP 服务器 HTTP.sys（System，PID 4）占用，它替另一个程序监听这个端口。"
              "无法查询服务管理器（Cannot open the service manager: The RPC server is unavailable. (system error "
              "1722)）。常见的 HTTP.sys 用户有 W3SVC、WinRM、MsDepSvc、PeerDistSvc、SQL Server Reporting Services；"
              "命令 netsh http show servicestate 会列出通过 HTTP.sys 监听的程序。");
    // With no service known by name, the cure falls back to the general one, the same as when no
    // common user is running.
    EXPECT_EQ(TakenPortAdvice(w.ctx, ServiceId::Apache, holder),
              "Apache（服务 apachetv）无法使用端口 80。解决办法：停止通过 HTTP.sys 使用这个端口的程序；或者在“服务 > "
              "配置端口”中勾选“自动更改端口号”，启动时会自动换用空闲端口。然后再启动。");
}

TEST(PortHolder, TheHoldersOwnServiceIsRecognisedWithoutLetterCase) {
    // A holder can be filled by hand, without FindPortHolder, because IsService looks at its
    // services alone.
    PortHolder holder;
    holder.services = {{"MySQLTV", "MySQLTV", 2345}};
    EXPECT_TRUE(holder.IsService("mysqltv"));
    EXPECT_FALSE(holder.IsService("apachetv"));
}

}  // namespace
}  // namespace tv
