// What a service watch reported, in order, from its own thread; tests wait
// for the reports they expect.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace tv::platform {

// For the test's messages.
inline void PrintTo(WatchedServiceState state, std::ostream* out) {
    *out << (state == WatchedServiceState::Running   ? "running"
             : state == WatchedServiceState::Stopped ? "stopped"
                                                     : "missing");
}

}  // namespace tv::platform

namespace tv::test {

class ServiceReports {
public:
    using Seen = std::vector<std::pair<std::string, platform::WatchedServiceState>>;

    platform::ServiceWatcher::Callback Callback() {
        return [this](const std::string& name, platform::WatchedServiceState state, const std::string& binaryPath) {
            std::lock_guard lock(mutex_);
            seen_.emplace_back(name, state);
            binaryPaths_.push_back(binaryPath);
            changed_.notify_all();
        };
    }
    // The registered command line each report carried, in order.
    std::vector<std::string> BinaryPaths() {
        std::lock_guard lock(mutex_);
        return binaryPaths_;
    }
    // The reports once there are `count` of them, or after `limit` those there are.
    Seen WaitFor(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(15)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return seen_.size() >= count; });
        return seen_;
    }
    Seen All() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Seen seen_;
    std::vector<std::string> binaryPaths_;
};

}  // namespace tv::test
