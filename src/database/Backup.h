// Backup through the product's own script.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

// The backup folder when a success marker was seen, otherwise empty.
std::string RunBackup(Context& ctx);
// The "备份" menu command: preconditions, RunBackup, report.
void MenuItemBackupClick(Context& ctx);

}  // namespace tv
