// Every outside program is started through ExecuteCommand: output captured,
// the call traced on the debug console (passwords removed).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Context.h"

namespace tv {

// The lines of a command's output: views into the captured bytes, which the
// list (and every copy of it) keeps alive, so the text is never copied again
// to be split.
class OutputLines {
public:
    using value_type = std::string_view;
    using const_iterator = std::vector<std::string_view>::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    OutputLines() = default;
    // Standard output's lines, then standard error's. Each stream is split on
    // its own: a last standard-output line without a line end must not run
    // into the first standard-error line.
    explicit OutputLines(platform::SpawnResult&& result);

    const_iterator begin() const { return lines_.begin(); }
    const_iterator end() const { return lines_.end(); }
    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    std::string_view operator[](std::size_t i) const { return lines_[i]; }
    std::string_view front() const { return lines_.front(); }
    std::string_view back() const { return lines_.back(); }
    operator std::span<const std::string_view>() const { return lines_; }

    friend bool operator==(const OutputLines& a, const std::vector<std::string>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::shared_ptr<const platform::SpawnResult> bytes_;
    std::vector<std::string_view> lines_;
};

struct CommandOutput {
    OutputLines lines;  // standard output's lines, then standard error's
    int exitCode = 0;                // platform::StillActive when not waited for and still running
    // Only with a limit that leaves the child running: the limit passed
    // before its output ended.
    bool leftRunning = false;
};

// How long a command may take, set where it is called: the bound fits the
// tool (a version question or a status query seconds, a service start or an
// installer tens of seconds). At the bound the command and every process it
// started are ended, and CommandTimeout is raised. The panel's own questions
// to tools always have one; a job the user started has none (UntilCancelled).
struct TimeLimit {
    // Not explicit: a duration is a limit ("std::chrono::seconds(5)").
    template <typename Rep, typename Period>
    TimeLimit(std::chrono::duration<Rep, Period> bound)
        : bound(std::chrono::duration_cast<std::chrono::milliseconds>(bound)) {}
    std::chrono::milliseconds bound;
    // At the bound the program is left running instead, and its output so far
    // returned: a program the user works in (the services console), whose
    // output ends only when the user closes it.
    bool leaveRunning = false;
    // Set: the user may end the command (and what it started) by turning
    // this on; CommandCancelled is raised then.
    const std::atomic<bool>* cancel = nullptr;
};
inline TimeLimit LeaveRunningAfter(std::chrono::milliseconds bound) {
    TimeLimit limit(bound);
    limit.leaveRunning = true;
    return limit;
}
// A job the user started (a backup, their own command, a script, an
// installer that waits for the user): no clock cuts it off, however long it
// takes; it ends by itself, or when cancel turns on (nullptr: only by itself).
inline TimeLimit UntilCancelled(const std::atomic<bool>* cancel) {
    TimeLimit limit(std::chrono::milliseconds(0));
    limit.cancel = cancel;
    return limit;
}

// A command that did not end within its time limit: it was ended, with every
// process it started. Callers that can go on without its answer catch it and
// say so in the log (with the bound); others let it end their operation.
class CommandTimeout : public platform::SystemError {
public:
    CommandTimeout(const std::string& what, std::string program, std::chrono::milliseconds limit,
                   CommandOutput output)
        : platform::SystemError(what, platform::TimedOutError),
          program_(std::move(program)),
          limit_(limit),
          output_(std::move(output)) {}
    // The program's file name as the command line names it ("php.exe", "sc").
    const std::string& Program() const { return program_; }
    // The bound in whole seconds, as the log shows it.
    int Seconds() const { return static_cast<int>((limit_.count() + 999) / 1000); }
    // What it wrote before it was ended.
    const CommandOutput& Output() const { return output_; }

private:
    std::string program_;
    std::chrono::milliseconds limit_;
    CommandOutput output_;
};

// A command the user cancelled: it was ended, with every process it started.
class CommandCancelled : public std::runtime_error {
public:
    CommandCancelled(const std::string& what, std::string program, CommandOutput output)
        : std::runtime_error(what), program_(std::move(program)), output_(std::move(output)) {}
    const std::string& Program() const { return program_; }
    // What it wrote before it was ended.
    const CommandOutput& Output() const { return output_; }

private:
    std::string program_;
    CommandOutput output_;
};

// Runs commandLine in Location within limit. secrets: texts removed from the
// console trace. Raises platform::SystemError when the program cannot be
// started, CommandTimeout when it did not end in time, CommandCancelled when
// the limit's cancel turned on.
CommandOutput ExecuteCommand(Context& ctx, const std::string& commandLine, bool wait, bool hidden, TimeLimit limit,
                             const std::vector<std::string>& secrets = {});

// ExecuteCommand of "cmd.exe /c \"" + text + "\"", not waiting, hidden.
CommandOutput RunShellCommand(Context& ctx, const std::string& text, TimeLimit limit);

}  // namespace tv
