// The debug console: an English trace, written only while DebugMode > 0.
#pragma once

#include <mutex>
#include <string>

#include "core/Seams.h"

namespace tv {

// Passed as the value, it means the label is the whole line.
inline const std::string NoValue = "`";

// Safe to write from any thread: a line is written whole.
class DebugConsole {
public:
    DebugConsole(IConsoleSink& sink, const int& debugMode) : sink_(sink), debugMode_(debugMode) {}

    void ConsoleWrite(const std::string& label, const std::string& value, bool lineBreak);
    void ConsoleLog(const std::string& label, const std::string& value) { ConsoleWrite(label, value, true); }
    // False again once the user has closed the console.
    bool IsOpen() const {
        std::lock_guard lock(mutex_);
        return open_ && sink_.Shown();
    }

private:
    mutable std::mutex mutex_;
    IConsoleSink& sink_;
    const int& debugMode_;
    bool open_ = false;
};

inline std::string BoolText(bool value, const std::string& trueText, const std::string& falseText) {
    return value ? trueText : falseText;
}

}  // namespace tv
