// The activity log's way into the main window's memo. Text written on the
// user-interface thread reaches the view at once; text written on other
// threads is collected and reaches it in order, a burst at a time, through
// one posted task (the memo lays its last line out again at every insertion,
// so a burst is one insertion). The views insert what they are given.
//
// Log text breaks lines with CR LF; a line may go on in the next append. The
// view gets every line break (CR LF, a lone CR, a lone LF) as its memo wants
// it, also a CR LF split across two appends.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tv::model {

class Worker;

// The line breaks of text as lineBreak; carry remembers a CR at the very
// end, whose LF may start the next text.
std::string ConvertLineBreaks(std::string_view text, std::string_view lineBreak, bool& carry);

class LogFeed {
public:
    // deliver: hands text to the view (user-interface thread).
    LogFeed(Worker& worker, std::function<void(const std::string&)> deliver)
        : worker_(worker), deliver_(std::move(deliver)) {}

    // Any thread: text the activity log appended.
    void Append(const std::string& text);
    // User-interface thread: a view binds (or none): what waits is dropped
    // (the new view reads the log's backlog), and its memo takes lineBreak.
    void Reset(std::string lineBreak);
    // User-interface thread: text straight to the view (the backlog).
    void Show(const std::string& text);

private:
    void Flush();

    Worker& worker_;
    std::function<void(const std::string&)> deliver_;
    std::mutex mutex_;
    std::string pending_;      // guarded by mutex_
    bool flushQueued_ = false;  // guarded by mutex_
    // User-interface thread only.
    std::string lineBreak_ = "\r\n";
    bool carry_ = false;
};

}  // namespace tv::model
