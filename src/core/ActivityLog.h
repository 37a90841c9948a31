// The activity log: the user's channel, one translated message per line.
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Format.h"

namespace tv {

// The main window's memo subscribes here; it reads Text() first (the backlog).
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void OnAppend(const std::string& text) = 0;
};

// What keeps the log beyond the window (the daily file). It gets every
// append, under the log's lock and in order; it returns a notice for the
// window when something went wrong (empty otherwise); the notice is not kept.
class ILogKeeper {
public:
    virtual ~ILogKeeper() = default;
    virtual std::string Keep(const std::string& text) = 0;
};

// The texts that must never leave the window's log, whatever reads it (the
// daily file, the diagnostic report): passwords the panel knows or was given.
class SecretList {
public:
    void Add(const std::string& secret) {
        if (secret.empty()) return;
        std::lock_guard lock(mutex_);
        for (const std::string& known : secrets_)
            if (known == secret) return;
        secrets_.push_back(secret);
    }
    std::vector<std::string> All() const {
        std::lock_guard lock(mutex_);
        return secrets_;
    }
    // The text with each secret replaced by a mark.
    std::string Mask(const std::string& text) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> secrets_;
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
    // From now on the log is kept: the keeper gets the text so far, then
    // every append.
    void AttachKeeper(std::unique_ptr<ILogKeeper> keeper);

    SecretList& Secrets() { return secrets_; }
    const SecretList& Secrets() const { return secrets_; }

private:
    void AppendLocked(const std::string& text);

    mutable std::mutex mutex_;
    std::string text_;
    ILogSink* sink_ = nullptr;
    std::unique_ptr<ILogKeeper> keeper_;
    SecretList secrets_;
};

}  // namespace tv
