// The activity log: the user's channel, one translated message per line.
#pragma once

#include <initializer_list>
#include <string>

#include "core/Format.h"

namespace tv {

// The main window's memo subscribes here; it reads Text() first (the backlog).
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void OnAppend(const std::string& text) = 0;
};

class ActivityLog {
public:
    void AppendLogText(const std::string& text);
    // CR LF, then the text.
    void LogMessage(const std::string& text);
    // LogMessage of the pattern filled with args; raises FormatError.
    void LogFormat(const std::string& pattern, std::initializer_list<FormatArg> args);

    const std::string& Text() const { return text_; }
    void AttachSink(ILogSink* sink) { sink_ = sink; }

private:
    std::string text_;
    ILogSink* sink_ = nullptr;
};

}  // namespace tv
