// A service that never leaves START_PENDING: the Start click still ends, with
// the failure in the activity log and the stack shown stopped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

#include "app/StackFlow.h"
#include "services/ServiceStatus.h"
#include "support/FakeWindowView.h"
#include "support/PanelWorld.h"

namespace tv {
namespace {

using ::testing::HasSubstr;

TEST(ServiceFaults, AServiceStuckInStartPendingEndsTheStartWithAFailure) {
    test::PanelWorld world;
    world.StartPanel();
    world.services["apachetv"].stuckPending = true;
    const std::size_t logBefore = world.Log().size();

    test::WindowHarness window(world.ctx);
    window.Click(model::Control::ButtonRun);

    const std::string log = world.Log().substr(logBefore);
    EXPECT_THAT(log, HasSubstr("失败。"));
    EXPECT_THAT(log, HasSubstr("启动失败，请稍后重试。"));
    EXPECT_EQ(world.ctx.ApacheConfig.Status, "unknown");
    // MySQL is started only after Apache runs.
    EXPECT_TRUE(world.Runs("net").size() >= 1);
    for (const auto& run : world.Runs("net")) EXPECT_NE(run.back(), "mysqltv");
    EXPECT_TRUE(window.ShowsStopped()) << "the stack is shown stopped, Start can be clicked again";
    // Bounded: each of the two attempts waits at most the pending bound and
    // the start's deadline.
    const unsigned waited = std::accumulate(world.clock.pauses.begin(), world.clock.pauses.end(), 0u);
    EXPECT_LE(waited, 3 * kPendingBoundMs);
}

}  // namespace
}  // namespace tv
