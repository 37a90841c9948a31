/*
 * Connects the program's interfaces to the real system: each class passes its calls on to platform
 * functions, adding little more than fixed timeouts. MakeRealSeams prepares the process and then
 * hands out one set of these objects, owned by the caller. File access is separate, as one shared
 * object from PlatformFiles. Only the service watch holds state of its own.
 */
#include "core/Seams.h"

namespace tv {
namespace {

class PlatformSpawner : public IProcessSpawner {
public:
    platform::SpawnResult Spawn(const platform::SpawnRequest& request) override { return platform::Spawn(request); }
};

class PlatformClock : public IClock {
public:
    std::uint64_t TickCount() override { return platform::TickCountMs(); }
    void Sleep(unsigned milliseconds) override { platform::SleepMs(milliseconds); }
    platform::LocalTime Now() override { return platform::Now(); }
};

// URLs and folders go through the same ShellOpen call, so the system picks the program that opens
// them.
class PlatformShell : public IShell {
public:
    void OpenUrl(const std::string& url) override { platform::ShellOpen(url); }
    void OpenFolder(const std::string& folder) override { platform::ShellOpen(folder); }
};

class LoopbackProbe : public IPortProbe {
public:
    // The timeouts are fixed here, so callers behind IPortProbe name only a port and cannot choose
    // how long a probe may wait.
    platform::PortCheck Check(int port) override { return platform::CheckServerPort(port, kPortProbeTimeoutMs); }
    platform::LoopbackAccept Accepts(int port) override {
        return platform::ProbeLoopbackPort(port, kReadyProbeTimeoutMs);
    }
    platform::PortListener FindListener(int port) override { return platform::FindPortListener(port); }
    std::vector<platform::RunningService> RunningServices() override { return platform::RunningServices(); }
    platform::HttpProbe HttpGet(int port, const std::string& path) override {
        return platform::HttpGetLoopback(port, path, kHttpProbeTimeoutMs);
    }
};

class PlatformConsole : public IConsoleSink {
public:
    void Open() override { platform::OpenConsole(); }
    void Write(const std::string& text) override { platform::WriteConsole(text); }
    bool Shown() override { return platform::ConsoleShown(); }
};

class PlatformServiceWatch : public IServiceWatch {
public:
    void Start(std::vector<std::string> services, Callback onChange) override {
        // The old watcher is destroyed before the new one is built. Assignment alone would
        // construct the new one first, and both would exist for a moment.
        watcher_.reset();
        watcher_ = std::make_unique<platform::ServiceWatcher>(std::move(services), std::move(onChange));
    }
    // Does nothing when no watcher exists, so it may be called before Start or twice.
    void Stop() override { watcher_.reset(); }

private:
    std::unique_ptr<platform::ServiceWatcher> watcher_;
};

class FilesOfThePlatform : public IFiles {
public:
    void Replace(const std::string& path, const std::string& bytes, platform::FileAccess access) override {
        platform::AtomicWriteFile(path, bytes, access);
    }
    void CheckReplaceable(const std::string& path) override { platform::CheckFileReplaceable(path); }
    bool Remove(const std::string& path) override { return platform::RemoveFile(path); }
    bool Present(const std::string& path) override { return platform::FilePresent(path); }
};

}  // namespace

// Built at the first call and kept until the program ends; callers borrow the reference and must
// not delete it. The object has no members, so sharing it carries no state from one caller to
// another.
IFiles& PlatformFiles() {
    static FilesOfThePlatform files;
    return files;
}

RealSeams MakeRealSeams() {
    // Every program that starts real children builds these first.
    platform::PrepareProcess();
    // Filled only after PrepareProcess has returned, so no seam exists before the process is
    // prepared.
    RealSeams seams;
    seams.spawner = std::make_unique<PlatformSpawner>();
    seams.clock = std::make_unique<PlatformClock>();
    seams.shell = std::make_unique<PlatformShell>();
    seams.probe = std::make_unique<LoopbackProbe>();
    seams.console = std::make_unique<PlatformConsole>();
    seams.watch = std::make_unique<PlatformServiceWatch>();
    // Unlike the members above, this one comes ready from the platform instead of being wrapped in
    // a class here.
    seams.rights = platform::SystemRightsTree();
    return seams;
}

}  // namespace tv
