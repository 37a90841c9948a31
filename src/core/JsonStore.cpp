#include "core/JsonStore.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/Platform.h"

namespace tv {
namespace {

using Json = nlohmann::ordered_json;

// Deeper documents are refused at load: the writer recurses per level.
constexpr int kMaxDepth = 256;

[[noreturn]] void Fail(const std::string& fileName, const std::string& what) {
    throw std::runtime_error("The settings file \"" + fileName + "\" " + what);
}
[[noreturn]] void Damaged(const std::string& fileName, const std::string& what) {
    throw DamagedFileError("The settings file \"" + fileName + "\" " + what);
}

// A store path: "/name" is a top-level member; "a/b" is member b of object a.
struct Path {
    std::string parent;  // empty for a top-level member
    std::string name;
};

Path SplitPath(const std::string& path) {
    if (path.starts_with('/')) return {"", path.substr(1)};
    std::size_t slash = path.find('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// JSON types as the file sees them: all numbers are one type.
bool SameJsonType(const Json& a, const Json& b) {
    return (a.is_number() && b.is_number()) || a.type() == b.type();
}

// Sets object[name] to value in place, or (when the member holds another JSON
// type) removes it so that the value goes to the end of the object.
void SetMember(Json& object, const std::string& name, Json value) {
    auto found = object.find(name);
    if (found != object.end() && !SameJsonType(*found, value)) object.erase(found);
    object[name] = std::move(value);
}

void Write(std::string& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            break;
        }
        out += "{ ";
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) out += ", ";
            first = false;
            out += Json(name).dump();
            out += " : ";
            Write(out, member);
        }
        out += " }";
        break;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            break;
        }
        out += "[ ";
        bool first = true;
        for (const Json& element : value) {
            if (!first) out += ", ";
            first = false;
            Write(out, element);
        }
        out += " ]";
        break;
    }
    case Json::value_t::number_float: {
        // Exponent notation, with the shortest digits that read back the same.
        double number = value.get<double>();
        if (!std::isfinite(number)) {
            out += "null";
            break;
        }
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
        out.append(buffer, result.ptr);
        break;
    }
    default:
        // Strings (UTF-8, JSON escaping), integers, true, false and null.
        out += value.dump();
        break;
    }
}

}  // namespace

JsonStore::JsonStore(std::string fileName) : fileName_(std::move(fileName)), document_(Json::object()) {
    std::string bytes;
    std::string error;
    if (!platform::ReadFile(fileName_, bytes, &error)) {
        // Starting empty over a file that exists would lose it at the next save.
        if (platform::FileExists(fileName_)) throw std::runtime_error("Settings file: " + error);
        return;
    }
    Json::parser_callback_t limitDepth = [this](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth) Damaged(fileName_, "is nested deeper than " + std::to_string(kMaxDepth) + " levels");
        return true;
    };
    // The library's text without its "[json.exception.parse_error.101] " prefix.
    auto reason = [](const Json::exception& error) {
        std::string text = error.what();
        if (text.starts_with('[')) text.erase(0, text.find("] ") + 2);
        return text;
    };
    try {
        document_ = Json::parse(bytes, limitDepth);
    } catch (const Json::parse_error& error) {
        Damaged(fileName_, "is not valid JSON: " + reason(error));
    } catch (const Json::out_of_range& error) {
        // Valid JSON, but a number no double can hold ("1e999").
        Damaged(fileName_, "holds a number out of range: " + reason(error));
    }
    if (!document_.is_object())
        Damaged(fileName_, std::string("does not hold a JSON object at its top level but ") + document_.type_name());
}

namespace {

// The member a path names, or nullptr.
const Json* Find(const Json& document, const std::string& path) {
    Path parts = SplitPath(path);
    const Json* object = &document;
    if (!parts.parent.empty()) {
        auto parent = document.find(parts.parent);
        if (parent == document.end() || !parent->is_object()) return nullptr;
        object = &*parent;
    }
    auto member = object->find(parts.name);
    return member == object->end() ? nullptr : &*member;
}

void Set(Json& document, const std::string& path, Json value) {
    Path parts = SplitPath(path);
    if (parts.parent.empty()) {
        SetMember(document, parts.name, std::move(value));
        return;
    }
    auto parent = document.find(parts.parent);
    if (parent == document.end() || !parent->is_object()) {
        SetMember(document, parts.parent, Json::object());
        parent = document.find(parts.parent);
    }
    SetMember(*parent, parts.name, std::move(value));
}

}  // namespace

// A member of an unexpected type reads as missing, so its default applies; the
// next save writes it anew with the right type.
std::optional<std::int64_t> JsonStore::GetInteger(const std::string& path) const {
    const Json* member = Find(document_, path);
    if (!member || !member->is_number_integer()) return std::nullopt;
    if (member->is_number_unsigned() &&
        member->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return member->get<std::int64_t>();
}

std::optional<double> JsonStore::GetNumber(const std::string& path) const {
    const Json* member = Find(document_, path);
    if (!member || !member->is_number()) return std::nullopt;
    return member->get<double>();
}

std::optional<std::string> JsonStore::GetString(const std::string& path) const {
    const Json* member = Find(document_, path);
    if (!member || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

std::optional<bool> JsonStore::GetBoolean(const std::string& path) const {
    const Json* member = Find(document_, path);
    if (!member || !member->is_boolean()) return std::nullopt;
    return member->get<bool>();
}

void JsonStore::SetInteger(const std::string& path, std::int64_t value) { Set(document_, path, value); }
void JsonStore::SetNumber(const std::string& path, double value) { Set(document_, path, value); }
void JsonStore::SetString(const std::string& path, const std::string& value) { Set(document_, path, value); }
void JsonStore::SetBoolean(const std::string& path, bool value) { Set(document_, path, value); }

std::string JsonStore::Serialize() const {
    std::string out;
    Write(out, document_);
    return out;
}

void JsonStore::Save() const {
    std::string bytes;
    try {
        bytes = Serialize();
    } catch (const Json::type_error& error) {
        Fail(fileName_, std::string("cannot be written: ") + error.what());
    }
    platform::AtomicWriteFile(fileName_, bytes, platform::FileAccess::OwnerOnly);
}

}  // namespace tv
