// The memo's append cost: the activity log appends at the end of the edit
// control without setting the whole text again, so 100,000 lines cost about
// ten times what 10,000 do, not a hundred. Prints figures (best of three).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "ui/win32/LogMemo.h"
#include "ui/win32/Win.h"

namespace {

double Run(int lines) {
    HWND frame = CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
                                580, 380, frame, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    // The log flushes once per message-loop turn; a turn here carries the
    // lines of one flow step (ten).
    tv::win::LogMemo memo(edit, {});
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) {
        memo.Append("\r\n正在启动服务：apachetv(P8080)... line " + std::to_string(i));
        if (i % 10 == 9) memo.Flush();
    }
    memo.Flush();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    DestroyWindow(frame);
    return seconds;
}

}  // namespace

int main() {
    double small = 1e9, large = 1e9;
    for (int round = 0; round < 3; ++round) {
        small = std::min(small, Run(10000));
        large = std::min(large, Run(100000));
    }
    std::printf("log append, 10k lines:  %.3f s (%.1f us/line)\n", small, small / 10000 * 1e6);
    std::printf("log append, 100k lines: %.3f s (%.1f us/line)\n", large, large / 100000 * 1e6);
    std::printf("ratio 100k/10k: %.1f (linear: 10)\n", large / small);
    return 0;
}
