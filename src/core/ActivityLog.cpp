#include "core/ActivityLog.h"

namespace tv {

void ActivityLog::AppendLogText(const std::string& text) {
    std::lock_guard lock(mutex_);
    text_ += text;
    if (sink_) sink_->OnAppend(text);
}

void ActivityLog::LogMessage(const std::string& text) { AppendLogText("\r\n" + text); }

void ActivityLog::LogFormat(const std::string& pattern, std::initializer_list<FormatArg> args) {
    LogMessage(FormatText(pattern, args));
}

}  // namespace tv
