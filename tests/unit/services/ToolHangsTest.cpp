// Every bounded question to a tool whose time limit changes what the panel
// does, with the tool hanging: the runner ends it at its limit, the log says
// so, and the flow goes on from what is known (never from the hung tool).
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/ApacheConfigCheck.h"
#include "services/ServiceControl.h"
#include "services/ServiceInstall.h"
#include "services/ServiceStatus.h"
#include "support/ServiceWorld.h"
#include "tools/Scripts.h"

namespace tv {
namespace {

using test::ServiceWorld;
using State = test::SimService::State;
using ::testing::HasSubstr;

TEST(ToolHangs, EachBoundedToolIsEndedAtItsLimitAndTheFlowGoesOnFromWhatIsKnown) {
    struct Case {
        const char* name;
        // Matched as a substring, so it has to fit the one call meant to hang: " -t -f " hits
        // Apache's configuration test but not its "-k install" call.
        const char* hung;  // a piece of the hung command line
        // In milliseconds, while the log line gives seconds: 10000 here goes with "10 秒" in
        // logged.
        unsigned limitMs;
        // Puts the simulated service into the state the step needs to reach the tool, such as
        // Running before a stop or Missing before an installation.
        std::function<void(ServiceWorld&)> arrange;
        // The step; its outcome as text, compared with outcome.
        std::function<std::string(ServiceWorld&)> act;
        const char* outcome;
        std::vector<std::string> logged;  // pieces of the log, the timeout line first
    } cases[] = {
        {"status query", "sc query apachetv", 10000, [](ServiceWorld&) {},
         [](ServiceWorld& w) { return std::string(StatusWord(GetServiceStatus(w.ctx, ServiceId::Apache))); }, "unknown",
         {"sc 在 10 秒内没有结束，已被终止。"}},
        {"a start whose status query hangs starts nothing", "sc query apachetv", 10000, [](ServiceWorld&) {},
         [](ServiceWorld& w) {
             // The suffix would change the outcome if net start had run after all, so a plain "not
             // started" also proves that the start was not tried with the status unknown.
             return std::string(RestartService(w.ctx, ServiceId::Apache, false) ? "started" : "not started") +
                    (w.Count("net start apachetv") ? " after net start" : "");
         },
         "not started", {"sc 在 10 秒内没有结束，已被终止。", "无法获取服务 apachetv 的状态。"}},
        {"net start", "net start apachetv", 60000, [](ServiceWorld&) {},
         [](ServiceWorld& w) { return std::string(RestartService(w.ctx, ServiceId::Apache, false) ? "started" : "failed"); },
         "failed", {"net 在 60 秒内没有结束，已被终止。", "失败。"}},
        {"net stop", "net stop apachetv", 60000, [](ServiceWorld& w) { w.Apache().state = State::Running; },
         [](ServiceWorld& w) { return std::string(StopService(w.ctx, ServiceId::Apache) ? "stopped" : "not stopped"); },
         "not stopped", {"net 在 60 秒内没有结束，已被终止。", "无法停止服务，当前状态为：running..."}},
        {"sc delete", "sc delete apachetv", 60000, [](ServiceWorld&) {},
         [](ServiceWorld& w) {
             return std::string(UninstallService(w.ctx, ServiceId::Apache) ? "removed" : "not removed");
         },
         "not removed", {"sc 在 60 秒内没有结束，已被终止。", "无法卸载服务，请重试。"}},
        {"service installer", "-k install", 60000, [](ServiceWorld& w) { w.Apache().state = State::Missing; },
         [](ServiceWorld& w) { return std::string(InstallService(w.ctx, ServiceId::Apache) ? "installed" : "failed"); },
         "failed", {"httpd.exe 在 60 秒内没有结束，已被终止。", "安装失败。"}},
        // No verdict on the configuration: the start itself tells.
        {"Apache's configuration test", " -t -f ", 30000, [](ServiceWorld&) {},
         [](ServiceWorld& w) { return std::string(RestartService(w.ctx, ServiceId::Apache, false) ? "started" : "failed"); },
         "started", {"httpd.exe 在 30 秒内没有结束，已被终止。", "成功启动服务，端口号为：80"}},
        {"runtime detector", "vc_detector_", 30000, [](ServiceWorld&) {},
         [](ServiceWorld& w) { return std::string(IsVcRuntimeInstalled(w.ctx) ? "installed" : "missing"); }, "missing",
         {" 在 30 秒内没有结束，已被终止。"}},
        {"ipconfig", "ipconfig", 10000, [](ServiceWorld&) {}, [](ServiceWorld& w) { return GetLocalIP(w.ctx); },
         "127.0.0.1", {"ipconfig 在 10 秒内没有结束，已被终止。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceWorld w;
        c.arrange(w);
        std::vector<unsigned> limits;
        // A copy taken before the handler is replaced. The new handler passes other commands on to
        // it; going through w.spawner.handler instead would call itself without end.
        auto services = w.spawner.handler;
        w.spawner.handler = [&](const platform::SpawnRequest& request, test::ScriptedSpawner::Reply& reply) {
            if (request.commandLine.find(c.hung) == std::string::npos) return services(request, reply);
            // Keeps the limit the caller asked for, because the hang itself is only simulated and
            // no time passes that could be measured.
            limits.push_back(request.timeLimitMs);
            reply.hangs = true;
            return true;
        };
        EXPECT_EQ(c.act(w), c.outcome);
        // Without a matching command the step would run with no hang at all and might still give
        // the expected outcome. ASSERT also guards the read of limits[0] below.
        ASSERT_FALSE(limits.empty()) << "the tool was not asked";
        EXPECT_EQ(limits[0], c.limitMs);
        const std::string log = w.Log();
        std::size_t at = 0;
        for (const std::string& piece : c.logged) {
            // The search goes on from where the previous piece was found, so the pieces must
            // appear in the listed order. ASSERT leaves the test on a miss, before npos could
            // serve as the next starting point.
            at = log.find(piece, at);
            ASSERT_NE(at, std::string::npos) << piece << "\n" << log;
        }
    }
}

}  // namespace
}  // namespace tv
