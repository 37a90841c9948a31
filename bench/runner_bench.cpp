// Prints what the command runner costs against the bare system calls:
//  - ExecuteCommand of a trivial program against a bare spawn-and-wait of it
//    (target: within 1.3x);
//  - capturing 100 MB of output against piping the same 100 MB through cat
//    (target: within 3x).
// Figures only; nothing is asserted.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/CommandRunner.h"
#include "support/Fakes.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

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

void BareSpawnAndWait(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        std::perror("posix_spawnp");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

int main() {
    tv::test::FakeWorld world;
    tv::RealSeams seams = tv::MakeRealSeams();
    tv::Context ctx{*seams.spawner, world.clock, world.prompts, world.shell, world.probe, world.console};
    tv::test::TempDir dir;
    ctx.OsEnvironment.Location = dir.Path();

    auto [bare, runner] = MedianPair(
        1000, [] { BareSpawnAndWait({"true"}); }, [&] { tv::ExecuteCommand(ctx, "true", true, true); });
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

    const std::string pipeline = "cat '" + file + "' | cat > /dev/null";
    std::size_t captured = 0;
    auto [piped, spawn] = MedianPair(
        7, [&] { BareSpawnAndWait({"sh", "-c", pipeline}); },
        [&] {
            tv::platform::SpawnRequest request{"cat " + file, dir.Path(), true, true};
            captured = tv::platform::Spawn(request).out.size();
        });
    std::size_t lines = 0;
    auto [piped2, execute] = MedianPair(
        7, [&] { BareSpawnAndWait({"sh", "-c", pipeline}); },
        [&] { lines = tv::ExecuteCommand(ctx, "cat " + file, true, true).lines.size(); });
    std::printf("100 MB of output (%zu bytes, %zu lines):\n", captured, lines);
    std::printf("  piped through cat        %8.3f s\n", piped);
    std::printf("  captured by the spawn    %8.3f s    ratio %.2fx (target <= 3x)\n", spawn, spawn / piped);
    std::printf("  ExecuteCommand (lines)   %8.3f s    ratio %.2fx (against %.3f s piped in the same rounds)\n", execute,
                execute / piped2, piped2);
    return 0;
}
