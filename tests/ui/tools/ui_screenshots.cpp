// Grabs the main window (in each language, stopped and running)
// and both dialogs into PNG files, on the offscreen platform with a scripted
// bundle. scripts/screenshots.sh builds and runs it.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "../UiWorld.h"

using namespace tv;
using namespace tv::test;
using namespace tv::ui;

namespace {

// Runs the pending events once before grabbing, so that layout and text changes queued by show()
// or a click are in the picture. grab() renders the widget itself, which is why no real screen is
// needed. The path goes to stdout only after the file was written; a failure goes to stderr and
// comes back as false.
bool Save(QWidget& widget, const QString& path) {
    QCoreApplication::processEvents();
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The main window in a language, stopped or after a start.
bool MainWindow(const QString& folder, const std::string& language, bool running) {
    UiSetup setup;
    setup.userConfig = "{ \"language\" : \"" + language +
                       "\", \"ApacheAuthAccount\" : \"tarvo\", \"ApacheAuthPassword\" : \"q7Vf2kLm9Xa\" }";
    UiProgram program(setup);
    program.Show();
    // Nothing here waits for the start: Save runs one round of events and grabs, so the picture
    // shows the state the click has left by then.
    if (running) program.ui->ButtonRun->click();
    // For example, "en" after a start gives main-en-running.png.
    const QString name = QStringLiteral("main-%1-%2.png")
                             .arg(QString::fromStdString(language), running ? "running" : "stopped");
    return Save(*program.form, folder + "/" + name);
}

// One program serves both dialogs. They are opened with show(), which returns at once, so the
// picture can be taken while the dialog is up; the first is closed before the second opens.
bool Dialogs(const QString& folder, const std::string& language) {
    UiSetup setup;
    setup.userConfig = "{ \"language\" : \"" + language +
                       "\", \"ApacheAuthAccount\" : \"tarvo\", \"ApacheAuthPassword\" : \"q7Vf2kLm9Xa\" }";
    UiProgram program(setup);
    program.Show();
    const QString suffix = QString::fromStdString(language) + ".png";
    program.portDialog->show();
    bool ok = Save(*program.portDialog, folder + "/port-dialog-" + suffix);
    program.portDialog->close();
    program.authDialog->show();
    ok = Save(*program.authDialog, folder + "/account-dialog-" + suffix) && ok;
    program.authDialog->close();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while it is being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const char* language : {"zh_cn", "zh_tw", "en"}) {
        // The call stands left of "&& ok" so that an earlier failure doesn't skip the remaining
        // pictures: all twelve are tried (three languages, two window states and two dialogs
        // each), and one failure still makes the exit code 1.
        for (bool running : {false, true}) ok = MainWindow(folder, language, running) && ok;
        ok = Dialogs(folder, language) && ok;
    }
    return ok ? 0 : 1;
}
