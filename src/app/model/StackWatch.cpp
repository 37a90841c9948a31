/*
 * Reports enter through OnState from any thread, move to the user-interface thread and end in
 * Apply, which stores them and, while idle, hands them to the window's callbacks. Rest and Resume
 * bracket a command, and Stop ends the watch; watch_ and resting_ carry the state between them.
 */
#include "app/model/StackWatch.h"

#include "app/model/Worker.h"

namespace tv::model {

void StackWatch::Start(IServiceWatch& watch, std::string apache, std::string mysql) {
    Stop();
    apache_ = std::move(apache);
    mysql_ = std::move(mysql);
    watch_ = &watch;
    Watch(true);
}

void StackWatch::Watch(bool showFirstSight) {
    // With both sights forgotten, the next report of each service counts as its first, and show_
    // waits for both again.
    seenApache_.reset();
    seenMysql_.reset();
    showFirstSight_ = showFirstSight;
    try {
        watch_->Start({apache_, mysql_},
                      [this](const std::string& service, platform::WatchedServiceState state,
                             const std::string& binaryPath) { OnState(service, state, binaryPath); });
    } catch (...) {
        watch_ = nullptr;
        throw;
    }
}

void StackWatch::Rest() {
    if (!watch_ || resting_) return;
    watch_->Stop();
    resting_ = true;
}

void StackWatch::Resume() {
    if (!resting_) return;
    resting_ = false;
    if (watch_) Watch(false);
}

void StackWatch::Stop() {
    // Cleared even without a watch: left set, it would make Rest skip the next one started.
    resting_ = false;
    if (!watch_) return;
    watch_->Stop();
    watch_ = nullptr;
}

void StackWatch::OnState(const std::string& service, platform::WatchedServiceState state,
                         const std::string& binaryPath) {
    Seen now{state, binaryPath};
    if (worker_.OnUiThread()) {
        Apply(service, now);
        return;
    }
    // Without a bound view, or once the worker is closed, Post refuses and the report is dropped.
    worker_.Post([this, service, now] { Apply(service, now); });
}

void StackWatch::Apply(const std::string& service, const Seen& now) {
    std::optional<Seen>* slot = service == apache_ ? &seenApache_ : service == mysql_ ? &seenMysql_ : nullptr;
    if (!slot) return;
    const std::optional<Seen> before = *slot;
    *slot = now;
    if (!idle_()) return;
    seen_(service, now, before);
    if (!seenApache_ || !seenMysql_) return;
    // After Resume, Apache's report returns above, MySQL's only sets the flag, and a third reaches
    // show_.
    if (!showFirstSight_) {
        // The first sight of both after a command: its end state stays.
        showFirstSight_ = true;
        return;
    }
    show_();
}

}  // namespace tv::model
