// The program's life without the window: the startup sequence up to the menu
// rules, InitSystemConfig, and the shutdown's save.
#pragma once

#include <functional>
#include <string>

#include "core/Context.h"
#include "platform/Platform.h"

namespace tv {

enum class StartupOutcome { Continue, Terminate };

// How far the startup sequence got; the window and the shutdown decide by it.
struct StartupProgress {
    bool settingsLoaded = false;  // LoadConfig returned: the settings may be written back
    bool languageLoaded = false;  // the Simplified Chinese catalogue is in place
    bool layoutResolved = false;  // the part before the window returned (location accepted, layout resolved)
    bool afterPaintStarted = false;  // the part after the first paint has begun
    bool completed = false;       // InitSystemConfig returned
};

// What a start does with its claim on the bundle (platform::ClaimBundleInstance),
// before anything else: the bundle's only panel goes on; when another panel
// of the bundle runs, the one of this session is brought to the front by
// bringRunningForward (true when it was) and this start ends quietly; a
// panel elsewhere (another session) or a name held by another program is
// told in a message, and this start ends.
StartupOutcome AnswerInstanceClaim(Context& ctx, platform::InstanceClaim claim,
                                   const std::function<bool()>& bringRunningForward);

// Steps from LoadConfig to InitSystemConfig; Terminate when the location or
// the Visual C++ runtime ends the program. Errors propagate (progress tells
// how far it got). The two halves below, one after the other.
StartupOutcome RunStartupSequence(Context& ctx, StartupProgress& progress);
StartupOutcome RunStartupSequence(Context& ctx);
// The part the window waits for, kept fast: the settings, the language, the
// control-panel line, the location rule and the layout (files only: no child
// process, no network, no service manager). Terminate: the location refused.
StartupOutcome RunStartupBeforeWindow(Context& ctx, StartupProgress& progress);
// The rest, after the window's first paint (the program runs it on the
// window's worker): the folders' rights, the Visual C++ runtime, then
// InitSystemConfig on the layout resolved before. Terminate: the runtime
// check ends the program.
StartupOutcome RunStartupAfterPaint(Context& ctx, StartupProgress& progress);
void InitSystemConfig(Context& ctx);
// The refusal of a bundle folder that holds a character it may not: the
// specified text, then the folder with that character marked, which it is,
// which characters are allowed and where to move the bundle.
std::string WrongAppLocationText(const Context& ctx, const std::string& location);

// The shutdown's part of the settings: CloseConfig when the settings were
// loaded; otherwise the documents are only released, so a settings file that
// failed to load is never overwritten with defaults.
void Shutdown(Context& ctx, const StartupProgress& progress);

}  // namespace tv
