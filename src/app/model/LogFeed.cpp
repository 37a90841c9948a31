/*
 * Carries log text to a callback with its line breaks converted. Append shows the text directly or
 * adds it to pending_, which a posted Flush empties. The mutex covers just the queue and its flag;
 * conversion and delivery run after it is released, so deliver_ may append again without deadlock.
 */
#include "app/model/LogFeed.h"

#include "app/model/Worker.h"

namespace tv::model {

std::string ConvertLineBreaks(std::string_view text, std::string_view lineBreak, bool& carry) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            // The CR that ended the previous text has already been written as a break: "a\r" then
            // "\nb" gives one break, not two.
            if (carry) {
                carry = false;
                continue;
            }
            out += lineBreak;
        } else if (c == '\r') {
            out += lineBreak;
            if (i + 1 < text.size()) {
                if (text[i + 1] == '\n') ++i;
            } else {
                // Skips the reset at the loop's end, which would clear carry.
                carry = true;
                continue;
            }
        } else {
            out += c;
        }
        carry = false;
    }
    return out;
}

void LogFeed::Append(const std::string& text) {
    std::unique_lock lock(mutex_);
    if (worker_.OnUiThread() && pending_.empty()) {
        lock.unlock();
        Show(text);
        return;
    }
    // In order behind what waits, on the user-interface thread, one burst at a time.
    pending_ += text;
    if (flushQueued_) return;
    flushQueued_ = true;
    if (!worker_.Post([this] { Flush(); })) {
        // No view: the next one reads the backlog.
        pending_.clear();
        flushQueued_ = false;
    }
}

void LogFeed::Flush() {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        text.swap(pending_);
        flushQueued_ = false;
    }
    // Empty when Reset dropped the text after this task was posted.
    if (!text.empty()) Show(text);
}

void LogFeed::Reset(std::string lineBreak) {
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
        flushQueued_ = false;
    }
    lineBreak_ = std::move(lineBreak);
    // A CR from the old view's text must not swallow an LF that starts the new one's.
    carry_ = false;
}

void LogFeed::Show(const std::string& text) {
    const std::string converted = ConvertLineBreaks(text, lineBreak_, carry_);
    if (!converted.empty()) deliver_(converted);
}

}  // namespace tv::model
