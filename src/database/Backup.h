// Backup through the product's own script.
#pragma once

#include <string>
#include <vector>

#include "core/Context.h"

namespace tv {

// What a run of the backup script saved.
struct BackupOutcome {
    std::string folder;  // this month's backup folder when a part was saved, otherwise empty
    bool databaseSaved = false;
    bool filesSaved = false;
    bool cancelled = false;  // the user cancelled it: the script was ended
};

// Runs the product's backup script and reports each part in the log.
BackupOutcome RunBackupParts(Context& ctx);
// The backup folder when a success marker was seen, otherwise empty.
std::string RunBackup(Context& ctx);
// The "备份" menu command: preconditions, RunBackup, report.
void MenuItemBackupClick(Context& ctx);

// The folder a backup made on that date goes to: the product folder, "backup"
// and yyyymm, without a trailing separator.
std::string BackupFolder(const Context& ctx, const platform::LocalTime& date);

}  // namespace tv
