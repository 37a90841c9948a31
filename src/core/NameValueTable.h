// A sorted name=value table with lookup names compared without letter case:
// the storage of TIniFile and of the language catalogue.
#pragma once

#include <map>
#include <string>

namespace tv {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class NameValueTable {
public:
    // Stores value under name; returns false when the name (in any letter case)
    // was there already (the value is replaced all the same).
    bool Set(const std::string& name, const std::string& value);
    // The value under name, or nullptr.
    const std::string* Find(const std::string& name) const;
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }
    // Every name and value, sorted by name.
    const std::map<std::string, std::string, CaseInsensitiveLess>& Entries() const { return entries_; }

private:
    std::map<std::string, std::string, CaseInsensitiveLess> entries_;
};

}  // namespace tv
