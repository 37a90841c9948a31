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
#include <thread>
#include <algorithm>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QTest>

#include "platform/Platform.h"
#include "support/Fakes.h"
#include "ui/qt/MainForm.h"
#include "ui/qt/Program.h"

using namespace tv;

namespace {

double MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Appends count lines (a progress line and its outcome each). burst: written
// by a long command on the worker thread, the memo takes them as the window
// model hands them over when the event loop runs; otherwise written on the
// user-interface thread with the event loop running after every line, as
// when lines come one click at a time.
double AppendLines(int count, bool burst) {
    test::FakeWorld world;
    ui::TMainForm::Options options;
    options.trayAvailable = [] { return false; };
    ui::ErrorBox errorBox;
    StartupProgress noStartup;
    ui::Windows windows(world.ctx, noStartup, errorBox, nullptr, options);
    ui::TMainForm& form = windows.form;
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    const auto start = std::chrono::steady_clock::now();
    auto write = [&world](int lines, bool eventLoop) {
        for (int i = 0; i < lines; ++i) {
            world.ctx.log.LogMessage("正在启动服务：apachetv(P80)...端口:80...");
            world.ctx.log.AppendLogText("成功启动服务，端口号为：80");
            if (eventLoop) QCoreApplication::processEvents();
        }
    };
    if (burst)
        std::thread([&] { write(count, false); }).join();
    else
        write(count, true);
    QCoreApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (form.findChild<QPlainTextEdit*>("MemoMessager")->document()->blockCount() != count + 1) std::fprintf(stderr, "memo lost lines\n");
    return ms;
}

// The fastest of five runs: other work on the machine only ever adds time.
double Best(int count, bool burst) {
    double best = AppendLines(count, burst);
    for (int i = 1; i < 5; ++i) best = std::min(best, AppendLines(count, burst));
    return best;
}

int MemoBench(int argc, char** argv, bool perLine) {
    QApplication app(argc, argv);
    AppendLines(1000, true);  // warm-up
    std::vector<bool> modes{true};
    if (perLine) modes.push_back(false);
    for (bool burst : modes) {
        const double small = Best(10000, burst);
        const double large = Best(100000, burst);
        const char* mode = burst ? "lines of a command on the worker" : "event loop after each line";
        std::printf("memo (%s),  10,000 lines: %9.1f ms (best of 5)\n", mode, small);
        std::printf("memo (%s), 100,000 lines: %9.1f ms (best of 5, %.1fx; linear is 10x)\n", mode, large, large / small);
    }
    return 0;
}

// A bundle whose tools are one-line shell scripts, and "sc" on PATH answering
// that no service is installed: the start-up runs every step for real, but no
// tool costs more than starting a shell.
struct FastBundle {
    test::TempDir temp;
    std::string root = temp.Path() + "bundle/";
    std::string bin = temp.Path() + "bin/";

    // path: below the temporary folder.
    void Script(const std::string& path, const std::string& body) const {
        temp.WriteScript(path.substr(temp.Path().size()), body);
    }

    explicit FastBundle(const char* program) {
        namespace fs = std::filesystem;
        fs::create_directories(root + "runner/languages");
        for (const char* code : {"zh_cn", "zh_tw", "en"})
            fs::copy_file(fs::path(TV_SOURCE_DIR) / "bundle/runner/languages" / (std::string(code) + ".ini"),
                          root + "runner/languages/" + code + ".ini");
        temp.Write("bundle/runner/config.ini", "[product]\r\nid = tarvo\r\ntitle = Tarvo\r\nmain = tarvo/\r\n");
        temp.Write("bundle/runner/res/php/php.ini", "mysqli.default_port = %MYSQL_PORT%\r\n");
        temp.Write("bundle/runner/res/apache/conf/httpd.conf", "Listen %APACHE_PORT%\r\nServerRoot %APACHE_DIR%\r\n");
        temp.Write("bundle/runner/res/mysql/my.ini", "[mysqld]\r\nport = %MYSQL_PORT%\r\n");
        for (const char* name : {"default", "adminer", "htdocs", "pro"})
            temp.Write(std::string("bundle/runner/res/tvaccess/") + name + ".tvaccess", "%AUTH_CONFIG%\r\n");
        temp.Write("bundle/tarvo/config/my.php", "<?php\r\n$config->db->port = '3306';\r\n");
        for (const char* folder : {"apache/auth", "apache/conf", "mysql", "php", "adminer", "htdocs", "tarvo/www"})
            fs::create_directories(root + folder);
        Script(root + "runner/vc_detector_x86.bat", "echo INSTALLED");
        Script(root + "php/php.exe", "echo 'PHP 8.2.7 (cli)'");
        Script(root + "apache/bin/httpd.exe", "echo 'Server version: Apache/2.4.57 (Win32)'");
        Script(root + "mysql/bin/mysqld.exe", "echo 'mysqld  Ver 10.11.4-MariaDB'");
        Script(root + "apache/bin/htpasswd.exe", "echo \"$3:\\$apr1\\$x\" > \"$2\"; echo \"Adding password for user $3\"");
        Script(bin + "sc", "printf '[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\\r\\n\\r\\n"
                           "The specified service does not exist as an installed service.\\r\\n'; exit 1060");
        fs::copy_file(program, root + "tvpanel");
    }
};

// Starts the program (this executable copied into the bundle) and reads the
// time it took to show its window.
double StartupOnce(const FastBundle& bundle) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QString::fromStdString(bundle.bin) + ":" + env.value("PATH"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    const double start = MonotonicMs();
    child.start(QString::fromStdString(bundle.root + "tvpanel"),
                {"--startup-child", QString::number(start, 'f', 3)});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::fprintf(stderr, "startup run failed: %s\n", child.readAllStandardError().constData());
        child.kill();
        child.waitForFinished();
        return -1;
    }
    return child.readAllStandardOutput().trimmed().toDouble();
}

int StartupBench(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FastBundle bundle(argv[0]);
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(StartupOnce(bundle));
    std::sort(runs.begin(), runs.end());
    if (runs.front() < 0) return 1;
    std::printf("process start to window shown (fast stand-in tools): %.1f ms median of 5 (%.1f .. %.1f)\n",
                runs[2], runs.front(), runs.back());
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
        hooks.onShown = [parentStart](ui::TMainForm& form) {
            // Measured once the event loop has run, so the window has been
            // exposed and painted.
            QTimer::singleShot(0, &form, [parentStart] {
                std::printf("%.3f\n", MonotonicMs() - parentStart);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        };
        return ui::ProgramMain(childArgc, argv, hooks);
    }
    const bool perLine = argc >= 2 && std::strcmp(argv[1], "--per-line") == 0;
    if (int status = MemoBench(argc, argv, perLine)) return status;
    return StartupBench(argc, argv);
}
