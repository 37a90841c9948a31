// Prints what the command runner costs against the bare system calls:
//  - ExecuteCommand of a trivial program against a bare spawn-and-wait of it
//    (target: within 1.3x);
//  - capturing 100 MB of output against three baselines: the same bytes piped
//    through cat to /dev/null, piped through cat into a memory file
//    (/dev/shm, which touches as much fresh memory as a capture does), and
//    Python's subprocess.run(capture_output=True), the tool a user would
//    script instead (targets: within 3x of the memory file, at least 2x
//    faster than Python);
//  - the peak resident memory that a capture of 100 MB adds, as a ratio of
//    the output size (target: at most 1.2x).
// The machine may be shared: every contender runs once per round, in turn,
// and the best and the median of the rounds are printed; the ratios use the
// best times. Figures only; nothing is asserted.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/CommandRunner.h"
#include "support/Fakes.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// Far beyond any run measured here: only a hang reaches it.
constexpr std::chrono::seconds kLimit{60};

double SecondsOf(const std::function<void()>& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the two contenders alternately, so that both see the same load from
// the rest of the machine, and keeps the median time of each.
std::pair<double, double> MedianPair(int runs, const std::function<void()>& first, const std::function<void()>& second) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(SecondsOf(first));
        b.push_back(SecondsOf(second));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// Returns the child's exit code, or -1 when it could not be started.
int BareSpawnAndWait(std::vector<std::string> argv, std::string* out = nullptr) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        if (::pipe(fds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(fds[1]);
        char chunk[4096];
        ssize_t n;
        while (rc == 0 && (n = ::read(fds[0], chunk, sizeof chunk)) > 0) out->append(chunk, static_cast<std::size_t>(n));
        ::close(fds[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line[length] == ':') return std::atol(line.c_str() + length + 1);
    return -1;
}

// The resident size in bytes, from /proc/self/statm.
long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = -1;
    statm >> pages >> resident;
    return resident < 0 ? -1 : resident * ::sysconf(_SC_PAGESIZE);
}

// The peak resident memory that work adds, in bytes, measured in a child
// process so that no earlier round counts; -1 when it cannot be told. The
// kernel's own peak (VmHWM) is only brought up to date when memory is
// unmapped, and a heap trimmed by brk can slip past it, so a thread also
// samples the resident size every half millisecond.
long PeakAddedBytes(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets VmHWM
        long before = ResidentBytes();
        std::atomic<bool> done{false};
        std::atomic<long> sampled{before};
        std::thread sampler([&] {
            while (!done) {
                sampled = std::max(sampled.load(), ResidentBytes());
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        work();
        done = true;
        sampler.join();
        long peak = std::max(sampled.load(), StatusKb("VmHWM") * 1024);
        long added = before < 0 ? -1 : peak - before;
        (void)!::write(fds[1], &added, sizeof added);
        ::_exit(0);
    }
    ::close(fds[1]);
    long added = -1;
    if (pid < 0 || ::read(fds[0], &added, sizeof added) != sizeof added) added = -1;
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return added;
}

struct Contender {
    const char* name;
    std::function<void()> run;
    std::vector<double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    tv::test::FakeWorld world;
    tv::RealSeams seams = tv::MakeRealSeams();
    tv::Context ctx{*seams.spawner, world.clock, world.prompts, world.shell, world.probe, world.console};
    tv::test::TempDir dir;
    ctx.OsEnvironment.Location = dir.Path();

    auto [bare, runner] = MedianPair(
        1000, [] { BareSpawnAndWait({"true"}); }, [&] { tv::ExecuteCommand(ctx, "true", true, true, kLimit); });
    std::printf("trivial program (\"true\"), median per call:\n");
    std::printf("  bare spawn and wait      %8.1f us\n", bare * 1e6);
    std::printf("  ExecuteCommand           %8.1f us   ratio %.2fx (target <= 1.3x)\n", runner * 1e6, runner / bare);

    // 100 MB in lines of 100 bytes, as a log would be.
    const std::size_t size = 100u << 20;
    std::string line(99, 'x');
    line += '\n';
    std::string content;
    content.reserve(size);
    while (content.size() < size) content += line;
    std::string file = dir.Write("big.txt", content);
    content.clear();
    content.shrink_to_fit();

    std::size_t captured = 0;
    std::size_t lines = 0;
    // First, while the heap holds nothing of earlier captures that a new one
    // could reuse.
    long spawnPeak = PeakAddedBytes([&] {
        tv::platform::SpawnRequest request{"cat " + file, dir.Path(), true, true};
        auto result = tv::platform::Spawn(request);
        captured = result.out.size();
    });
    long executePeak = PeakAddedBytes([&] { lines = tv::ExecuteCommand(ctx, "cat " + file, true, true, kLimit).lines.size(); });
    std::printf("peak resident memory added by a capture of 100 MB:\n");
    std::printf("  captured by the spawn    %7.1f MB  ratio %.2fx of the output (target <= 1.2x)\n", spawnPeak / 1048576.0,
                static_cast<double>(spawnPeak) / static_cast<double>(size));
    std::printf("  ExecuteCommand (lines)   %7.1f MB  ratio %.2fx of the output\n", executePeak / 1048576.0,
                static_cast<double>(executePeak) / static_cast<double>(size));

    const std::string copy = "/dev/shm/tvpanel_bench_" + std::to_string(::getpid());
    const std::string toNull = "cat '" + file + "' | cat > /dev/null";
    const std::string toMemory = "cat '" + file + "' | cat > '" + copy + "'";
    const std::string python =
        "import subprocess, sys, time\n"
        "start = time.perf_counter()\n"
        "size = len(subprocess.run(['cat', sys.argv[1]], capture_output=True).stdout)\n"
        "print(time.perf_counter() - start, size)\n";
    bool havePython = BareSpawnAndWait({"python3", "-c", "pass"}) == 0;

    std::vector<Contender> contenders;
    contenders.push_back({"piped through cat to /dev/null", [&] { BareSpawnAndWait({"sh", "-c", toNull}); }, {}});
    contenders.push_back({"piped through cat to /dev/shm", [&] { BareSpawnAndWait({"sh", "-c", toMemory}); }, {}});
    // Python's own clock, so that its interpreter's start does not count
    // against it.
    if (havePython) contenders.push_back({"Python capture_output=True", nullptr, {}});
    contenders.push_back({"captured by the spawn", [&] {
                              tv::platform::SpawnRequest request{"cat " + file, dir.Path(), true, true};
                              captured = tv::platform::Spawn(request).out.size();
                          }, {}});
    contenders.push_back({"ExecuteCommand (lines)",
                          [&] { lines = tv::ExecuteCommand(ctx, "cat " + file, true, true, kLimit).lines.size(); }, {}});

    for (int round = 0; round < rounds; ++round) {
        for (Contender& c : contenders) {
            if (c.run) {
                c.seconds.push_back(SecondsOf(c.run));
            } else {
                std::string printed;
                BareSpawnAndWait({"python3", "-c", python, file}, &printed);
                c.seconds.push_back(std::atof(printed.c_str()));
            }
            std::remove(copy.c_str());
        }
    }

    std::printf("100 MB of output (%zu bytes, %zu lines), best and median of %d rounds:\n", captured, lines, rounds);
    auto best = [](const Contender& c) { return *std::min_element(c.seconds.begin(), c.seconds.end()); };
    auto median = [](Contender c) {
        std::sort(c.seconds.begin(), c.seconds.end());
        return c.seconds[c.seconds.size() / 2];
    };
    for (const Contender& c : contenders) std::printf("  %-32s %7.3f s  (median %.3f s)\n", c.name, best(c), median(c));
    const double memory = best(contenders[1]);
    const double spawn = best(contenders[contenders.size() - 2]);
    const double execute = best(contenders.back());
    std::printf("  capture against the memory-file pipe   %5.2fx (target <= 3x)\n", spawn / memory);
    std::printf("  capture against /dev/null pipe         %5.2fx\n", spawn / best(contenders[0]));
    std::printf("  ExecuteCommand against the memory file %5.2fx\n", execute / memory);
    if (havePython)
        std::printf("  Python against the capture             %5.2fx faster (target >= 2x)\n", best(contenders[2]) / spawn);
    else
        std::printf("  Python capture: python3 not found\n");

    return 0;
}
