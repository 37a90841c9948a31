// The small commands of the menu and the Visit button: addresses, log folders,
// the services console and the run-command console.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

// Which link a menu entry or button opens.
enum class LinkKind { Official, HelpDocument, Faq, Forum, FlowChart, Xampp };

// The Visit address (with credentials while authentication is on), and the
// same address with the password left out, for the console.
std::string VisitAddress(const Context& ctx, bool withPassword);
void ButtonVisitClick(Context& ctx);
void MenuItemDatabaseClick(Context& ctx);
// The four page keys of config.ini with the maker's address as default, and
// the two built-in addresses.
std::string LinkAddress(const Context& ctx, LinkKind kind);
// ButtonTvOfficalClick, MenuItemOfficialHelpClick, MenuItemFaqClick,
// MenuItemForumClick, MenuItemFlowChartClick and MenuItemXamppClick.
void OpenLink(Context& ctx, LinkKind kind);

// Panel: the panel's own kept activity log (runner\logs).
enum class LogFolder { Product, ProductPro, Apache, Mysql, Php, Panel };
std::string LogFolderPath(const Context& ctx, LogFolder folder);
// The handlers of the "日志" menu: the folder in the file manager, opened
// through the desktop's shell with the user's own rights.
void OpenLogFolder(Context& ctx, LogFolder folder);

// The services console: the system folder's mmc.exe with its services.msc.
void MenuItemViewServiceClick(Context& ctx);
void MenuItemRunCommandsClick(Context& ctx);

// Percent-encodes all but the unreserved characters, for the user-info part
// of an address.
std::string EncodeUserInfo(const std::string& text);

}  // namespace tv
