// Start and stop of the whole stack, the removal of both services from the
// menu, and the stack buttons' states.
#pragma once

#include "core/Context.h"
#include "core/View.h"

namespace tv {

bool StartAllServices(Context& ctx);
bool StopAllServices(Context& ctx);

// The buttons of a state with their translated captions.
StackButtons ComputeStackButtons(const Context& ctx, StackState state);
// Applies a state to the main window, when one is attached.
void ShowStackState(Context& ctx, StackState state);
// The state the recorded service statuses indicate: running when both are
// "running", else stopped.
StackState RecordedStackState(const Context& ctx);

// The Start and Stop buttons' handlers, without the window: busy cursor,
// starting/stopping state, the flow, the final state.
void ButtonRunClick(Context& ctx);
void ButtonStopClick(Context& ctx);

// The "卸载服务" menu command: removes both services, shows the stack stopped.
void UninstallServicesCommand(Context& ctx);

}  // namespace tv
