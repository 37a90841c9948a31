/*
 * Answers the sc, net, httpd.exe and mysqld.exe command lines of the code under test from
 * simulated service records, without running a program. Answer splits the command line, finds the
 * record by service name and lets a helper change it and build the reply: standard output,
 * standard error and exit code. ProgramPresent and Accepting read the same records, so a start or
 * stop shows in later queries and port probes. Several record fields are countdowns that a query,
 * a start, a delete or a probe uses up. Stall holds sc and net callers in Answer until Resume is
 * called from another thread.
 */
#include "support/FakeServiceManager.h"

#include <fstream>
#include <vector>

#include "platform/WindowsCommandLine.h"

namespace tv::test {

namespace {

using State = SimService::State;
using Reply = ScriptedSpawner::Reply;

std::string FileName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

std::string QueryOutput(const std::string& name, const char* stateLine) {
    return Crlf({"", "SERVICE_NAME: " + name, "        TYPE               : 10  WIN32_OWN_PROCESS  ",
                 std::string("        STATE              : ") + stateLine, "        WIN32_EXIT_CODE    : 0  (0x0)",
                 "        SERVICE_EXIT_CODE  : 0  (0x0)", "        CHECKPOINT         : 0x0",
                 "        WAIT_HINT          : 0x0"});
}

Reply Missing(const std::string& prefix) {
    return {Crlf({"[SC] " + prefix + " FAILED 1060:", "", "The specified service does not exist as an installed service.",
                  ""}),
            "", 1060};
}

// net's errors go to standard error with exit code 2.
Reply NetError(const std::string& text, int helpNumber) {
    return {"", Crlf({text, "", "More help is available by typing NET HELPMSG " + std::to_string(helpNumber) + ".", ""}),
            2};
}

Reply Query(const std::string& name, SimService& service) {
    // The countdown runs only once Delete has set the mark. With listedAfterDelete at 2 the first
    // query still lists the service, and the second brings it to 0 and answers 1060.
    if (service.markedForDeletion && --service.listedAfterDelete <= 0) {
        service.markedForDeletion = false;
        service.state = State::Missing;
    }
    // Only the answer is delayed: the record is Running already, so Stop and Accepting treat it as
    // started. A count of 2 gives START_PENDING twice, then RUNNING.
    if (service.state == State::Running && service.startPendingQueries > 0) {
        --service.startPendingQueries;
        return {QueryOutput(name, "2  START_PENDING "), "", 0};
    }
    switch (service.state) {
        case State::Running: return {QueryOutput(name, "4  RUNNING "), "", 0};
        case State::StartPending: return {QueryOutput(name, "2  START_PENDING "), "", 0};
        case State::Stopped: return {QueryOutput(name, "1  STOPPED "), "", 0};
        case State::Missing: return Missing("EnumQueryServicesStatus:OpenService");
        case State::Unknown:
            return {Crlf({"[SC] EnumQueryServicesStatus:OpenService FAILED 5:", "", "Access is denied.", ""}), "", 5};
    }
    return {};
}

Reply Start(const std::string& name, SimService& service, int port) {
    if (service.state == State::Missing || service.state == State::Unknown)
        return NetError("The service name is invalid.", 2185);
    if (service.state == State::Running || service.state == State::StartPending)
        return NetError("The requested service has already been started.", 2182);
    if (service.startDenied) return {"", Crlf({"System error 5 has occurred.", "", "Access is denied.", ""}), 2};
    // Written before the failure check below, so a start that fails leaves its lines in the log
    // too, while the refusals above write nothing.
    if (!service.logFile.empty() && !service.logOnStart.empty())
        std::ofstream(service.logFile, std::ios::binary | std::ios::app) << service.logOnStart;
    if (service.startFailures > 0) {
        --service.startFailures;
        return {Crlf({"The " + name + " service is starting.", "The " + name + " service could not be started.", ""}),
                Crlf({"A system error has occurred.", "", "System error 1067 has occurred.", "",
                      "The process terminated unexpectedly.", ""}),
                2};
    }
    // A stuck service stays in StartPending, where net start and net stop both refuse it. Its port
    // is set, but Accepting looks only at Running services, so no probe is answered.
    service.state = service.stuckPending ? State::StartPending : State::Running;
    service.listeningPort = port;
    return {Crlf({"The " + name + " service is starting.", "The " + name + " service was started successfully.", ""}), "",
            0};
}

Reply Stop(const std::string& name, SimService& service) {
    if (service.state == State::StartPending)
        return NetError("The service cannot accept the control message at this time.", 2191);
    if (service.state != State::Running) return NetError("The " + name + " service is not started.", 3521);
    if (service.refusesStop)
        return {Crlf({"The " + name + " service is stopping..", "The " + name + " service could not be stopped.", ""}), "",
                2};
    service.state = State::Stopped;
    service.listeningPort = 0;
    return {Crlf({"The " + name + " service is stopping..", "The " + name + " service was stopped successfully.", ""}),
            "", 0};
}

Reply Delete(SimService& service) {
    if (service.state == State::Missing) return Missing("OpenService");
    if (service.deleteFailures > 0) {
        --service.deleteFailures;
        return {Crlf({"[SC] DeleteService FAILED 1072:", "", "The specified service has been marked for deletion."}), "",
                1072};
    }
    // The state stays as it is for now and Query does the removal; until enough queries have come,
    // the service can still be started or stopped.
    if (service.listedAfterDelete > 0)
        service.markedForDeletion = true;
    else
        service.state = State::Missing;
    return {Crlf({"[SC] DeleteService SUCCESS"}), "", 0};
}

}  // namespace

void FakeServiceManager::Stall() {
    std::lock_guard lock(stallMutex_);
    stalled_ = true;
    // Forgets the command of an earlier stall, which Resume leaves in place; otherwise
    // WaitForStalledCommand would return it at once.
    stalledCommand_.clear();
}

void FakeServiceManager::Resume() {
    std::lock_guard lock(stallMutex_);
    stalled_ = false;
    stallChanged_.notify_all();
}

std::string FakeServiceManager::WaitForStalledCommand(std::chrono::seconds limit) {
    std::unique_lock lock(stallMutex_);
    // The condition is checked before sleeping, so a command that stalled earlier is not missed.
    // An empty result means the limit passed first.
    stallChanged_.wait_for(lock, limit, [this] { return !stalledCommand_.empty(); });
    return stalledCommand_;
}

void FakeServiceManager::WaitWhileStalled(const std::string& commandLine) {
    std::unique_lock lock(stallMutex_);
    if (!stalled_) return;
    // Only the first command is kept; later callers are held as well but don't replace it.
    if (stalledCommand_.empty()) stalledCommand_ = commandLine;
    // WaitForStalledCommand and the stalled callers share one condition variable, so all are woken
    // and each checks its own condition. The wait below has no time limit and ends only with
    // Resume.
    stallChanged_.notify_all();
    stallChanged_.wait(lock, [this] { return !stalled_; });
}

bool FakeServiceManager::Answer(const std::string& commandLine, Reply& reply) {
    const std::vector<std::string> argv = SplitWindowsCommandLine(commandLine);
    const std::string program = argv.empty() ? "" : FileName(argv[0]);
    // Held before any record is read, so the answer reflects the records as they are after Resume.
    if (program == "sc" || program == "net") WaitWhileStalled(commandLine);
    // A missing argument reads as empty, so the comparisons below can look past the end of a short
    // command line.
    auto arg = [&](std::size_t i) { return i < argv.size() ? argv[i] : std::string(); };
    const std::string& apache = ctx_.ApacheConfig.ServiceName;
    const std::string& mysql = ctx_.MysqlConfig.ServiceName;

    if (program == "sc" && arg(1) == "query") {
        reply = Query(arg(2), services_[arg(2)]);
    } else if (program == "sc" && arg(1) == "qc") {
        const std::string& name = arg(2);
        const SimService& service = services_[name];
        if (service.configHangs) {
            reply.hangs = true;
            return true;
        }
        if (service.state == State::Missing) {
            reply = Missing("OpenService");
            return true;
        }
        if (service.configDenied) {
            reply = {Crlf({"[SC] OpenService FAILED 5:", "", "Access is denied.", ""}), "", 5};
            return true;
        }
        const bool isApache = name == apache;
        // A path set on the record wins; without one the configured program is reported, and every
        // name other than Apache's gets MySQL's.
        const std::string path =
            !service.binaryPath.empty() ? service.binaryPath : isApache ? ctx_.ApacheConfig.Exe : ctx_.MysqlConfig.Exe;
        // The Apache installer registers '"...\httpd.exe" -k runservice'.
        const std::string binary = isApache ? "\"" + path + "\" -k runservice" : path + " " + name;
        reply = {Crlf({"[SC] QueryServiceConfig SUCCESS", "", "SERVICE_NAME: " + name,
                       "        TYPE               : 10  WIN32_OWN_PROCESS ", "        START_TYPE         : 2   AUTO_START",
                       "        ERROR_CONTROL      : 1   NORMAL", "        BINARY_PATH_NAME   : " + binary,
                       "        LOAD_ORDER_GROUP   : ", "        TAG                : 0",
                       "        DISPLAY_NAME       : " + name, "        SERVICE_START_NAME : LocalSystem"}),
                 "", 0};
    } else if (program == "sc" && arg(1) == "delete") {
        reply = Delete(services_[arg(2)]);
    } else if (program == "net" && arg(1) == "start") {
        // The port is taken from ctx at the start, so a later change of the configuration shows
        // only after a stop and a new start.
        const int port = arg(2) == apache ? ctx_.ApacheConfig.Port : ctx_.MysqlConfig.Port;
        reply = Start(arg(2), services_[arg(2)], port);
    } else if (program == "net" && arg(1) == "stop") {
        reply = Stop(arg(2), services_[arg(2)]);
    } else if ((program == "httpd.exe" && arg(1) == "-k" && arg(2) == "install" && arg(3) == "-n" && arg(4) == apache) ||
               (program == "mysqld.exe" && arg(1) == "--install" && arg(2) == mysql)) {
        const bool isApache = program == "httpd.exe";
        const std::string& name = isApache ? apache : mysql;
        SimService& service = services_[name];
        if (service.installFails) {
            reply = {"", Crlf({"OpenSCManager failed: Access is denied."}), 1};
            return true;
        }
        service.state = State::Stopped;
        // An install replaces another program's registration, so qc reports the configured path
        // again.
        service.binaryPath.clear();
        // The Apache installer writes to standard error.
        reply = isApache ? Reply{"",
                                 Crlf({"Installing the '" + name + "' service",
                                       "The '" + name + "' service is successfully installed.", "Testing httpd.conf....",
                                       "Errors reported here must be corrected before the service can be started."}),
                                 0}
                         : Reply{Crlf({"Service successfully installed."}), "", 0};
    } else if (program == "httpd.exe" && arg(1) == "-t") {
        reply = apacheConfigTest;
    } else {
        return false;
    }
    return true;
}

bool FakeServiceManager::ProgramPresent(const std::string& program) const {
    // Only paths set on a record are compared, and the first match decides. A program that no
    // record names, such as the configured one after an install, counts as present.
    for (const auto& [name, service] : services_)
        if (service.binaryPath == program) return !service.programGone;
    return true;
}

platform::LoopbackAccept FakeServiceManager::Accepting(int port) {
    for (auto& [name, service] : services_) {
        if (service.state != State::Running || service.listeningPort != port) continue;
        if (service.neverAccepts) return {};
        // Each probe uses up one refusal: with 2, the first two find nothing and the third
        // connects.
        if (service.refusedProbes > 0) {
            --service.refusedProbes;
            return {};
        }
        return {true, service.listensOnIpv6, service.listensOnIpv6};
    }
    return {};
}

}  // namespace tv::test
