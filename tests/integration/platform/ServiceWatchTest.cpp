// The service watch against the stand-in service manager: a service created,
// started, stopped, killed and deleted by the manager's own tools (never by
// the watch's user) is seen, and only the watched services are reported.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/Platform.h"
#include "support/Fakes.h"
#include "support/ServiceReports.h"

namespace tv {
namespace {

using State = platform::WatchedServiceState;

class StandInManager : public ::testing::Test {
protected:
    void SetUp() override {
        bin_ = dir_.Path() + "bin";
        state_ = dir_.Path() + "state";
        ASSERT_EQ(0, std::system(("'" + std::string(TV_SOURCE_DIR) + "/winsim/install.sh' '" + bin_ + "'").c_str()));
        // The manager's folder, and a service that counts as running once it
        // has started (it never listens).
        ::setenv("WINSIM_STATE", state_.c_str(), 1);
        ::setenv("WINSIM_START_GRACE", "0", 1);
    }
    void TearDown() override {
        Tool("winsim reset");
        ::unsetenv("WINSIM_STATE");
        ::unsetenv("WINSIM_START_GRACE");
    }
    int Tool(const std::string& arguments) {
        return std::system(("'" + bin_ + "'/" + arguments + " >/dev/null 2>&1").c_str());
    }
    long long RecordedPid(const std::string& name) {
        std::ifstream in(state_ + "/services/" + name + ".json");
        std::stringstream text;
        text << in.rdbuf();
        const nlohmann::json record = nlohmann::json::parse(text.str(), nullptr, false);
        return record.is_object() && record["pid"].is_number_integer() ? record["pid"].get<long long>() : 0;
    }

    test::TempDir dir_;
    std::string bin_, state_;
};

TEST_F(StandInManager, TheWatchSeesWhatTheManagersOwnToolsDo) {
    test::ServiceReports reports;
    platform::ServiceWatcher watcher({"tvwatch_a", "tvwatch_b"}, reports.Callback());
    test::ServiceReports::Seen expected{{"tvwatch_a", State::Missing}, {"tvwatch_b", State::Missing}};
    EXPECT_EQ(reports.WaitFor(expected.size()), expected);

    // Each step, then the report it brings.
    struct Step {
        std::string what;
        State state;
    } steps[] = {
        {"sc create tvwatch_a binPath= \"/bin/sleep 300\"", State::Stopped},
        {"net start tvwatch_a", State::Running},
        {"net stop tvwatch_a", State::Stopped},
        {"net start tvwatch_a", State::Running},
        {"kill", State::Stopped},  // the service's process dies
        {"sc delete tvwatch_a", State::Missing},
    };
    for (const Step& step : steps) {
        if (step.what == "kill") {
            const long long pid = RecordedPid("tvwatch_a");
            ASSERT_GT(pid, 0);
            ASSERT_EQ(0, ::kill(static_cast<pid_t>(pid), SIGKILL));
        } else {
            ASSERT_EQ(0, Tool(step.what)) << step.what;
        }
        expected.emplace_back("tvwatch_a", step.state);
        EXPECT_EQ(reports.WaitFor(expected.size()), expected) << "after: " << step.what;
    }
    // Nothing more: each change was reported once. The watch reads every
    // service in each round, so the report of a change to the other service,
    // made after the last one, comes from a later round that would have
    // brought a repeated report along.
    ASSERT_EQ(0, Tool("sc create tvwatch_b binPath= \"/bin/sleep 300\""));
    expected.emplace_back("tvwatch_b", State::Stopped);
    EXPECT_EQ(reports.WaitFor(expected.size()), expected);
    EXPECT_EQ(reports.All(), expected);
    // Each report while the service exists names what it was registered with.
    const std::vector<std::string> paths = reports.BinaryPaths();
    ASSERT_EQ(paths.size(), expected.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(paths[i], expected[i].second == State::Missing ? "" : "/bin/sleep 300") << "report " << i;
}

}  // namespace
}  // namespace tv
