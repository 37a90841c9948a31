// The JSON settings store: one document bound to a file, addressed by slash
// paths ("/name" top level, "a/b" member b of object a), written back whole in
// the single-line form. Member order and unknown members are kept.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace tv {

// A settings file that could be read but holds no settings document (not
// valid JSON, no object at its top level, nested too deep).
class DamagedFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonStore {
public:
    // Reads the file when it exists; raises an error naming the file when it
    // cannot be read, and a DamagedFileError when it is not valid JSON or its
    // top level is not an object.
    explicit JsonStore(std::string fileName);

    std::optional<std::int64_t> GetInteger(const std::string& path) const;
    std::optional<double> GetNumber(const std::string& path) const;
    std::optional<std::string> GetString(const std::string& path) const;
    std::optional<bool> GetBoolean(const std::string& path) const;

    // A member of another JSON type is removed and added anew at the end.
    void SetInteger(const std::string& path, std::int64_t value);
    void SetNumber(const std::string& path, double value);
    void SetString(const std::string& path, const std::string& value);
    void SetBoolean(const std::string& path, bool value);

    // The document in the single-line form.
    std::string Serialize() const;
    // Replaces the file atomically (owner-only on POSIX: it holds passwords);
    // raises an error naming the file when a text is not UTF-8 or the file
    // cannot be written.
    void Save() const;

    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
    nlohmann::ordered_json document_;
};

}  // namespace tv
