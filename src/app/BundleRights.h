// The check at startup that the bundle may be trusted: the panel runs its
// programs as an administrator and registers two of them as LocalSystem
// services, so every file and folder of the bundle, and the folders that hold
// it, must be changeable by administrators alone.
#pragma once

#include "core/Context.h"

namespace tv {

// Walks the bundle's tree and the folders above it (ctx.folderRights;
// nothing when unset; AccessRights.h holds the rules). The log names the
// first few objects others may change (or own) with the accounts, and how
// many more; links inside the bundle (never followed); descriptors that
// cannot be read, with the system's reason (never a pass); and folders above
// that let others rename or replace the bundle, with the remedy of moving it
// into a folder an administrator made. When the tree itself is at fault the
// user is offered its protection (nothing is changed without a yes), and the
// tree is checked again after it; faults the protection cannot mend (links,
// folders above) are shown. A volume that keeps no rights is reported as one
// the panel cannot protect.
void CheckBundleRights(Context& ctx);

}  // namespace tv
