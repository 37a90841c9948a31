// The check at startup that the bundle may be trusted: the panel runs its
// programs as an administrator and registers two of them as LocalSystem
// services, so the folders that hold them must be writable by administrators
// alone.
#pragma once

#include <string>
#include <vector>

#include "core/Context.h"

namespace tv {

// The folders whose programs the panel runs, from the stack layout: the
// bundle root, the runner folder (runtime detector and installer), Apache's,
// MySQL's and PHP's program folders, and the folders of the product's script
// generator and backup script. Each once, in that order.
std::vector<std::string> BundleProgramFolders(const Context& ctx);

// Reads the rights of those folders (ctx.folderRights; nothing when unset).
// Folders that others may change are named in the log with who may change
// them, and the user is offered the protection of the bundle (the root and
// every such folder); nothing is changed without a yes. A volume that keeps
// no rights is reported as one the panel cannot protect. A folder whose
// rights cannot be read is noted on the debug console.
void CheckBundleRights(Context& ctx);

}  // namespace tv
