#include "tools/MenuCommands.h"

#include "core/NotBuiltYet.h"

namespace tv {

std::string VisitAddress(const Context&, bool) { NotBuiltYet("VisitAddress"); }
void ButtonVisitClick(Context&) { NotBuiltYet("ButtonVisitClick"); }
void MenuItemDatabaseClick(Context&) { NotBuiltYet("MenuItemDatabaseClick"); }
std::string LinkAddress(const Context&, LinkKind) { NotBuiltYet("LinkAddress"); }
void OpenLink(Context&, LinkKind) { NotBuiltYet("OpenLink"); }
std::string LogFolderPath(const Context&, LogFolder) { NotBuiltYet("LogFolderPath"); }
void OpenLogFolder(Context&, LogFolder) { NotBuiltYet("OpenLogFolder"); }
void MenuItemViewServiceClick(Context&) { NotBuiltYet("MenuItemViewServiceClick"); }
void MenuItemRunCommandsClick(Context&) { NotBuiltYet("MenuItemRunCommandsClick"); }

}  // namespace tv
