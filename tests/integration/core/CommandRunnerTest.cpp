// The command runner on real child processes.
#include "core/CommandRunner.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/WindowsCommandLine.h"
#include "support/Fakes.h"
#include "support/RealSeamWorld.h"

namespace tv {
namespace {

using Lines = std::vector<std::string>;

// Far more than any of these commands takes: only a hang reaches it.
constexpr std::chrono::seconds kLimit{60};

class CommandRunnerTest : public ::testing::Test, protected test::RealSpawnerWorld {
protected:
    CommandRunnerTest() { ctx.OsEnvironment.Location = dir.Path(); }

    // A command line that runs a shell script, quoted by the Windows rules.
    static std::string Sh(const std::string& script) { return "sh -c " + QuoteWindowsArgument(script); }
    CommandOutput Run(const std::string& script, bool wait = true, TimeLimit limit = kLimit) {
        return ExecuteCommand(ctx, Sh(script), wait, true, limit);
    }

    // Children of this process that have ended but were never reaped.
    static int Zombies() {
        int count = 0;
        DIR* proc = ::opendir("/proc");
        while (dirent* entry = ::readdir(proc)) {
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // "pid (name) state ppid ..."; the name may hold blanks.
            std::istringstream rest(line.substr(line.rfind(')') + 2));
            char state = 0;
            int ppid = 0;
            rest >> state >> ppid;
            if (ppid == ::getpid() && state == 'Z') ++count;
        }
        ::closedir(proc);
        return count;
    }

    // Whether a process still runs (a zombie has ended; its parent reaps it).
    static bool Running(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        return line.substr(line.rfind(')') + 2, 1) != "Z";
    }
    // Waits (at most 10 s) until the process no longer runs.
    static bool EndsSoon(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Running(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !Running(pid);
    }
    pid_t PidIn(const std::string& file) {
        std::string text;
        platform::ReadFile(dir.Path() + file, text);
        return static_cast<pid_t>(std::atoi(text.c_str()));
    }

    test::TempDir dir;
};

TEST_F(CommandRunnerTest, CollectsBothStreamsInOrder) {
    struct Case {
        std::string script;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"echo one >&2; echo two >&2", {"one", "two"}},
        // Standard error written first still comes after standard output.
        {"echo err1 >&2; sleep 0.05; echo out1; echo err2 >&2", {"out1", "err1", "err2"}},
        {"printf 'a\\r\\nb\\rc\\n\\nd'; printf 'tail' >&2", {"a", "b", "c", "", "d", "tail"}},
        {"true", {}},
        // Standard input is at its end at once.
        {"cat; read line; echo \"read gave $?\"", {"read gave 1"}},
        {"pwd", {dir.Path().substr(0, dir.Path().size() - 1)}},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.script).lines, c.lines) << c.script;
    // Arguments quoted by the Windows rules arrive unchanged.
    const std::string odd = "a \"b\" c\\\\ \\\"d";
    EXPECT_EQ(ExecuteCommand(ctx, "sh -c \"printf '%s' \\\"$1\\\"\" x " + QuoteWindowsArgument(odd), true, true, kLimit)
                  .lines,
              Lines{odd});
}

TEST_F(CommandRunnerTest, ALargeStandardErrorBeforeAnyOutputCannotStallTheChild) {
    CommandOutput output = Run("head -c 200000 /dev/zero | tr '\\0' x >&2; echo done; head -c 300000 /dev/zero | tr '\\0' y");
    ASSERT_EQ(output.lines.size(), 3u);
    EXPECT_EQ(output.lines[0], "done");
    EXPECT_EQ(output.lines[1], std::string(300000, 'y'));
    EXPECT_EQ(output.lines[2], std::string(200000, 'x'));
}

TEST_F(CommandRunnerTest, ExitCodes) {
    EXPECT_EQ(Run("exit 3").exitCode, 3);
    EXPECT_EQ(Run("kill -9 $$").exitCode, 128 + 9);
    // Not waited for, but already ended once its output ended.
    EXPECT_EQ(Run("exit 4", false).exitCode, 4);
}

TEST_F(CommandRunnerTest, FindsProgramsOnThePathOrRelativeToTheBundle) {
    dir.WriteScript("bin/hello.exe", "echo \"hello $1\"");
    EXPECT_EQ(ExecuteCommand(ctx, "bin/hello.exe you", true, true, kLimit).lines, Lines{"hello you"});
    EXPECT_EQ(ExecuteCommand(ctx, dir.Path() + "bin/hello.exe me", true, true, kLimit).lines, Lines{"hello me"});
    // As on Windows, a name without an extension also finds the ".exe".
    EXPECT_EQ(ExecuteCommand(ctx, "bin/hello x", true, true, kLimit).lines, Lines{"hello x"});
}

TEST_F(CommandRunnerTest, AProgramThatCannotStartRaisesAnErrorWithTheCommandLineAndErrno) {
    ctx.DebugMode = 2;
    std::string notExecutable = dir.Write("data.txt", "x");
    const std::vector<std::pair<std::string, int>> cases = {
        {"no_such_program_tv --flag", 2},
        {"missing/dir/prog.exe -k", 2},
        {"", 2},
        {notExecutable + " arg", 13},
    };
    for (const auto& [commandLine, code] : cases) {
        try {
            ExecuteCommand(ctx, commandLine, true, true, kLimit);
            ADD_FAILURE() << "no error for " << commandLine;
        } catch (const platform::SystemError& error) {
            std::string text = error.what();
            EXPECT_NE(text.find("\"" + commandLine + "\""), std::string::npos) << text;
            EXPECT_NE(text.find("system error " + std::to_string(code)), std::string::npos) << text;
            EXPECT_EQ(error.code(), code);
        }
    }
    // Only the command lines were traced, nothing after them.
    EXPECT_EQ(console.Text().find("Exit code"), std::string::npos);
}

TEST_F(CommandRunnerTest, DebugModeTwoTracesTheRun) {
    ctx.DebugMode = 2;
    std::string commandLine = Sh("printf 'l1\\nl2\\n'; echo l3 >&2; exit 5");
    ExecuteCommand(ctx, commandLine, true, true, kLimit);
    ExecuteCommand(ctx, "true", false, true, kLimit);
    EXPECT_EQ(console.Text(),
              "=== Debug Console [Mode: 2] ===\r\n"
              "\r\n> Excute Commands: " + commandLine + " (wait? true)"
              "\r\n"
              "\r\n   Exit code: 5"
              "\r\n   Output length: 3"
              "\r\n - l1\r\n - l2\r\n - l3"
              "\r\n> Excute Commands: true (wait? false)"
              "\r\n   Exit code: 0"
              "\r\n   Output length: 0");
}

TEST_F(CommandRunnerTest, APasswordNeverReachesTheTrace) {
    ctx.DebugMode = 2;
    const std::string password = "pw\"S3 cr\\et";
    std::string commandLine = Sh("printf 'user:%s\\n' \"$1\"; printf 'denied for %s\\n' \"$1\" >&2") + " x " + QuoteWindowsArgument(password);
    // Handed over as typed: the runner also removes the escaped form that
    // stands in the command line.
    CommandOutput output = ExecuteCommand(ctx, commandLine, true, true, kLimit, {password});
    // The caller still gets everything.
    EXPECT_EQ(output.lines, (Lines{"user:" + password, "denied for " + password}));
    EXPECT_EQ(console.Text().find("S3"), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find(" - user:"), std::string::npos);
}

TEST_F(CommandRunnerTest, OnlyTheStandardStreamsReachTheChild) {
    int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaked, 3);
    CommandOutput output = Run("[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && echo open || echo closed");
    ::close(leaked);
    EXPECT_EQ(output.lines, Lines{"closed"});
}

TEST_F(CommandRunnerTest, NotWaitingLeavesARunningChildAloneWithoutAZombie) {
    const std::string marker = dir.Path() + "ended";
    // A program started in the background with its own output: the call
    // returns when the starter's output ends.
    CommandOutput started = Run("sleep 0.3 >/dev/null 2>&1 & echo started", false);
    EXPECT_EQ(started.lines, Lines{"started"});

    // A child that closes its output and goes on running until this test
    // lets it end (through a named pipe, not after a time a slow machine
    // could pass before the runner returns).
    const std::string release = dir.Path() + "release";
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    CommandOutput running = Run("exec >&- 2>&-; read line < '" + release + "'; touch '" + marker + "'", false);
    EXPECT_EQ(running.exitCode, platform::StillActive);
    EXPECT_TRUE(running.lines.empty());
    EXPECT_FALSE(platform::FileExists(marker)) << "the runner waited for the child";
    {
        std::ofstream letGo(release);
        letGo << "go\n";
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!platform::FileExists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(platform::FileExists(marker));
    while (Zombies() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Zombies(), 0);
}

TEST_F(CommandRunnerTest, AChildThatNeverEndsIsEndedWithEverythingItStartedAtItsLimit) {
    ctx.DebugMode = 1;
    struct Case {
        const char* what;
        std::string script;
        bool wait;
    };
    // Each writes a line first (kept), and the pids of what must end.
    const std::vector<Case> cases = {
        {"a sleeper", "echo $$ > child; echo asked; exec sleep 600", false},
        {"a grandchild holding the pipes, the child waiting for it",
         "sleep 600 & echo $! > grandchild; echo $$ > child; echo asked; wait", false},
        {"a child that closed its output and runs on, waited for",
         "echo $$ > child; echo asked; exec >&- 2>&-; sleep 600", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((dir.Path() + "grandchild").c_str());
        const auto start = std::chrono::steady_clock::now();
        try {
            // Long enough for the child's first line on a loaded machine.
            Run(c.script, c.wait, std::chrono::milliseconds(1500));
            ADD_FAILURE() << "no timeout";
        } catch (const CommandTimeout& timeout) {
            EXPECT_EQ(timeout.code(), platform::TimedOutError);
            EXPECT_EQ(timeout.Program(), "sh");
            EXPECT_EQ(timeout.Seconds(), 2);  // rounded up, as the log shows it
            EXPECT_NE(std::string(timeout.what()).find("did not end within 2 s"), std::string::npos) << timeout.what();
            EXPECT_EQ(timeout.Output().lines, Lines{"asked"});
        }
        // Bounded by the limit, not by the sleep (generous: a shared machine).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_TRUE(EndsSoon(PidIn("child")));
        if (platform::FileExists(dir.Path() + "grandchild")) {
            EXPECT_TRUE(EndsSoon(PidIn("grandchild")));
        }
    }
    EXPECT_NE(console.Text().find("Timed out after 2 s"), std::string::npos) << console.Text();
}

TEST_F(CommandRunnerTest, ALimitThatLeavesTheChildRunningReturnsItsOutputSoFar) {
    CommandOutput output = Run("echo $$ > child; echo shown; exec sleep 600", false, LeaveRunningAfter(std::chrono::milliseconds(2000)));
    EXPECT_TRUE(output.leftRunning);
    EXPECT_EQ(output.lines, Lines{"shown"});
    const pid_t child = PidIn("child");
    ASSERT_TRUE(Running(child));
    ::kill(child, SIGKILL);
    EXPECT_TRUE(EndsSoon(child));
}

// A job of the user's has no time limit; the user's cancel ends it with
// everything it started, whenever that comes.
TEST_F(CommandRunnerTest, ACancelledJobEndsWithItsGrandchildAndKeepsWhatItWrote) {
    ctx.DebugMode = 1;
    struct Case {
        const char* what;
        std::string script;
        bool wait;
    };
    const std::vector<Case> cases = {
        {"a grandchild holding the pipes, the child waiting for it",
         "sleep 3600 & echo $! > grandchild; echo $$ > child; echo asked; wait", false},
        {"a child that closed its output and runs on, waited for",
         "sleep 3600 >/dev/null 2>&1 & echo $! > grandchild; echo $$ > child; echo asked; exec >&- 2>&-; wait", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((dir.Path() + "child").c_str());
        std::remove((dir.Path() + "grandchild").c_str());
        std::atomic<bool> cancel{false};
        std::thread user([&] {
            // The user cancels once the job runs, at a moment of their own.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while ((!platform::FileExists(dir.Path() + "child") || !platform::FileExists(dir.Path() + "grandchild")) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancel = true;
        });
        const auto start = std::chrono::steady_clock::now();
        try {
            Run(c.script, c.wait, UntilCancelled(&cancel));
            ADD_FAILURE() << "not cancelled";
        } catch (const CommandCancelled& cancelled) {
            EXPECT_EQ(cancelled.Program(), "sh");
            EXPECT_EQ(cancelled.Output().lines, Lines{"asked"});
        }
        user.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_TRUE(EndsSoon(PidIn("child")));
        EXPECT_TRUE(EndsSoon(PidIn("grandchild")));
    }
    EXPECT_NE(console.Text().find("Cancelled by the user"), std::string::npos) << console.Text();
}

TEST_F(CommandRunnerTest, AJobThatIsNotCancelledEndsByItself) {
    std::atomic<bool> cancel{false};
    CommandOutput output = Run("sleep 1; echo done", true, UntilCancelled(&cancel));
    EXPECT_EQ(output.lines, Lines{"done"});
    EXPECT_EQ(output.exitCode, 0);
}

TEST_F(CommandRunnerTest, ACommandWithinItsLimitIsNotCutOff) {
    // A grandchild that outlives its ended parent is left alone, as before.
    CommandOutput output = Run("sleep 600 >/dev/null 2>&1 & echo $! > grandchild; echo done", true, std::chrono::seconds(20));
    EXPECT_EQ(output.lines, Lines{"done"});
    EXPECT_FALSE(output.leftRunning);
    const pid_t grandchild = PidIn("grandchild");
    EXPECT_TRUE(Running(grandchild));
    ::kill(grandchild, SIGKILL);
}

}  // namespace
}  // namespace tv
