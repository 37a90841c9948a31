// The product's helper-script generation and the machine's address.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

bool InitBat(Context& ctx);
std::string GetLocalIP(Context& ctx);
// The "生成脚本" menu command.
void MenuItemInitBatClick(Context& ctx);

}  // namespace tv
