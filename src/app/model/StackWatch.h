// The stack buttons' side of the service watch: what the watch last saw of
// the stack's two services, handed to the window on the user-interface
// thread. While no command runs the window records each report and the
// buttons show the stack it makes; a command's own end state wins: the watch
// rests while the command drives the services, and what it first sees of both
// afterwards is the command's result, which is not shown again.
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
    // What the watch saw of one service.
    struct Seen {
        platform::WatchedServiceState state = platform::WatchedServiceState::Missing;
        std::string binaryPath;  // the registered command line; empty: not told
    };
    // idle: whether the window may follow the watch now (no command runs, the
    // window is open); seen: a report while idle, with what was seen of the
    // service before (nothing at the first sight after a start or a
    // command); show: the buttons show the stack (once both have been seen).
    // All run on the user-interface thread.
    using SeenHandler =
        std::function<void(const std::string& service, const Seen& now, const std::optional<Seen>& before)>;
    StackWatch(Worker& worker, std::function<bool()> idle, SeenHandler seen, std::function<void()> show)
        : worker_(worker), idle_(std::move(idle)), seen_(std::move(seen)), show_(std::move(show)) {}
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

    // Any thread: a service's state (and registration) as the watch saw it.
    void OnState(const std::string& service, platform::WatchedServiceState state, const std::string& binaryPath);

private:
    void Watch(bool showFirstSight);
    void Apply(const std::string& service, const Seen& now);

    Worker& worker_;
    std::function<bool()> idle_;
    SeenHandler seen_;
    std::function<void()> show_;
    // User-interface thread only.
    IServiceWatch* watch_ = nullptr;
    bool resting_ = false;
    std::string apache_, mysql_;
    std::optional<Seen> seenApache_, seenMysql_;
    bool showFirstSight_ = true;
};

}  // namespace tv::model
