#include "tools/Scripts.h"

#include "core/NotBuiltYet.h"

namespace tv {

bool InitBat(Context&) { NotBuiltYet("InitBat"); }
std::string GetLocalIP(Context&) { NotBuiltYet("GetLocalIP"); }
void MenuItemInitBatClick(Context&) { NotBuiltYet("MenuItemInitBatClick"); }

}  // namespace tv
