#include "ui/win32/Program.h"

#include <windows.h>
#include <commctrl.h>

#include "core/Context.h"
#include "core/Seams.h"
#include "platform/Platform.h"
#include "stack/Language.h"
#include "ui/win32/AuthDialog.h"
#include "ui/win32/ErrorBox.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/PortDialog.h"
#include "ui/win32/Prompts.h"

namespace tv::win {

int ProgramMain(const ProgramHooks& hooks) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);

    RealSeams seams = MakeRealSeams();
    Context* context = nullptr;
    Win32Prompts prompts([&context](const std::string& key, const std::string& defaultText) {
        return context ? Translate(*context, key, defaultText) : defaultText;
    });
    Context ctx(*seams.spawner, *seams.clock, prompts, *seams.shell, *seams.probe, *seams.console);
    context = &ctx;
    ctx.ExecutablePath = platform::ExecutablePath();

    int exitCode = 0;
    Guarded([&] {
        // Creating the main window runs the startup sequence, before the dialogs exist.
        MainWindow form(ctx, MainWindow::Options{});
        PortDialog portDialog(ctx, form.Handle());
        AuthDialog authDialog(ctx, form.Handle());
        form.SetDialogs(&portDialog, &authDialog);
        if (form.TerminateRequested()) return;

        ShowWindow(form.Handle(), SW_SHOWNORMAL);
        UpdateWindow(form.Handle());
        if (hooks.onShown) hooks.onShown(form);

        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            HWND main = form.Handle();
            if (main && (msg.hwnd == main || IsChild(main, msg.hwnd))) {
                if (TranslateAcceleratorW(main, form.Accelerators(), &msg)) continue;
                if (IsDialogMessageW(main, &msg)) continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        exitCode = static_cast<int>(msg.wParam);
    });
    return exitCode;
}

}  // namespace tv::win
