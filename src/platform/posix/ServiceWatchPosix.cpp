// The service watch on POSIX: the services here are those of the stand-in
// service manager (winsim), whose state is a folder of records, one JSON file
// per service, naming the process that runs it. A start or stop by any of its
// tools changes the record; a service process that dies leaves its record
// naming a process that is gone. Both are seen by reading the record and
// /proc every 2 seconds, which costs next to nothing. The same records tell
// which services run, in which process.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/Platform.h"

namespace tv::platform {

namespace {

constexpr auto kCheckInterval = std::chrono::seconds(2);

std::string StateFolder() {
    if (const char* state = std::getenv("WINSIM_STATE"); state && *state) return state;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return std::string(runtime) + "/winsim";
    return "/tmp/winsim-" + std::to_string(::getuid());
}

bool ReadWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// Whether the process lives and is the one the record names (a recycled
// process id has another start time).
bool ProcessAlive(long long pid, long long startTime) {
    std::string stat;
    if (pid <= 0 || !ReadWhole("/proc/" + std::to_string(pid) + "/stat", stat)) return false;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    std::string state;
    long long start = -1;
    // After the name: state (3rd field) ... start time (22nd field).
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3) state = field;
        if (index == 22) start = std::atoll(field.c_str());
    }
    if (state.empty() || state == "Z" || state == "X") return false;
    return start == startTime;
}

long long RecordNumber(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

std::string RecordText(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The service's state from its record; nothing while it starts or stops, or
// when the record cannot be read as a whole.
std::optional<WatchedServiceState> ReadState(const std::string& folder, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return WatchedServiceState::Missing;
    std::string file = name;
    std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string text;
    if (!ReadWhole(folder + "/services/" + file + ".json", text)) return WatchedServiceState::Missing;
    const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
    if (!record.is_object()) return std::nullopt;
    auto number = [&record](const char* key) { return RecordNumber(record, key); };
    auto flag = [&record](const char* key) {
        auto it = record.find(key);
        return it != record.end() && it->is_boolean() && it->get<bool>();
    };
    if (!ProcessAlive(number("pid"), number("pid_start")))
        // A service marked for deletion goes once it has stopped.
        return flag("deleting") ? WatchedServiceState::Missing : WatchedServiceState::Stopped;
    if (flag("stopping") || !flag("ready")) return std::nullopt;
    return WatchedServiceState::Running;
}

}  // namespace

std::vector<RunningService> RunningServices() {
    std::vector<RunningService> running;
    const std::string folder = StateFolder() + "/services";
    DIR* dir = ::opendir(folder.c_str());
    // No stand-in service manager has run here yet: no services.
    if (!dir) return running;
    while (dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        const std::string suffix = ".json";
        if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string content;
        if (!ReadWhole(folder + "/" + file, content)) continue;
        const nlohmann::json record = nlohmann::json::parse(content, nullptr, false);
        if (!record.is_object()) continue;
        const long long pid = RecordNumber(record, "pid");
        if (!ProcessAlive(pid, RecordNumber(record, "pid_start"))) continue;
        RunningService service;
        service.name = RecordText(record, "name");
        if (service.name.empty()) service.name = file.substr(0, file.size() - suffix.size());
        service.displayName = RecordText(record, "display_name");
        if (service.displayName.empty()) service.displayName = service.name;
        service.pid = static_cast<unsigned long>(pid);
        running.push_back(std::move(service));
    }
    ::closedir(dir);
    return running;
}

struct ServiceWatcher::Impl {
    std::vector<std::string> names;
    Callback onChange;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    std::thread thread;

    void Run() {
        const std::string folder = StateFolder();
        std::vector<std::optional<WatchedServiceState>> reported(names.size());
        std::unique_lock lock(mutex);
        while (!stop) {
            lock.unlock();
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::optional<WatchedServiceState> state = ReadState(folder, names[i]);
                if (!state || state == reported[i]) continue;
                reported[i] = state;
                onChange(names[i], *state);
            }
            lock.lock();
            wake.wait_for(lock, kCheckInterval, [this] { return stop; });
        }
    }
};

ServiceWatcher::ServiceWatcher(std::vector<std::string> names, Callback onChange) : impl_(std::make_unique<Impl>()) {
    impl_->names = std::move(names);
    impl_->onChange = std::move(onChange);
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

ServiceWatcher::~ServiceWatcher() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stop = true;
    }
    impl_->wake.notify_all();
    impl_->thread.join();
}

}  // namespace tv::platform
