#include "database/MySqlPassword.h"

#include "core/NotBuiltYet.h"

namespace tv {

std::string GetMySqlPassword(Context&) { NotBuiltYet("GetMySqlPassword"); }
bool CheckMySqlPassword(Context&) { NotBuiltYet("CheckMySqlPassword"); }
bool ConfirmMySqlPassword(Context&) { NotBuiltYet("ConfirmMySqlPassword"); }
bool ChangeMySqlPassword(Context&, const std::string&) { NotBuiltYet("ChangeMySqlPassword"); }
bool UpdateMySqlPassword(Context&, const std::string&, const std::string&) { NotBuiltYet("UpdateMySqlPassword"); }

}  // namespace tv
