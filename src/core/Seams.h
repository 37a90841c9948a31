// Everything slow or outside goes through these narrow interfaces, so tests can
// replace it (fakes live in tests/support). RealSeams gives the production ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AccessRights.h"
#include "platform/Platform.h"

namespace tv {

// Starts one child process (the command runner's backend).
class IProcessSpawner {
public:
    virtual ~IProcessSpawner() = default;
    virtual platform::SpawnResult Spawn(const platform::SpawnRequest& request) = 0;
};

// Ticks, pauses and today's date.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint64_t TickCount() = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
    virtual platform::LocalTime Now() = 0;
};

// What a check makes of an input dialog's text when OK is clicked.
struct InputVerdict {
    enum class Kind { Accept, Refuse, Confirm };
    Kind kind = Kind::Accept;
    // Refuse: why, shown over the dialog, which stays open with the text.
    // Confirm: a Yes/No question; Yes takes the text, No keeps the dialog open.
    std::string text;
};
using InputCheck = std::function<InputVerdict(const std::string& text)>;

// The button of a Yes/No box that Enter presses.
enum class DefaultAnswer { Yes, No };

// Questions and messages to the user (message box, Yes/No box, input dialog).
class IPrompts {
public:
    virtual ~IPrompts() = default;
    // An information box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A confirmation box with Yes and No; true for Yes. No is the default
    // button where a hasty Enter would do harm to others (another bundle's
    // running servers).
    virtual bool Confirm(const std::string& text, DefaultAnswer preset = DefaultAnswer::Yes) = 0;
    // Closes the Yes/No box that is open as No: its question no longer
    // applies. On the user-interface thread; nothing when none is open.
    virtual void WithdrawQuestion() {}
    // A one-line input dialog; value holds the proposal and receives the answer.
    // masked: the entry shows bullets. check (when given) judges the text at
    // each OK; the dialog closes only on a text it takes. False when the user
    // cancelled.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                            const InputCheck& check = {}) = 0;
};

// Opening an address in the default browser, and a folder in the file
// manager, through the desktop's shell (never an elevated program of ours).
class IShell {
public:
    virtual ~IShell() = default;
    virtual void OpenUrl(const std::string& url) = 0;
    virtual void OpenFolder(const std::string& folder) = 0;
};

// The port probe behind CheckPort, and what tells who holds a port.
class IPortProbe {
public:
    virtual ~IPortProbe() = default;
    // Whether a server could have the port (platform::CheckServerPort):
    // taken, with the reason, when a bind fails or a loopback connection
    // could be made.
    virtual platform::PortCheck Check(int port) = 0;
    // Whether a server on the port accepts connections on the loopback
    // addresses (within kReadyProbeTimeoutMs).
    virtual platform::LoopbackAccept Accepts(int port) = 0;
    // The program that listens on the local port.
    virtual platform::PortListener FindListener(int port) = 0;
    // The services that run, with their processes (the service manager's list).
    virtual std::vector<platform::RunningService> RunningServices() = 0;
    // One GET of http://127.0.0.1:port + path, within kHttpProbeTimeoutMs.
    virtual platform::HttpProbe HttpGet(int port, const std::string& path) = 0;
};

// Where the debug console's text goes.
class IConsoleSink {
public:
    virtual ~IConsoleSink() = default;
    virtual void Open() = 0;
    virtual void Write(const std::string& text) = 0;
    // Whether the opened console still shows the texts: the user may close it.
    virtual bool Shown() { return true; }
};

// Tells when a service is started, stopped, removed or created by someone
// else (platform::ServiceWatcher in the program).
class IServiceWatch {
public:
    using Callback = platform::ServiceWatcher::Callback;
    virtual ~IServiceWatch() = default;
    // Watches the named services (a watch already running ends first).
    // onChange runs on another thread: with each service's state (and the
    // command line it is registered with, empty when not told) when first
    // seen, then after every change between running, stopped and missing, or
    // of the registration.
    virtual void Start(std::vector<std::string> services, Callback onChange) = 0;
    // Ends the watch; onChange is not called after it returns.
    virtual void Stop() = 0;
};

// Writing and removing the files that a change of several steps keeps in
// step with the servers (the product's database configuration, the change's
// own record), so that tests can fail or cut the change at each of them.
class IFiles {
public:
    virtual ~IFiles() = default;
    // platform::AtomicWriteFile.
    virtual void Replace(const std::string& path, const std::string& bytes, platform::FileAccess access) = 0;
    // platform::CheckFileReplaceable.
    virtual void CheckReplaceable(const std::string& path) = 0;
    // platform::RemoveFile.
    virtual bool Remove(const std::string& path) = 0;
    // platform::FilePresent: whether a service's registered program is still
    // there decides whether its registration is stale.
    virtual bool Present(const std::string& path) = 0;
};
// The platform's files (the program's, and the default of every context).
IFiles& PlatformFiles();

// The connect time limit of the loopback probe, in milliseconds.
constexpr int kPortProbeTimeoutMs = 500;
// The connect time limit of the readiness probe after a start, in
// milliseconds: a server that listens answers a loopback connect at once, and
// a refused one (slow on Windows) must not hold up the next poll.
constexpr int kReadyProbeTimeoutMs = 100;
// The time limit of the product's HTTP check after a start, in milliseconds.
constexpr int kHttpProbeTimeoutMs = 3000;

// The production seams, all backed by the platform layer.
struct RealSeams {
    std::unique_ptr<IProcessSpawner> spawner;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IShell> shell;
    std::unique_ptr<IPortProbe> probe;
    std::unique_ptr<IConsoleSink> console;
    std::unique_ptr<IServiceWatch> watch;
    std::unique_ptr<platform::IRightsTree> rights;
};
RealSeams MakeRealSeams();

}  // namespace tv
