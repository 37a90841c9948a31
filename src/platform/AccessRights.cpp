#include "platform/AccessRights.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/Platform.h"

namespace tv::platform {

namespace {

// Rights that let an account plant or replace a program: add a file or a
// folder, delete something below or the object itself, rewrite the access
// list, take ownership, or the generic rights that include these.
constexpr std::uint32_t kWriteRights = 0x00000002u | 0x00000004u | 0x00000040u | 0x00010000u | 0x00040000u |
                                       0x00080000u | 0x10000000u | 0x40000000u;
// Rights on a folder above the bundle that let an account move the bundle (or
// a folder that holds it) away: delete a child, delete the folder itself,
// rewrite the list, take ownership, or all of them.
constexpr std::uint32_t kRenameRights = 0x00000040u | 0x00010000u | 0x00040000u | 0x00080000u | 0x10000000u;
// Rights that let an account read a file's content, or give itself that right.
constexpr std::uint32_t kReadRights = 0x00000001u | 0x00040000u | 0x00080000u | 0x10000000u | 0x80000000u;

struct Code {
    const char* text;
    const char* value;
};

// The account abbreviations of the text form that name the same account on
// every machine (the domain-relative ones stay as they are written).
constexpr std::array<Code, 39> kSidCodes = {{
    {"AN", "S-1-5-7"},      {"AO", "S-1-5-32-548"}, {"AU", "S-1-5-11"},     {"BA", "S-1-5-32-544"},
    {"BG", "S-1-5-32-546"}, {"BO", "S-1-5-32-551"}, {"BU", "S-1-5-32-545"}, {"CG", "S-1-3-1"},
    {"CO", "S-1-3-0"},      {"IU", "S-1-5-4"},      {"LS", "S-1-5-19"},     {"NS", "S-1-5-20"},
    {"NU", "S-1-5-2"},      {"OW", "S-1-3-4"},      {"PO", "S-1-5-32-550"}, {"PS", "S-1-5-10"},
    {"PU", "S-1-5-32-547"}, {"RC", "S-1-5-12"},     {"RD", "S-1-5-32-555"}, {"RE", "S-1-5-32-552"},
    {"RU", "S-1-5-32-554"}, {"SO", "S-1-5-32-549"}, {"SU", "S-1-5-6"},      {"SY", "S-1-5-18"},
    {"WD", "S-1-1-0"},      {"WR", "S-1-5-33"},     {"AC", "S-1-15-2-1"},   {"ER", "S-1-5-32-573"},
    {"IS", "S-1-5-32-568"}, {"LU", "S-1-5-32-559"}, {"MU", "S-1-5-32-558"}, {"HA", "S-1-5-32-578"},
    {"CY", "S-1-5-32-569"}, {"AA", "S-1-5-32-579"}, {"RM", "S-1-5-32-580"}, {"ED", "S-1-5-9"},
    {"NO", "S-1-5-32-556"}, {"SS", "S-1-18-2"},     {"AS", "S-1-18-1"},
}};

struct RightCode {
    const char* text;
    std::uint32_t value;
};

constexpr std::array<RightCode, 27> kRightCodes = {{
    {"GA", 0x10000000u}, {"GR", 0x80000000u}, {"GW", 0x40000000u}, {"GX", 0x20000000u}, {"RC", 0x00020000u},
    {"SD", 0x00010000u}, {"WD", 0x00040000u}, {"WO", 0x00080000u}, {"RP", 0x00000010u}, {"WP", 0x00000020u},
    {"CC", 0x00000001u}, {"DC", 0x00000002u}, {"LC", 0x00000004u}, {"SW", 0x00000008u}, {"LO", 0x00000080u},
    {"DT", 0x00000040u}, {"CR", 0x00000100u}, {"FA", 0x001F01FFu}, {"FR", 0x00120089u}, {"FW", 0x00120116u},
    {"FX", 0x001200A0u}, {"KA", 0x000F003Fu}, {"KR", 0x00020019u}, {"KW", 0x00020006u}, {"KX", 0x00020019u},
    {"NR", 0u},          {"NW", 0u},
}};

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::optional<std::string> ParseSid(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string upper = Upper(text);
    if (upper.starts_with("S-1-")) {
        for (char c : upper.substr(4))
            if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-') return std::nullopt;
        return upper;
    }
    if (upper.size() != 2) return std::nullopt;
    for (const Code& code : kSidCodes)
        if (upper == code.text) return std::string(code.value);
    return upper;  // a domain-relative account: never one of the trusted ones
}

std::optional<std::uint32_t> ParseRights(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string digits(text.substr(2));
        char* end = nullptr;
        unsigned long value = std::strtoul(digits.c_str(), &end, 16);
        if (digits.empty() || *end != '\0' || value > 0xFFFFFFFFul) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        std::string digits(text);
        char* end = nullptr;
        unsigned long value = std::strtoul(digits.c_str(), &end, 10);
        if (*end != '\0' || value > 0xFFFFFFFFul) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    if (text.size() % 2 != 0) return std::nullopt;
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string code = Upper(text.substr(i, 2));
        auto found = std::find_if(kRightCodes.begin(), kRightCodes.end(),
                                  [&](const RightCode& right) { return code == right.text; });
        if (found == kRightCodes.end()) return std::nullopt;
        mask |= found->value;
    }
    return mask;
}

// One entry "(type;flags;rights;object;inherited object;account[;condition])".
// Nothing for a malformed entry.
std::optional<AccessEntry> ParseEntry(std::string_view body) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        std::size_t semicolon = body.find(';', start);
        if (semicolon == std::string_view::npos) return std::nullopt;
        fields.push_back(body.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    std::string_view rest = body.substr(start);
    fields.push_back(rest.substr(0, rest.find(';')));  // the account; a condition may follow

    // The kinds an access list may hold; a conditional entry counts as if its
    // condition held. Any other kind (an audit or label entry where it does
    // not belong, a kind this rule does not know) is not weighed: malformed.
    const std::string type = Upper(fields[0]);
    AccessEntry entry;
    if (type == "A" || type == "OA" || type == "XA" || type == "ZA")
        entry.allow = true;
    else if (type == "D" || type == "OD" || type == "XD")
        entry.allow = false;
    else
        return std::nullopt;

    const std::string flags = Upper(fields[1]);
    if (flags.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < flags.size(); i += 2) {
        const std::string flag = flags.substr(i, 2);
        if (flag == "OI" || flag == "CI")
            entry.toChildren = true;
        else if (flag == "IO")
            entry.inheritOnly = true;
        else if (flag != "NP" && flag != "ID" && flag != "SA" && flag != "FA" && flag != "TP" && flag != "CR")
            return std::nullopt;
    }
    std::optional<std::uint32_t> mask = ParseRights(fields[2]);
    std::optional<std::string> sid = ParseSid(fields[5]);
    if (!mask || !sid) return std::nullopt;
    entry.mask = *mask;
    entry.sid = *sid;
    return entry;
}

// The closing parenthesis of the entry that opens at `open`; npos when there
// is none. A condition's string literal ("...") may hold parentheses of its
// own, which count for nothing.
std::size_t EntryClose(std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '"') {
            i = text.find('"', i + 1);
            if (i == std::string_view::npos) return i;
            continue;
        }
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// The text of one component: from after "X:" up to the next component.
std::size_t ComponentEnd(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '(') {
            const std::size_t close = EntryClose(text, i);
            if (close == std::string_view::npos) return text.size();  // the component's parser refuses it
            i = close;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == ':' &&
            (text[i] == 'O' || text[i] == 'G' || text[i] == 'D' || text[i] == 'S'))
            return i;
    }
    return text.size();
}

bool ParseDacl(std::string_view text, SecurityDescriptor& descriptor) {
    descriptor.hasDacl = true;
    std::size_t open = text.find('(');
    const std::string flags = Upper(text.substr(0, open));
    if (flags.find("NO_ACCESS_CONTROL") != std::string::npos) descriptor.nullDacl = true;
    descriptor.daclProtected = flags.find('P') != std::string::npos;
    while (open != std::string_view::npos && open < text.size()) {
        const std::size_t close = EntryClose(text, open);
        if (close == std::string_view::npos) return false;
        std::optional<AccessEntry> entry = ParseEntry(text.substr(open + 1, close - open - 1));
        if (!entry) return false;
        descriptor.entries.push_back(*entry);
        open = close + 1;
        if (open < text.size() && text[open] != '(') return false;
    }
    return true;
}

bool Contains(const std::vector<std::string>& list, const std::string& sid) {
    return std::find(list.begin(), list.end(), sid) != list.end();
}

void AddOnce(std::vector<std::string>& list, const std::string& sid) {
    if (!Contains(list, sid)) list.push_back(sid);
}

// The untrusted accounts whose allowing entries give any of `rights`.
std::vector<std::string> Holders(const SecurityDescriptor& descriptor, const std::vector<std::string>& trusted,
                                 std::uint32_t rights, bool countPassedDown) {
    std::vector<std::string> holders;
    if (!descriptor.hasDacl || descriptor.nullDacl) {
        holders.push_back(kSidEveryone);
        return holders;
    }
    // An owner may rewrite the access list, unless OWNER RIGHTS entries say
    // what the owner may do instead.
    bool ownerRightsGiven = false;
    bool ownerRightsGrant = false;
    for (const AccessEntry& entry : descriptor.entries) {
        if (entry.sid != kSidOwnerRights || entry.inheritOnly) continue;
        ownerRightsGiven = true;
        if (entry.allow && (entry.mask & rights)) ownerRightsGrant = true;
    }
    const std::string& owner = descriptor.owner;
    if (!owner.empty() && !Contains(trusted, owner) && (!ownerRightsGiven || ownerRightsGrant)) AddOnce(holders, owner);

    for (const AccessEntry& entry : descriptor.entries) {
        if (!entry.allow || !(entry.mask & rights) || entry.sid == kSidOwnerRights) continue;
        const bool appliesHere = !entry.inheritOnly;
        const bool passedDown = countPassedDown && entry.toChildren;
        if (!appliesHere && !passedDown) continue;
        if (!Contains(trusted, entry.sid)) AddOnce(holders, entry.sid);
    }
    return holders;
}

}  // namespace

std::optional<SecurityDescriptor> ParseSddl(std::string_view text) {
    SecurityDescriptor descriptor;
    std::size_t at = 0;
    while (at < text.size()) {
        if (at + 1 >= text.size() || text[at + 1] != ':') return std::nullopt;
        const char part = text[at];
        const std::size_t end = ComponentEnd(text, at + 2);
        const std::string_view body = text.substr(at + 2, end - at - 2);
        if (part == 'O') {
            std::optional<std::string> owner = ParseSid(body);
            if (!owner) return std::nullopt;
            descriptor.owner = *owner;
        } else if (part == 'D') {
            if (!ParseDacl(body, descriptor)) return std::nullopt;
        } else if (part != 'G' && part != 'S') {
            return std::nullopt;
        }
        at = end;
    }
    return descriptor;
}

std::vector<std::string> UntrustedWriters(const SecurityDescriptor& descriptor,
                                          const std::vector<std::string>& trusted) {
    // What an entry passes down reaches the programs below the folder.
    return Holders(descriptor, trusted, kWriteRights, true);
}

std::vector<std::string> UntrustedReaders(const SecurityDescriptor& descriptor,
                                          const std::vector<std::string>& trusted) {
    return Holders(descriptor, trusted, kReadRights, false);
}

std::vector<std::string> UntrustedRenamers(const SecurityDescriptor& descriptor,
                                           const std::vector<std::string>& trusted) {
    std::vector<std::string> holders = Holders(descriptor, trusted, kRenameRights, false);
    // An owner may give itself any of those rights, whatever OWNER RIGHTS says
    // of the list it has now.
    if (!descriptor.owner.empty() && !Contains(trusted, descriptor.owner) && !Contains(holders, descriptor.owner))
        holders.insert(holders.begin(), descriptor.owner);
    return holders;
}

std::vector<std::string> AdministrativeSids() {
    return {kSidSystem, kSidAdministrators, kSidTrustedInstaller, kSidCreatorOwner};
}

std::string PosixModeSddl(unsigned uid, unsigned gid, unsigned mode, bool folder) {
    // A file's write bit: write and append. A folder's: add files and
    // folders, and delete or rename what is in it unless the sticky bit
    // keeps that to each entry's owner.
    const bool sticky = folder && (mode & 01000u);
    const unsigned rights = folder ? (sticky ? 0x6u : 0x46u) : 0x6u;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", rights);
    std::string text = "O:S-1-22-1-" + std::to_string(uid) + "D:";
    const std::string inherit = folder ? "OICI" : "";
    if (mode & 020u) text += "(A;" + inherit + ";" + hex + ";;;S-1-22-2-" + std::to_string(gid) + ")";
    if (mode & 002u) text += "(A;" + inherit + ";" + hex + ";;;WD)";
    return text;
}

void Findings::Add(RightsFinding finding) {
    if (first.size() < kShown) first.push_back(std::move(finding));
    ++count;
}

namespace {

// Reads and understands one descriptor; the reason when it cannot.
std::optional<SecurityDescriptor> ReadDescriptor(IRightsTree& tree, const TreeObject& object, std::string& reason) {
    std::string text;
    try {
        text = tree.Descriptor(object);
    } catch (const SystemError& error) {
        reason = error.reason();
        return std::nullopt;
    }
    std::optional<SecurityDescriptor> parsed = ParseSddl(text);
    if (!parsed) reason = "the system gave \"" + text + "\", which the panel cannot weigh";
    return parsed;
}

class Names {
public:
    explicit Names(IRightsTree& tree) : tree_(tree) {}
    std::vector<std::string> Of(const std::vector<std::string>& sids) {
        std::vector<std::string> names;
        for (const std::string& sid : sids) {
            auto found = cache_.find(sid);
            if (found == cache_.end()) found = cache_.emplace(sid, tree_.AccountName(sid)).first;
            names.push_back(found->second);
        }
        return names;
    }

private:
    IRightsTree& tree_;
    std::map<std::string, std::string> cache_;
};

}  // namespace

TreeRights CheckTree(IRightsTree& tree, const std::string& root) {
    TreeRights result;
    if (std::string why = tree.WhyUnchecked(); !why.empty()) {
        result.state = TreeRights::State::Unchecked;
        result.reason = why;
        return result;
    }
    if (!tree.Exists(root)) return result;
    if (!tree.KeepsRights(root)) {
        result.state = TreeRights::State::NoRights;
        return result;
    }
    result.state = TreeRights::State::Checked;
    const std::vector<std::string> trusted = tree.Trusted();
    Names names(tree);

    auto examine = [&](const TreeObject& object) {
        std::string reason;
        std::optional<SecurityDescriptor> descriptor = ReadDescriptor(tree, object, reason);
        if (!descriptor) {
            result.unreadable.Add({object.path, object.folder, {}, reason});
            return false;
        }
        ++result.objects;
        const std::vector<std::string> writers = UntrustedWriters(*descriptor, trusted);
        if (writers.empty()) return true;
        std::vector<std::string> named = names.Of(writers);
        for (const std::string& name : named)
            if (!Contains(result.writers, name)) result.writers.push_back(name);
        result.writable.Add({object.path, object.folder, std::move(named), {}});
        return true;
    };

    // Depth first, without recursion: a deep tree must not exhaust the stack.
    std::vector<std::string> folders = {root};
    examine({root, true, false});
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        std::vector<TreeObject> children;
        try {
            children = tree.List(folder);
        } catch (const SystemError& error) {
            result.unreadable.Add({folder, true, {}, error.reason()});
            continue;
        }
        for (const TreeObject& child : children) {
            if (child.link) {
                result.links.Add({child.path, child.folder, {}, {}});
                continue;
            }
            examine(child);
            // A folder whose descriptor could not be read is still walked:
            // what is below may be readable, and is reported on its own.
            if (child.folder) folders.push_back(child.path);
        }
    }

    for (std::string parent = tree.Parent(root); !parent.empty(); parent = tree.Parent(parent)) {
        std::string reason;
        std::optional<SecurityDescriptor> descriptor = ReadDescriptor(tree, {parent, true, false}, reason);
        if (!descriptor) {
            result.parents.Add({parent, true, {}, reason});
            continue;
        }
        const std::vector<std::string> renamers = UntrustedRenamers(*descriptor, trusted);
        if (!renamers.empty()) result.parents.Add({parent, true, names.Of(renamers), {}});
    }
    return result;
}

Mend MendFor(const SecurityDescriptor& descriptor, const std::vector<std::string>& trusted, bool root) {
    if (UntrustedWriters(descriptor, trusted).empty()) return Mend::Keep;
    if (root) return Mend::Protected;
    SecurityDescriptor listOnly = descriptor;
    listOnly.owner.clear();
    if (UntrustedWriters(listOnly, trusted).empty()) return Mend::Owner;
    return Mend::Inherited;
}

std::size_t ProtectTree(IRightsTree& tree, const std::string& root) {
    const std::vector<std::string> trusted = tree.Trusted();
    std::size_t changed = 0;
    auto mend = [&](const TreeObject& object, bool isRoot) {
        std::string reason;
        std::optional<SecurityDescriptor> descriptor = ReadDescriptor(tree, object, reason);
        Mend how = isRoot ? Mend::Protected : Mend::Inherited;
        if (descriptor) how = MendFor(*descriptor, trusted, isRoot);
        // A file with a closed list of its own keeps it closed: the
        // services' secrets must not become readable by the users.
        if (how == Mend::Inherited && !object.folder && descriptor && descriptor->daclProtected) how = Mend::Secret;
        if (how == Mend::Keep) return;
        tree.Apply(object, how);
        ++changed;
    };
    mend({root, true, false}, true);
    std::vector<std::string> folders = {root};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        for (const TreeObject& child : tree.List(folder)) {
            if (child.link) continue;
            mend(child, false);
            if (child.folder) folders.push_back(child.path);
        }
    }
    return changed;
}

}  // namespace tv::platform
