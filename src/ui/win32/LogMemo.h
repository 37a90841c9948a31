// The activity log's side of the memo: texts arrive as UTF-8 with CR LF (a
// CR that ends one append may meet its LF in the next); they are collected
// and appended to the edit control once per turn of the message loop, at the
// end, so a long log costs no more per line than a short one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/win32/Win.h"

namespace tv::win {

class LogMemo {
public:
    // post: asks for Flush on the next turn of the message loop.
    LogMemo(HWND edit, std::function<void()> post) : edit_(edit), post_(std::move(post)) {}

    void Append(std::string_view utf8);
    // Puts the collected text into the control and scrolls to its end.
    void Flush();
    bool Pending() const { return !pending_.empty(); }

private:
    Edit edit_;
    std::function<void()> post_;
    std::wstring pending_;
    bool pendingLineFeed_ = false;
    bool flushQueued_ = false;
};

// Line ends of a log text as the edit control shows them (CR LF); carry
// remembers a CR at the very end, whose LF may start the next text.
std::wstring EditLineEnds(std::wstring_view text, bool& carry);

}  // namespace tv::win
