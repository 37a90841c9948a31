/*
 * Grows the log's text under one mutex, so the sink gets the appends in the order the text holds
 * them. The mutex stays held while the sink and the keeper run, and it is not recursive: neither
 * may call back into the log.
 */
#include "core/ActivityLog.h"

#include "core/Text.h"

namespace tv {

std::string SecretList::Mask(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return MaskSecrets(text, secrets_);
}

void ActivityLog::AppendLocked(const std::string& text) {
    text_ += text;
    if (sink_) sink_->OnAppend(text);
}

void ActivityLog::AppendLogText(const std::string& text) {
    std::lock_guard lock(mutex_);
    AppendLocked(text);
    if (!keeper_) return;
    const std::string notice = keeper_->Keep(text);
    // AppendLocked, since AppendLogText would lock the mutex again and hand the notice back to the
    // keeper.
    if (!notice.empty()) AppendLocked("\r\n" + notice);
}

void ActivityLog::AttachKeeper(std::unique_ptr<ILogKeeper> keeper) {
    std::lock_guard lock(mutex_);
    keeper_ = std::move(keeper);
    if (!keeper_) return;
    const std::string notice = keeper_->Keep(text_);
    if (!notice.empty()) AppendLocked("\r\n" + notice);
}

void ActivityLog::LogMessage(const std::string& text) { AppendLogText("\r\n" + text); }

ActivityLog::Line ActivityLog::CurrentLine() const {
    std::lock_guard lock(mutex_);
    const std::size_t lineBreak = text_.rfind("\r\n");
    return Line{lineBreak == std::string::npos ? 0 : lineBreak + 2};
}

void ActivityLog::AppendToLine(const Line& line, const std::string& text) {
    std::string appended;
    {
        std::lock_guard lock(mutex_);
        // No line break after the start means the line is still the last one. With "\r\nab\r\ncd"
        // and start 2, end is 4, so "ab" is written again on a new line, followed by text.
        const std::size_t end = line.start <= text_.size() ? text_.find("\r\n", line.start) : std::string::npos;
        if (line.start > text_.size() || end == std::string::npos)
            appended = text;
        else
            appended = "\r\n" + text_.substr(line.start, end - line.start) + text;
        text_ += appended;
        if (sink_) sink_->OnAppend(appended);
    }
}

void ActivityLog::LogFormat(const std::string& pattern, std::initializer_list<FormatArg> args) {
    LogMessage(FormatText(pattern, args));
}

}  // namespace tv
