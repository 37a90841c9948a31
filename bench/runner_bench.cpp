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

// The best of a few runs: the least disturbed by the rest of the machine.
double Best(int runs, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) best = std::min(best, SecondsOf(work));
    return best;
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

    const int calls = 400;
    double bare = Best(3, [&] {
        for (int i = 0; i < calls; ++i) BareSpawnAndWait({"true"});
    }) / calls;
    double runner = Best(3, [&] {
        for (int i = 0; i < calls; ++i) tv::ExecuteCommand(ctx, "true", true, true);
    }) / calls;
    std::printf("trivial program (\"true\"), per call:\n");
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

    double piped = Best(3, [&] { BareSpawnAndWait({"sh", "-c", "cat '" + file + "' | cat > /dev/null"}); });
    std::size_t captured = 0;
    double spawn = Best(3, [&] {
        tv::platform::SpawnRequest request{"cat " + file, dir.Path(), true, true};
        captured = tv::platform::Spawn(request).out.size();
    });
    std::size_t lines = 0;
    double execute = Best(3, [&] { lines = tv::ExecuteCommand(ctx, "cat " + file, true, true).lines.size(); });
    std::printf("100 MB of output (%zu bytes, %zu lines):\n", captured, lines);
    std::printf("  piped through cat        %8.3f s\n", piped);
    std::printf("  captured (spawn)         %8.3f s    ratio %.2fx (target <= 3x)\n", spawn, spawn / piped);
    std::printf("  ExecuteCommand (lines)   %8.3f s    ratio %.2fx\n", execute, execute / piped);
    return 0;
}
