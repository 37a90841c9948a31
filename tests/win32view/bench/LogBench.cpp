// The memo's append cost. The window model hands the view the log lines a
// long command writes as one text per turn of the message loop, and the view
// appends it at the end of the edit control in one EM_REPLACESEL, without
// setting the whole text again: 100,000 lines in one burst cost about ten
// times what 10,000 do, not a hundred.
// --per-turn also appends every line on its own, as when lines come one click
// at a time: each append then costs what the edit control charges for text
// of that length (Wine's control rescans its text).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/win32/Win.h"

namespace {

// Appends count lines (a progress line and its outcome each, as the start
// flow writes them); perAppend: lines per append (0: all in one).
double Run(int count, int perAppend) {
    HWND frame = CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
                                580, 380, frame, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    const tv::win::Edit memo(edit);
    auto append = [&memo](const std::string& text) {
        memo.Append(tv::win::Wide(text));
        memo.ScrollToEnd();
    };
    const auto start = std::chrono::steady_clock::now();
    std::string burst;
    for (int i = 0; i < count; ++i) {
        burst += "\r\n正在启动服务：apachetv(P80)...端口:80...";
        burst += "成功启动服务，端口号为：80";
        if (perAppend && i % perAppend == perAppend - 1) {
            append(burst);
            burst.clear();
        }
    }
    if (!burst.empty()) append(burst);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const int lines = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    if (lines != count + 1) std::fprintf(stderr, "memo holds %d lines, expected %d\n", lines, count + 1);
    DestroyWindow(frame);
    return ms;
}

// The fastest of three runs: other work on the machine only ever adds time.
double Best(int count, int perAppend) {
    double best = Run(count, perAppend);
    for (int i = 1; i < 3; ++i) best = std::min(best, Run(count, perAppend));
    return best;
}

void Report(const char* mode, int small, int large, int perAppend) {
    const double a = Best(small, perAppend), b = Best(large, perAppend);
    std::printf("%s: %d lines %.1f ms (%.2f us/line), %d lines %.1f ms (%.2f us/line), ratio %.1f for %dx the lines\n",
                mode, small, a, a * 1000 / small, large, b, b * 1000 / large, b / a, large / small);
}

}  // namespace

int main(int argc, char** argv) {
    Run(1000, 0);  // warm-up
    Report("lines in one burst", 10000, 100000, 0);
    if (argc > 1 && std::strcmp(argv[1], "--per-turn") == 0) Report("an append per line", 1000, 10000, 1);
    return 0;
}
