#include "app/Startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("sc ", 0) == 0; }), 2);
}

}  // namespace
}  // namespace tv
