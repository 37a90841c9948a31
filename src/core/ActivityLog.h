// The activity log: the user's channel, one translated message per line.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>

#include "core/Format.h"

namespace tv {

// The main window's memo subscribes here; it reads Text() first (the backlog).
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void OnAppend(const std::string& text) = 0;
};

// Safe to write from any thread (a long command writes from the worker): each
// append reaches the text and the sink whole and in order.
class ActivityLog {
public:
    void AppendLogText(const std::string& text);
    // CR LF, then the text.
    void LogMessage(const std::string& text);
    // LogMessage of the pattern filled with args; raises FormatError.
    void LogFormat(const std::string& pattern, std::initializer_list<FormatArg> args);

    // The line being written now, for an outcome that comes after a wait.
    struct Line {
        std::size_t start = 0;  // where its text begins
    };
    Line CurrentLine() const;
    // Appends text to that line when it is still the last one; when other
    // lines came after it (a wait's progress), the line is written again
    // whole with text after it, so an operation's outcome always stands on
    // the line that began it.
    void AppendToLine(const Line& line, const std::string& text);

    // A copy of the whole text so far.
    std::string Text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    void AttachSink(ILogSink* sink) {
        std::lock_guard lock(mutex_);
        sink_ = sink;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
    ILogSink* sink_ = nullptr;
};

}  // namespace tv
