// How long the panel's Start and Stop take on the demo bundle against the
// servers' own time, measured side by side in one run (scripts/bench-start.sh
// assembles the bundle, puts the service manager's stand-ins on PATH and runs
// this program):
//  - Start of the installed, stopped stack through the panel's flow, against
//    the same service manager starting both servers by itself ("net start",
//    then the port polled every 5 ms until it accepts; Apache, then MySQL);
//  - a first Start (the services installed, MySQL's data folder created),
//    against the servers' installers run by themselves plus that start;
//  - Stop through the panel's flow, against "net stop" of both.
// Every round runs each contender once, in turn; the medians and the best
// rounds are printed with the ratios panel/servers (goal: Start within 1.5x).
// Figures only; nothing is asserted.
//
//   service_start_bench BUNDLE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/StackFlow.h"
#include "app/Startup.h"
#include "core/CommandRunner.h"
#include "core/Context.h"
#include "platform/Platform.h"
#include "services/ServiceStatus.h"
#include "support/Fakes.h"

namespace tv {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Timed(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return Seconds(Clock::now() - start);
}

// The real spawner, with the time each command line took.
class TimingSpawner : public IProcessSpawner {
public:
    explicit TimingSpawner(IProcessSpawner& real) : real_(real) {}
    platform::SpawnResult Spawn(const platform::SpawnRequest& request) override {
        const auto start = Clock::now();
        platform::SpawnResult result = real_.Spawn(request);
        runs.push_back({request.commandLine, Seconds(Clock::now() - start)});
        return result;
    }
    struct Run {
        std::string commandLine;
        double seconds;
    };
    std::vector<Run> runs;

private:
    IProcessSpawner& real_;
};

struct Bench {
    RealSeams seams = MakeRealSeams();
    TimingSpawner spawner{*seams.spawner};
    test::ScriptedPrompts prompts;  // the weak-password proposal is declined
    test::RecordingShell shell;
    test::CapturingConsole console;
    Context ctx{spawner, *seams.clock, prompts, shell, *seams.probe, console};

    void Run(const std::string& commandLine) { ExecuteCommand(ctx, commandLine, true, true, std::chrono::seconds(60)); }

    // Until 127.0.0.1 accepts on the port, asked every 5 ms (at most 120 s).
    void AwaitPort(int port) {
        const auto limit = Clock::now() + std::chrono::seconds(120);
        while (!platform::LoopbackPortTaken(port, 100)) {
            if (Clock::now() > limit) Fail("port " + std::to_string(port) + " never accepted");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    [[noreturn]] void Fail(const std::string& what) {
        std::fprintf(stderr, "service_start_bench: %s\nactivity log:\n%s\n", what.c_str(), ctx.log.Text().c_str());
        std::exit(1);
    }

    // The servers by themselves: what the panel's Start brings about.
    void ServersStart() {
        Run("net start " + ctx.ApacheConfig.ServiceName);
        AwaitPort(ctx.ApacheConfig.Port);
        Run("net start " + ctx.MysqlConfig.ServiceName);
        AwaitPort(ctx.MysqlConfig.Port);
    }
    void ServersStop() {
        Run("net stop " + ctx.ApacheConfig.ServiceName);
        Run("net stop " + ctx.MysqlConfig.ServiceName);
    }
    // The installers as the panel runs them.
    void ServersInstall() {
        Run(ctx.ApacheConfig.Exe + " -k install -n " + ctx.ApacheConfig.ServiceName);
        Run(ctx.MysqlConfig.Exe + " --install " + ctx.MysqlConfig.ServiceName + " --defaults-file=\"" +
            ctx.MysqlConfig.IniFile + "\"");
    }
    // Back to a bundle that was never started: no services, no data folder.
    void Unpack() {
        ServersStop();
        Run("sc delete " + ctx.ApacheConfig.ServiceName);
        Run("sc delete " + ctx.MysqlConfig.ServiceName);
        std::filesystem::remove_all(ctx.MysqlConfig.Dir + "data");
    }
    void PanelStart() {
        if (!StartAllServices(ctx)) Fail("the panel's Start failed");
    }
    void PanelStop() {
        if (!StopAllServices(ctx)) Fail("the panel's Stop failed");
    }
};

struct Series {
    const char* name;
    std::vector<double> seconds;
    double Median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
    double Best() const { return *std::min_element(seconds.begin(), seconds.end()); }
};

void Ratio(const char* what, const Series& panel, const Series& servers, double goal) {
    std::printf("%-40s %6.2fx median  %6.2fx best   (goal %.1fx)\n", what, panel.Median() / servers.Median(),
                panel.Best() / servers.Best(), goal);
}

}  // namespace
}  // namespace tv

int main(int argc, char** argv) {
    using namespace tv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: service_start_bench BUNDLE [ROUNDS]\n");
        return 2;
    }
    std::string bundle = argv[1];
    if (bundle.back() != '/') bundle += '/';
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    Bench b;
    b.ctx.ExecutablePath = bundle + "tvpanel";
    if (RunStartupSequence(b.ctx) != StartupOutcome::Continue) b.Fail("the startup ended the program");
    b.Unpack();

    Series serversFirst{"servers: installers + start", {}}, panelFirst{"panel: first Start", {}};
    Series servers{"servers: start", {}}, panel{"panel: Start", {}};
    Series serversStop{"servers: stop", {}}, panelStop{"panel: Stop", {}};
    for (int round = 1; round <= rounds; ++round) {
        serversFirst.seconds.push_back(Timed([&] {
            b.ServersInstall();
            b.ServersStart();
        }));
        b.Unpack();
        panelFirst.seconds.push_back(Timed([&] { b.PanelStart(); }));
        panelStop.seconds.push_back(Timed([&] { b.PanelStop(); }));
        servers.seconds.push_back(Timed([&] { b.ServersStart(); }));
        serversStop.seconds.push_back(Timed([&] { b.ServersStop(); }));
        b.spawner.runs.clear();
        panel.seconds.push_back(Timed([&] { b.PanelStart(); }));
        const std::vector<TimingSpawner::Run> startRuns = b.spawner.runs;
        panelStop.seconds.push_back(Timed([&] { b.PanelStop(); }));
        b.Unpack();
        if (round == rounds) {
            // Where the last Start spent its time outside the panel itself.
            double programs = 0;
            std::printf("the programs the last Start ran (%zu):\n", startRuns.size());
            for (const auto& run : startRuns) {
                std::printf("  %7.3f s  %s\n", run.seconds, run.commandLine.c_str());
                programs += run.seconds;
            }
            std::printf("  %7.3f s  together, of %.3f s\n", programs, panel.seconds.back());
        }
        std::printf("round %d: start %.3f s / %.3f s, first start %.3f s / %.3f s, stop %.3f s / %.3f s (panel / servers)\n",
                    round, panel.seconds.back(), servers.seconds.back(), panelFirst.seconds.back(),
                    serversFirst.seconds.back(), panelStop.seconds.back(), serversStop.seconds.back());
        std::fflush(stdout);
    }

    std::printf("\n%-40s %8s %8s\n", "", "median", "best");
    for (const Series* s : {&servers, &panel, &serversFirst, &panelFirst, &serversStop, &panelStop})
        std::printf("%-40s %7.3fs %7.3fs\n", s->name, s->Median(), s->Best());
    std::printf("\n");
    Ratio("Start of the installed stack", panel, servers, 1.5);
    Ratio("first Start (installation included)", panelFirst, serversFirst, 1.5);
    Ratio("Stop", panelStop, serversStop, 1.5);
    return 0;
}
