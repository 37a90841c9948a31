// The composition root: the application object, the real seams, the context
// and the three windows, then the message loop.
#pragma once

#include <functional>

namespace tv::ui {

class TMainForm;

struct ProgramHooks {
    // Called once the main window has been shown (the benchmark measures the
    // start-up time with it).
    std::function<void(TMainForm&)> onShown;
};

int ProgramMain(int argc, char** argv, const ProgramHooks& hooks = {});

}  // namespace tv::ui
