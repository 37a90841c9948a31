// Placeholders of the foundation until it lands (TIniFile, JSON store).
#include "core/JsonStore.h"
#include "core/NotBuiltYet.h"
#include "core/TIniFile.h"

namespace tv {

// The name is ignored and no file is opened, so construction succeeds and the first call of
// LoadFromFile or ReadValue throws.
TIniFile::TIniFile(const std::string&) {}
// NotBuiltYet is [[noreturn]] and throws std::logic_error, so a function with a bool result needs
// no return statement.
bool TIniFile::LoadFromFile(const std::string&) { NotBuiltYet("TIniFile::LoadFromFile"); }
std::string TIniFile::ReadValue(const std::string&, const std::string&) const { NotBuiltYet("TIniFile::ReadValue"); }
// Keeps the name for FileName() and reads no file. The getters below throw rather than return an
// empty optional, so a caller cannot mistake the call for a missing member and go on with a
// default.
JsonStore::JsonStore(std::string fileName) : fileName_(std::move(fileName)) {}
std::optional<std::int64_t> JsonStore::GetInteger(const std::string&) const { NotBuiltYet("JsonStore"); }
std::optional<double> JsonStore::GetNumber(const std::string&) const { NotBuiltYet("JsonStore"); }
std::optional<std::string> JsonStore::GetString(const std::string&) const { NotBuiltYet("JsonStore"); }
std::optional<bool> JsonStore::GetBoolean(const std::string&) const { NotBuiltYet("JsonStore"); }
void JsonStore::SetInteger(const std::string&, std::int64_t) { NotBuiltYet("JsonStore"); }
void JsonStore::SetNumber(const std::string&, double) { NotBuiltYet("JsonStore"); }
void JsonStore::SetString(const std::string&, const std::string&) { NotBuiltYet("JsonStore"); }
void JsonStore::SetBoolean(const std::string&, bool) { NotBuiltYet("JsonStore"); }
std::string JsonStore::Serialize() const { NotBuiltYet("JsonStore"); }
void JsonStore::Save() const { NotBuiltYet("JsonStore"); }

}  // namespace tv
