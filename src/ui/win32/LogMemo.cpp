/*
 * Turns each lone CR, lone LF or CR LF into one CR LF and gathers the result until Flush moves it
 * to the edit control.
 */
#include "ui/win32/LogMemo.h"

namespace tv::win {

std::wstring EditLineEnds(std::wstring_view text, bool& carry) {
    std::wstring out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            // This LF completes a CR already written as CR LF: "a\r" then "\nb" gives "a\r\n",
            // then "b".
            if (carry) {
                carry = false;
                continue;
            }
            out += L"\r\n";
        } else if (c == L'\r') {
            out += L"\r\n";
            if (i + 1 < text.size()) {
                if (text[i + 1] == L'\n') ++i;
            } else {
                carry = true;
                // Skips the reset below, which would forget the CR.
                continue;
            }
        } else {
            out += c;
        }
        carry = false;
    }
    return out;
}

void LogMemo::Append(std::string_view utf8) {
    pending_ += EditLineEnds(Wide(utf8), pendingLineFeed_);
    // One post serves all appends until Flush clears the flag.
    if (!pending_.empty() && !flushQueued_ && post_) {
        flushQueued_ = true;
        post_();
    }
}

void LogMemo::Flush() {
    flushQueued_ = false;
    if (pending_.empty()) return;
    edit_.Append(pending_);
    pending_.clear();
    edit_.ScrollToEnd();
}

}  // namespace tv::win
