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
};

int ProgramMain(const ProgramHooks& hooks = {});

}  // namespace tv::win
