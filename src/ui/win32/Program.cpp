#include "ui/win32/Program.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/Startup.h"
#include "app/SupportFiles.h"
#include "app/model/AuthDialogModel.h"
#include "app/model/MainWindowModel.h"
#include "app/model/PortDialogModel.h"
#include "app/model/UiPrompts.h"
#include "core/Context.h"
#include "core/Seams.h"
#include "platform/Platform.h"
#include "stack/Language.h"
#include "ui/win32/ErrorBox.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/Prompts.h"

namespace tv::win {

int ProgramMain(const ProgramHooks& hooks) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);

    ErrorBox errorBox;
    RealSeams seams = MakeRealSeams();
    Context* context = nullptr;
    // The input box's buttons speak the active language.
    Win32Prompts win32Prompts([&context](const std::string& key, const std::string& defaultText) {
        return context ? Translate(*context, key, defaultText) : defaultText;
    });
    model::UiPrompts prompts(win32Prompts);
    Context ctx(*seams.spawner, *seams.clock, prompts, *seams.shell, *seams.probe, *seams.console);
    context = &ctx;
    ctx.ExecutablePath = platform::ExecutablePath();
    ctx.folderRights = seams.rights.get();

    // One panel per bundle: a second start brings the running one forward (or
    // says where it runs) and ends, before it touches any file or service of
    // the bundle.
    const std::string bundleFolder = ctx.ExecutablePath.substr(0, ctx.ExecutablePath.find_last_of("/\\") + 1);
    if (AnswerInstanceClaim(ctx, platform::ClaimBundleInstance(bundleFolder), [&bundleFolder] {
            return platform::ActivateRunningInstance(bundleFolder);
        }) == StartupOutcome::Terminate)
        return 0;

    // Before the window only what decides whether there is one (settings,
    // language, location): fast, no child process, no service manager. When
    // the location ends the program, no window is shown and nothing is saved.
    StartupProgress progress;
    StartupOutcome outcome = StartupOutcome::Continue;
    errorBox.Guarded([&] { outcome = RunStartupBeforeWindow(ctx, progress); });
    if (outcome == StartupOutcome::Terminate) return 0;
    InstallCrashReports(ctx);
    if (hooks.crashAfterStartup) platform::CrashOnPurpose();

    int exitCode = 0;
    errorBox.Guarded([&] {
        // The models, then the windows over them: the main window, then its dialogs.
        model::MainWindowModel model(ctx, progress, &prompts);
        model::PortDialogModel portModel(ctx, errorBox);
        model::AuthDialogModel authModel(ctx, errorBox);
        MainWindow form(model, portModel, authModel, errorBox);
        // The long commands run on the worker: the window stays responsive
        // (their questions and the log come back through PostToUiThread).
        model.SetRunWorkOnWorker(true);
        // A start or stop outside the panel shows on the stack buttons (the
        // watch ends when the window unbinds from the model).
        model.WatchServices(*seams.watch);

        ShowWindow(form.Handle(), SW_SHOWNORMAL);
        UpdateWindow(form.Handle());
        // The rest of the startup (versions, service status, the runtime and
        // rights checks) on the worker, its log lines filling in meanwhile.
        model.CompleteStartup();
        if (hooks.onShown) hooks.onShown(form);

        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            HWND main = form.Handle();
            if (main && (msg.hwnd == main || IsChild(main, msg.hwnd))) {
                if (TranslateAcceleratorW(main, form.Accelerators(), &msg)) continue;
                // Tab and Shift+Tab between the controls.
                if (IsDialogMessageW(main, &msg)) continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        exitCode = static_cast<int>(msg.wParam);
        // A command that still runs ends before the window unbinds (at the
        // end of this block); no question of it is shown any more.
        model.CloseWork();
    });
    return exitCode;
}

}  // namespace tv::win
