/*
 * Builds the program's long-lived objects as locals of one function and then runs the message
 * loop. Later objects hold references to earlier ones, so the order of construction matters, and
 * destruction runs in reverse: the dialogs go first, then the form, then the context they use. A
 * start that finds the panel already running, or a form that asks to end, returns 0 before the
 * loop begins.
 */
#include "ui/Program.h"

#include <cstdio>

#include "core/Context.h"
#include "core/Seams.h"
#include "platform/Platform.h"
#include "ui/AuthConfigDialog.h"
#include "ui/ConfigPortDialog.h"
#include "ui/MainForm.h"
#include "ui/PanelInstance.h"
#include "ui/ProgramIcon.h"
#include "ui/QtPrompts.h"
#include "ui/TvApplication.h"

namespace tv::ui {

int ProgramMain(int argc, char** argv, const ProgramHooks& hooks) {
    TvApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tvpanel"));
    QApplication::setApplicationVersion(QStringLiteral("1.3.3"));
    QApplication::setWindowIcon(ProgramIcon());

    RealSeams seams = MakeRealSeams();
    TMainForm* mainForm = nullptr;
    // The pointer is captured by reference and read at each prompt, so one raised while the form
    // is still being constructed, or hidden, gets no parent window.
    QtPrompts prompts([&mainForm]() -> QWidget* { return mainForm && mainForm->isVisible() ? mainForm : nullptr; });
    Context ctx(*seams.spawner, *seams.clock, prompts, *seams.shell, *seams.probe, *seams.console);
    ctx.ExecutablePath = platform::ExecutablePath();

    // One panel per bundle: a second start brings the running one forward and ends.
    PanelInstance instance(ctx.ExecutablePath.substr(0, ctx.ExecutablePath.find_last_of("/\\") + 1));
    if (instance.AlreadyRunning()) {
        std::fputs("tvpanel: this bundle's panel is already running; it was asked to come to the front.\n", stderr);
        return 0;
    }

    // Creating the main window runs the startup sequence, before the dialogs exist.
    TMainForm form(ctx);
    mainForm = &form;
    // The dialogs are stack objects with a Qt parent: declared after the form, they are destroyed
    // before it and leave its child list, so it does not delete them.
    TConfigPortDialog portDialog(ctx, &form);
    TAuthConfigDialogForm authDialog(ctx, &form);
    form.SetDialogs(&portDialog, &authDialog);
    if (form.TerminateRequested()) return 0;
    instance.Listen([&ctx, &form] {
        ctx.console.ConsoleLog("> BringToFront", "asked by a second start");
        form.BringToFront();
    });

    form.show();
    if (hooks.onShown) hooks.onShown(form);
    return app.exec();
}

}  // namespace tv::ui
