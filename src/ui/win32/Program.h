// The composition root of the Windows program: the real seams, the context,
// the three windows (the startup sequence runs while the main window is
// created, before the dialogs exist), then the message loop.
#pragma once

#include <functional>

namespace tv::win {

class MainWindow;

struct ProgramHooks {
    // Called once the main window has been shown (the view tests start there).
    std::function<void(MainWindow&)> onShown;
    // The crash reporter's test: faults once the startup has run (the log is
    // kept and the reporter installed), before any window.
    bool crashAfterStartup = false;
};

int ProgramMain(const ProgramHooks& hooks = {});

}  // namespace tv::win
