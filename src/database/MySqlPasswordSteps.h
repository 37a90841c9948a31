// The steps that a password change and its journal share: the client's runs
// on the server's accounts, and the product's files that hold the password.
// Internal to the database folder (MySqlPassword.cpp, MySqlPasswordJournal.cpp).
#pragma once

#include <string>
#include <vector>

#include "core/Context.h"

namespace tv {

// Translated texts with their built-in default.
std::string PasswordText(const Context& ctx, const char* key, const char* defaultText);

// The accounts whose password the panel keeps in step; root first: the
// panel logs in as root to change them.
inline constexpr const char* kPasswordAccounts[] = {"root", "tarvo"};

enum class Opens { Yes, No, Unknown };

// Whether the account logs in with the password: No only when the server
// says access denied; Unknown when it cannot be reached or says something
// else (errorLine then tells, freed of passwords).
Opens AccountOpensWith(Context& ctx, const std::string& user, const std::string& password,
                       const std::vector<std::string>& secrets, std::string& errorLine);

// Sets the password of every account to target, logging in as root with
// login, and then asks every account: root must open with target; each other
// account with target too, unless it opens with neither target nor other
// (the password it may still hold), which makes it no account of this
// change. False with errorLine set.
bool SetServerPassword(Context& ctx, const std::string& login, const std::string& target, const std::string& other,
                       const std::vector<std::string>& secrets, std::string& errorLine);

// The configuration files that hold the password: the product's, and the
// professional edition's where one is configured.
std::vector<std::string> PasswordFiles(const Context& ctx);
// The password a file holds now (empty when it cannot be read).
std::string PasswordIn(const std::string& file);

enum class LineWrite { Replaced, NoLine, Failed };
// Rewrites the first password line of a file through the files seam; on a
// failure, reason receives the system's words for it.
LineWrite WritePasswordLine(Context& ctx, const std::string& configFile, const std::string& password,
                            std::string* reason = nullptr);
// Writes the password into every file that does not hold it yet. False with
// the file and the reason when one cannot take it.
bool WritePasswordIntoFiles(Context& ctx, const std::string& password, std::string& failedFile, std::string& reason);

}  // namespace tv
