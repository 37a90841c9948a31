/*
 * Each entry point here hands its own name to NotBuiltYet and nothing more, so the ones with a
 * return type rely on that call not returning.
 */
#include "services/StackFlow.h"

#include "core/NotBuiltYet.h"

namespace tv {

bool StartAllServices(Context&) { NotBuiltYet("StartAllServices"); }
bool StopAllServices(Context&) { NotBuiltYet("StopAllServices"); }
StackButtons ComputeStackButtons(const Context&, StackState) { NotBuiltYet("ComputeStackButtons"); }
void ShowStackState(Context&, StackState) { NotBuiltYet("ShowStackState"); }
void ButtonRunClick(Context&) { NotBuiltYet("ButtonRunClick"); }
void ButtonStopClick(Context&) { NotBuiltYet("ButtonStopClick"); }

}  // namespace tv
