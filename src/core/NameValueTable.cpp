/*
 * Keeps one value per name in a map whose comparator folds ASCII case, so storing and finding
 * agree on which names are equal.
 */
#include "core/NameValueTable.h"

#include <algorithm>

namespace tv {

namespace {
// Bytes outside A to Z, including those of UTF-8 sequences, stay as they are.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return Lower(static_cast<unsigned char>(x)) < Lower(static_cast<unsigned char>(y));
    });
}

bool NameValueTable::Set(const std::string& name, const std::string& value) {
    // A replaced value keeps the first spelling of its name: "Port", then "PORT", leaves "Port".
    auto [it, inserted] = entries_.try_emplace(name, value);
    if (!inserted) it->second = value;
    return inserted;
}

const std::string* NameValueTable::Find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace tv
