// The database password: weak-password check, change in the server and in the
// product's configuration.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

std::string GetMySqlPassword(Context& ctx);
bool CheckMySqlPassword(Context& ctx);
bool ConfirmMySqlPassword(Context& ctx);
bool ChangeMySqlPassword(Context& ctx, const std::string& newPassword);
bool UpdateMySqlPassword(Context& ctx, const std::string& configFile, const std::string& password);

}  // namespace tv
