// The composition root: the application object, the error box, the real
// seams, the context, the startup sequence, then the models and the windows
// over them, then the message loop.
#pragma once

#include <functional>
#include <memory>

#include "app/Startup.h"
#include "app/model/AuthDialogModel.h"
#include "app/model/MainWindowModel.h"
#include "app/model/PortDialogModel.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/MainForm.h"

namespace tv::ui {

// The startup sequence before any window exists; an error it raises is shown
// in the error box and ends it there (progress tells how far it got).
StartupOutcome RunStartup(Context& ctx, StartupProgress& progress, ErrorBox& errorBox);
// Only the part before the window (RunStartupBeforeWindow); the window's
// model runs the rest after the first show (CompleteStartup).
StartupOutcome RunStartupBeforeWindow(Context& ctx, StartupProgress& progress, ErrorBox& errorBox);

// The window models and the windows over a context whose startup has run, in
// the order the program makes them: the main window, then its two dialogs.
struct Windows {
    Windows(Context& ctx, const StartupProgress& progress, ErrorBox& errorBox, model::UiPrompts* prompts = nullptr,
            TMainForm::Options options = {});

    model::MainWindowModel model;
    model::PortDialogModel portModel;
    model::AuthDialogModel authModel;
    TMainForm form;
};

struct ProgramHooks {
    // Called once the main window has been shown (the benchmark measures the
    // start-up time with it).
    std::function<void(TMainForm&)> onShown;
    // The crash reporter's test: faults once the startup has run (the log is
    // kept and the reporter installed), before any window.
    bool crashAfterStartup = false;
};

int ProgramMain(int argc, char** argv, const ProgramHooks& hooks = {});

}  // namespace tv::ui
