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
    seenApache_.reset();
    seenMysql_.reset();
    showFirstSight_ = showFirstSight;
    try {
        watch_->Start({apache_, mysql_}, [this](const std::string& service, platform::WatchedServiceState state) {
            OnState(service, state);
        });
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
    resting_ = false;
    if (!watch_) return;
    watch_->Stop();
    watch_ = nullptr;
}

void StackWatch::OnState(const std::string& service, platform::WatchedServiceState state) {
    if (worker_.OnUiThread()) {
        Apply(service, state);
        return;
    }
    worker_.Post([this, service, state] { Apply(service, state); });
}

void StackWatch::Apply(const std::string& service, platform::WatchedServiceState state) {
    if (service == apache_) seenApache_ = state;
    if (service == mysql_) seenMysql_ = state;
    if (!seenApache_ || !seenMysql_ || !idle_()) return;
    if (!showFirstSight_) {
        // The first sight of both after a command: its end state stays.
        showFirstSight_ = true;
        return;
    }
    using S = platform::WatchedServiceState;
    show_(StackStateOf(*seenApache_ == S::Running, *seenMysql_ == S::Running));
}

}  // namespace tv::model
