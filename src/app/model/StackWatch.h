// The stack buttons' side of the service watch: what the watch last saw of
// the stack's two services, and the state of the stack that makes, worked
// out on the user-interface thread. While no command runs the buttons show
// it; a command's own end state wins: the watch rests while the command
// drives the services, and what it first sees of both afterwards is the
// command's result, which is not shown again.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/model/Controls.h"
#include "core/Seams.h"

namespace tv::model {

class Worker;

class StackWatch {
public:
    // idle: whether the buttons may follow the watch now (no command runs,
    // the window is open); show: the stack's real state, for the buttons.
    // Both run on the user-interface thread.
    StackWatch(Worker& worker, std::function<bool()> idle, std::function<void(StackState)> show)
        : worker_(worker), idle_(std::move(idle)), show_(std::move(show)) {}
    ~StackWatch() { Stop(); }
    StackWatch(const StackWatch&) = delete;
    StackWatch& operator=(const StackWatch&) = delete;

    // Watches the two services through watch (a watch that runs ends
    // first). Raises what the watch raises; it then watches nothing.
    void Start(IServiceWatch& watch, std::string apache, std::string mysql);
    // A command drives the services: the watch holds none of them open (the
    // command may delete them) until Resume.
    void Rest();
    // The command has ended: the watch starts again after a Rest; its first
    // sight of both services is the command's result. Raises as Start.
    void Resume();
    // Ends the watch for good.
    void Stop();

    // Any thread: a service's state as the watch saw it.
    void OnState(const std::string& service, platform::WatchedServiceState state);

private:
    void Watch(bool showFirstSight);
    void Apply(const std::string& service, platform::WatchedServiceState state);

    Worker& worker_;
    std::function<bool()> idle_;
    std::function<void(StackState)> show_;
    // User-interface thread only.
    IServiceWatch* watch_ = nullptr;
    bool resting_ = false;
    std::string apache_, mysql_;
    std::optional<platform::WatchedServiceState> seenApache_, seenMysql_;
    bool showFirstSight_ = true;
};

}  // namespace tv::model
