// A scripted Windows service manager behind the runner: it answers "sc query",
// "sc qc", "sc delete", "net start", "net stop" and the two services'
// installers the way the Windows tools do (outputs modelled on the real ones
// in the fixtures) and keeps each service's state. The unit worlds and the
// whole-panel world share it, so both see the same service manager.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "support/Fakes.h"

namespace tv::test {

struct SimService {
    enum class State { Missing, Stopped, StartPending, Running, Unknown };
    State state = State::Missing;
    std::string binaryPath;     // what "sc qc" reports; empty: the bundle's own executable
    bool programGone = false;   // binaryPath's program is no longer there (its bundle was moved)
    bool configDenied = false;  // "sc qc" is refused: access denied
    bool configHangs = false;   // "sc qc" never answers
    int startFailures = 0;      // "net start" attempts that fail before one succeeds
    bool refusesStop = false;   // "net stop" leaves it running
    bool startDenied = false;   // "net start" is refused: no administrator rights
    bool stuckPending = false;  // "net start" leaves it START_PENDING for good
    int deleteFailures = 0;     // "sc delete" attempts after which it is still listed
    // After a successful "sc delete": still listed for this many queries
    // (marked for deletion until the last handle on it closes).
    int listedAfterDelete = 0;
    bool markedForDeletion = false;  // set by such an "sc delete"
    bool installFails = false;  // the installer registers nothing
    // After "net start": "sc query" says START_PENDING this many times first.
    int startPendingQueries = 0;
    // Running, its port refuses this many readiness probes first (a server
    // still opening its tables), or for good.
    int refusedProbes = 0;
    bool neverAccepts = false;
    // Where a running server listens: the port in effect at "net start" (0: none).
    int listeningPort = 0;
    // Where it listens: IPv4 and IPv6 loopback, or IPv4 only.
    bool listensOnIpv6 = true;
    // What the server writes to its log file at each "net start" (none when
    // either is empty).
    std::string logFile;
    std::string logOnStart;
};

class FakeServiceManager {
public:
    // The bundle's services and executables are read from ctx when asked.
    explicit FakeServiceManager(const Context& ctx) : ctx_(ctx) {}

    // A service by name; one never registered is Missing.
    SimService& operator[](const std::string& name) { return services_[name]; }

    // Answers a command line if it is for the service manager ("sc", "net")
    // or one of the services' installers; false: another program's.
    bool Answer(const std::string& commandLine, ScriptedSpawner::Reply& reply);

    // Whether a program is there: the one a service's binaryPath names is,
    // unless programGone; others are, as far as this machine is concerned.
    bool ProgramPresent(const std::string& program) const;

    // What the loopback probe finds on the port: the running server that
    // listens there, once it accepts.
    platform::LoopbackAccept Accepting(int port);

    // What "httpd.exe -t" answers (the real output: standard error, exit 0).
    ScriptedSpawner::Reply apacheConfigTest{"", "Syntax OK\r\n", 0};

    // A service manager that stops answering (a hung service, a busy
    // machine): from Stall until Resume, every "sc" and "net" command waits
    // on the thread that runs it.
    void Stall();
    void Resume();
    // Waits until a command waits in the stall; its command line, or empty
    // when none came within the limit.
    std::string WaitForStalledCommand(std::chrono::seconds limit = std::chrono::seconds(30));

private:
    void WaitWhileStalled(const std::string& commandLine);

    std::mutex stallMutex_;
    std::condition_variable stallChanged_;
    bool stalled_ = false;            // guarded by stallMutex_
    std::string stalledCommand_;      // guarded by stallMutex_: the first one that waited

    const Context& ctx_;
    std::map<std::string, SimService> services_;
};

}  // namespace tv::test
