// Photographs the main window on a real X server (Xvfb) while a Start runs
// on the worker: once Apache's start has begun and once MySQL's, each
// picture showing the log lines written so far and the starting state.
// scripts/screenshots.sh runs it under xvfb-run.
//
//   ui_during_start OUTPUT_FOLDER
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "../UiWorld.h"

using namespace tv;
using namespace tv::test;

namespace {

// Holds the flow before the named command lines until the test lets it go.
struct Gates {
    std::mutex mutex;
    std::condition_variable changed;
    std::string waitingAt;  // the command line the flow waits before
    int opened = 0;         // how many gates were let go

    void Pass(const std::string& line, int index) {
        std::unique_lock lock(mutex);
        waitingAt = line;
        changed.notify_all();
        changed.wait(lock, [&] { return opened > index; });
        waitingAt.clear();
    }
    std::string WaitingAt() {
        std::lock_guard lock(mutex);
        return waitingAt;
    }
    void Open() {
        std::lock_guard lock(mutex);
        ++opened;
        changed.notify_all();
    }
};

// Runs the event loop until the condition holds or ten seconds passed.
bool Pump(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // Let the window paint what it got.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return true;
}

// The window as the X server shows it (the root window, cropped to the frame).
bool Photograph(QWidget& window, const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect frame = window.frameGeometry();
    QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_during_start OUTPUT_FOLDER (on an X server, e.g. under xvfb-run)\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    UiSetup setup;
    setup.userConfig = "{ \"ApacheAuthAccount\" : \"tarvo\", \"ApacheAuthPassword\" : \"q7Vf2kLm9Xa\" }";
    UiProgram program(setup);
    program.windows->model.SetRunWorkOnWorker(true);
    Gates gates;
    const std::vector<std::string> stops = {"net start apachetv", "net start mysqltv"};
    auto services = program.world.spawner.handler;
    program.world.spawner.handler = [&](const platform::SpawnRequest& request, ScriptedSpawner::Reply& reply) {
        for (std::size_t i = 0; i < stops.size(); ++i)
            if (request.commandLine == stops[i]) gates.Pass(stops[i], int(i));
        return services(request, reply);
    };
    program.form->show();
    if (!Pump([&] { return program.form->isVisible(); })) return 1;

    program.ui->ButtonRun->click();
    bool ok = true;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const std::string stop = stops[i];
        if (!Pump([&] { return gates.WaitingAt() == stop; })) {
            std::fprintf(stderr, "the start never reached \"%s\"\n", stop.c_str());
            return 1;
        }
        ok = Photograph(*program.form, folder + QStringLiteral("/main-during-start-%1.png").arg(i + 1)) && ok;
        gates.Open();
    }
    if (!Pump([&] { return !program.windows->model.WorkRunning(); })) return 1;
    ok = Photograph(*program.form, folder + QStringLiteral("/main-during-start-3-done.png")) && ok;
    return ok ? 0 : 1;
}
