// Prints how long the main window's memo takes to receive 10,000 and 100,000
// activity-log lines (the cost per line must not grow with the log), and the
// time from process start to the main window shown, on a bundle whose tools
// are fast stand-ins.
//
//   ui_bench              the figures
//   ui_bench --per-line   also with the event loop running after every line
//                         (slow: it repaints the memo 110,000 times)
//   ui_bench --startup-child START   (internal: the measured program run)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <algorithm>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "platform/Platform.h"
#include "support/Fakes.h"
#include "ui/MainForm.h"
#include "ui/Program.h"

using namespace tv;

namespace {

double MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Appends count lines (a progress line and its outcome each). burst: all in
// one handler, the memo takes them when the event loop runs; otherwise the
// event loop runs after every line, as when lines come one click at a time.
double AppendLines(int count, bool burst) {
    test::FakeWorld world;
    ui::TMainForm::Options options;
    options.runStartup = false;
    options.trayAvailable = [] { return false; };
    ui::TMainForm form(world.ctx, options);
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        world.ctx.log.LogMessage("正在启动服务：apachetv(P80)...端口:80...");
        world.ctx.log.AppendLogText("成功启动服务，端口号为：80");
        if (!burst) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (form.MemoMessager->document()->blockCount() != count + 1) std::fprintf(stderr, "memo lost lines\n");
    return ms;
}

double Median(int count, bool burst) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(AppendLines(count, burst));
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

int MemoBench(int argc, char** argv, bool perLine) {
    QApplication app(argc, argv);
    AppendLines(1000, true);  // warm-up
    std::vector<bool> modes{true};
    if (perLine) modes.push_back(false);
    for (bool burst : modes) {
        const double small = Median(10000, burst);
        const double large = Median(100000, burst);
        const char* mode = burst ? "lines from one handler" : "event loop after each line";
        std::printf("memo (%s),  10,000 lines: %9.1f ms\n", mode, small);
        std::printf("memo (%s), 100,000 lines: %9.1f ms  (%.1fx; linear is 10x)\n", mode, large, large / small);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--startup-child") == 0) {
        // The program as main.cpp runs it; it reports when the window shows.
        const double parentStart = std::stod(argv[2]);
        int childArgc = 1;
        ui::ProgramHooks hooks;
        hooks.onShown = [parentStart](ui::TMainForm&) {
            std::printf("%.3f\n", MonotonicMs() - parentStart);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        };
        return ui::ProgramMain(childArgc, argv, hooks);
    }
    const bool perLine = argc >= 2 && std::strcmp(argv[1], "--per-line") == 0;
    return MemoBench(argc, argv, perLine);
}
