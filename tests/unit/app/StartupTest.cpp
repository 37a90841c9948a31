#include "app/Startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Service.h"
#include "support/PanelWorld.h"

namespace tv {
namespace {

using ::testing::ElementsAre;

// The startup records both services' status once the layout has named them,
// before the versions are asked for and before anything is started.
TEST(InitSystemConfig, RecordsBothStatusesRightAfterTheLayout) {
    test::PanelWorld w;
    w.services["apachetv"].state = test::SimService::State::Running;
    w.StartPanel();
    EXPECT_EQ(w.ctx.ApacheConfig.Status, "running");
    EXPECT_EQ(w.ctx.MysqlConfig.Status, "failed");

    std::vector<std::string> lines = w.spawner.CommandLines();
    auto query = std::find(lines.begin(), lines.end(), "sc query apachetv");
    ASSERT_NE(query, lines.end());
    ASSERT_GE(lines.end() - query, 3);
    EXPECT_EQ(query[1], "sc query mysqltv");
    EXPECT_THAT(query[2], ::testing::HasSubstr("php.exe --version"));
    // At the end of the startup: whose the installed one is.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "sc qc apachetv"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("sc ", 0) == 0; }), 3);
}

// Another copy of the bundle runs its Apache under the shared name: the
// startup says whose it is, once, and does not count it as this bundle's.
TEST(InitSystemConfig, NamesAnotherBundlesServiceOnce) {
    test::PanelWorld w;
    w.services["apachetv"].state = test::SimService::State::Running;
    w.services["apachetv"].binaryPath = "D:\\tv2\\apache\\bin\\httpd.exe";
    w.StartPanel();
    EXPECT_EQ(w.ctx.ApacheConfig.OtherBundle, "D:\\tv2\\");
    EXPECT_FALSE(RunsForThisBundle(w.ctx, ServiceId::Apache));
    const std::string log = w.ctx.log.Text();
    const std::string line = "apachetv 由 D:\\tv2\\ 中的程序包注册，在那里运行。";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}

}  // namespace
}  // namespace tv
