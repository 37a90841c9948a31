#include "ui/qt/Program.h"

#include <cstdio>

#include "app/SupportFiles.h"
#include "app/model/PromptOwner.h"
#include "app/model/UiPrompts.h"
#include "core/Context.h"
#include "core/Seams.h"
#include "platform/Platform.h"
#include "stack/Version.h"
#include "ui/qt/PanelInstance.h"
#include "ui/qt/ProgramIcon.h"
#include "ui/qt/QtPrompts.h"
#include "ui/qt/TvApplication.h"

namespace tv::ui {

StartupOutcome RunStartup(Context& ctx, StartupProgress& progress, ErrorBox& errorBox) {
    StartupOutcome outcome = StartupOutcome::Continue;
    errorBox.Guarded([&] { outcome = RunStartupSequence(ctx, progress); });
    return outcome;
}

StartupOutcome RunStartupBeforeWindow(Context& ctx, StartupProgress& progress, ErrorBox& errorBox) {
    StartupOutcome outcome = StartupOutcome::Continue;
    errorBox.Guarded([&] { outcome = tv::RunStartupBeforeWindow(ctx, progress); });
    return outcome;
}

Windows::Windows(Context& ctx, const StartupProgress& progress, ErrorBox& errorBox, model::UiPrompts* prompts,
                 TMainForm::Options options)
    : model(ctx, progress, prompts),
      portModel(ctx, errorBox),
      authModel(ctx, errorBox),
      form(model, portModel, authModel, errorBox, std::move(options)) {}

int ProgramMain(int argc, char** argv, const ProgramHooks& hooks) {
    ErrorBox errorBox;
    TvApplication app(argc, argv, errorBox);
    QApplication::setApplicationName(QString::fromLatin1(model::kProgramName));
    QApplication::setApplicationVersion(QStringLiteral(TV_VERSION_TEXT));
    QApplication::setWindowIcon(ProgramIcon());

    RealSeams seams = MakeRealSeams();
    TMainForm* mainForm = nullptr;
    QtPrompts qtPrompts([&mainForm]() -> QWidget* { return mainForm; });
    model::UiPrompts prompts(qtPrompts);
    Context ctx(*seams.spawner, *seams.clock, prompts, *seams.shell, *seams.probe, *seams.console);
    ctx.ExecutablePath = platform::ExecutablePath();
    ctx.folderRights = seams.rights.get();
    // The boxes' buttons in the window's language, not Qt's English.
    qtPrompts.SetButtonTexts([&ctx] { return model::PromptButtonTexts(ctx); });
    errorBox.SetButtonTexts([&ctx] { return model::PromptButtonTexts(ctx); });

    // One panel per bundle: a second start brings the running one forward and ends.
    PanelInstance instance(ctx.ExecutablePath.substr(0, ctx.ExecutablePath.find_last_of("/\\") + 1));
    if (instance.AlreadyRunning()) {
        std::fputs("tvpanel: this bundle's panel is already running; it was asked to come to the front.\n", stderr);
        return 0;
    }

    // Before the window only what decides whether there is one (settings,
    // language, location): fast, no child process, no service manager. When
    // the location ends the program, no window is shown and nothing is saved.
    StartupProgress progress;
    if (RunStartupBeforeWindow(ctx, progress, errorBox) == StartupOutcome::Terminate) return 0;
    InstallCrashReports(ctx);
    if (hooks.crashAfterStartup) platform::CrashOnPurpose();

    Windows windows(ctx, progress, errorBox, &prompts);
    // The long commands run on the worker: the window stays responsive.
    windows.model.SetRunWorkOnWorker(true);
    // A start or stop outside the panel shows on the stack buttons.
    windows.model.WatchServices(*seams.watch);
    mainForm = &windows.form;
    instance.Listen([&ctx, &windows] {
        ctx.console.ConsoleLog("> BringToFront", "asked by a second start");
        windows.form.BringToFront();
    });
    windows.form.show();
    // The rest of the startup on the worker, its log lines filling in.
    windows.model.CompleteStartup();
    if (hooks.onShown) hooks.onShown(windows.form);
    const int code = app.exec();
    // A command that still runs ends before the window goes; no question of
    // it is shown any more.
    windows.model.CloseWork();
    mainForm = nullptr;
    return code;
}

}  // namespace tv::ui
