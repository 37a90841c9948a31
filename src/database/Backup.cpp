#include "database/Backup.h"

#include "core/NotBuiltYet.h"

namespace tv {

std::string RunBackup(Context&) { NotBuiltYet("RunBackup"); }
void MenuItemBackupClick(Context&) { NotBuiltYet("MenuItemBackupClick"); }

}  // namespace tv
