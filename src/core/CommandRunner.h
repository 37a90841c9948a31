// Every outside program is started through ExecuteCommand: output captured,
// the call traced on the debug console (passwords removed).
#pragma once

#include <algorithm>
#include <memory>
#include <span>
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
};

// Runs commandLine in Location. secrets: texts removed from the console trace.
// Raises platform::SystemError when the program cannot be started.
CommandOutput ExecuteCommand(Context& ctx, const std::string& commandLine, bool wait, bool hidden,
                             const std::vector<std::string>& secrets = {});

// ExecuteCommand of "cmd.exe /c \"" + text + "\"", not waiting, hidden.
CommandOutput RunShellCommand(Context& ctx, const std::string& text);

}  // namespace tv
