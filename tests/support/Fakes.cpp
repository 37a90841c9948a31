/*
 * Answers command lines, prompts and rights-tree calls from what a test has set up, and gives
 * tests real temporary folders to work in. The spawner and the prompts record a call first, then
 * take their answer from a queue the test filled; a prompt's exhausted queue reads as No or
 * Cancel, while an unscripted command line throws. The rights tree keeps its nodes in a sorted map
 * under normalised paths, and a mend rewrites a node's descriptor text, so later reads and the
 * inheritance of objects below see the new rights.
 */
#include "support/Fakes.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tv::test {

namespace {

// A hung reply still carries the output written so far, but its exitCode is ignored: the result
// says still active, not exited, timed out.
platform::SpawnResult Result(const ScriptedSpawner::Reply& reply) {
    if (reply.hangs)
        return {platform::OutputBytes(reply.out), platform::OutputBytes(reply.err), platform::StillActive, false, true};
    return {platform::OutputBytes(reply.out), platform::OutputBytes(reply.err), reply.exitCode, true};
}

}  // namespace

void ScriptedSpawner::On(const std::string& commandLine, Reply reply) {
    replies_[commandLine].push_back(std::move(reply));
}

// A job the user cancelled while it ran (the handler or the test turned the
// request's cancel on): ended, with what it wrote.
static platform::SpawnResult CancelledIfAsked(const platform::SpawnRequest& request, platform::SpawnResult result) {
    // The flag is read after the handler has run, so a handler can cancel the very request it is
    // answering. A request without a flag keeps its result.
    if (!request.cancel || !request.cancel->load()) return result;
    result.cancelled = true;
    // Cleared so that a hung reply which was cancelled counts as cancelled and not also as timed
    // out.
    result.timedOut = false;
    result.exited = false;
    result.exitCode = platform::StillActive;
    return result;
}

platform::SpawnResult ScriptedSpawner::Spawn(const platform::SpawnRequest& request) {
    // Recorded before the lookup can throw, so CommandLines also lists programs that failed to
    // start.
    requests.push_back(request);
    Reply reply;
    if (handler && handler(request, reply)) return CancelledIfAsked(request, Result(reply));
    auto found = replies_.find(request.commandLine);
    if (found == replies_.end() || found->second.empty())
        throw platform::SystemError("Cannot run \"" + request.commandLine + "\": no such program (system error 2)", 2);
    reply = found->second.front();
    // The last reply stays queued: with A and B scripted, three calls get A, B, B.
    if (found->second.size() > 1) found->second.pop_front();
    return CancelledIfAsked(request, Result(reply));
}

std::vector<std::string> ScriptedSpawner::CommandLines() const {
    std::vector<std::string> lines;
    for (const auto& request : requests) lines.push_back(request.commandLine);
    return lines;
}

bool ScriptedPrompts::Confirm(const std::string& text, DefaultAnswer preset) {
    confirms.push_back(text);
    confirmDefaults.push_back(preset);
    // A rise in this count while whileConfirming runs means the box was withdrawn. The scripted
    // answer is read after that callback and is used up even then, so a queued Yes returns false.
    const int withdrawnBefore = withdrawn;
    if (whileConfirming) whileConfirming();
    bool answer = false;
    if (!confirmAnswers.empty()) {
        answer = confirmAnswers.front();
        confirmAnswers.pop_front();
    }
    return answer && withdrawn == withdrawnBefore;
}

// The proposal is recorded before any answer, and value changes only when an answer is accepted;
// Cancel or an empty queue leaves it as it was.
bool ScriptedPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                                 bool masked, const InputCheck& check) {
    inputs.push_back({caption, prompt, value, masked});
    // The dialog stays open while the check refuses the text or the answer
    // to its question is No: the next scripted answer is typed into it.
    while (!inputAnswers.empty()) {
        InputAnswer answer = inputAnswers.front();
        inputAnswers.pop_front();
        if (!answer.ok) return false;
        const InputVerdict verdict = check ? check(answer.value) : InputVerdict{};
        if (verdict.kind == InputVerdict::Kind::Refuse) {
            refusals.push_back(verdict.text);
            continue;
        }
        // The question takes its answer from confirmAnswers, so with that queue empty it is No and
        // the next input answer is tried.
        if (verdict.kind == InputVerdict::Kind::Confirm && !Confirm(verdict.text)) continue;
        value = answer.value;
        return true;
    }
    return false;
}

TempDir::TempDir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("tvtest_" + std::to_string(random()));
        // False means a folder of that name already exists, so another random number is tried;
        // this folder is never shared with an earlier one.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string() + "/";
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away rights on the folder, and without them its content could not be
    // removed. The error_code overloads keep a failure from throwing out of the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
    std::filesystem::path full = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream file(full, std::ios::binary | std::ios::trunc);
    file << content;
    return full.string();
}

std::string TempDir::WriteScript(const std::string& relative, const std::string& body) const {
    const std::string path = Write(relative, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return path;
}

// A missing file reads as empty text, the same as an empty one.
std::string TempDir::Read(const std::string& relative) const {
    std::ifstream file(std::filesystem::path(path_) / relative, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Lookups compare text, so entries put directly into nodes, unlistable or refuse must have this
// form: "C:\tv\" becomes "C:/tv".
std::string FakeRightsTree::Key(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

void FakeRightsTree::Add(const std::string& path, bool folder, const std::string& sddl) {
    nodes[Key(path)] = Node{folder, false, sddl, {}};
}

void FakeRightsTree::AddLink(const std::string& path, bool folder) { nodes[Key(path)] = Node{folder, true, {}, {}}; }

std::string FakeRightsTree::Sddl(const std::string& path) const {
    auto found = nodes.find(Key(path));
    return found == nodes.end() ? std::string(kAdminFolder) : found->second.sddl;
}

// A link to a folder does not count as a folder here.
bool FakeRightsTree::Exists(const std::string& folder) {
    auto found = nodes.find(Key(folder));
    return found != nodes.end() && found->second.folder && !found->second.link;
}

std::vector<platform::TreeObject> FakeRightsTree::List(const std::string& folder) {
    const std::string key = Key(folder);
    listed.push_back(key);
    if (unlistable.count(key))
        throw platform::SystemError("Cannot list the folder \"" + folder + "\": Access is denied.", 5,
                                    "Access is denied.");
    std::vector<platform::TreeObject> children;
    // The trailing slash keeps "C:/tv2" out of the listing of "C:/tv". Keys sharing the prefix are
    // adjacent in the sorted map, and one with a further slash, such as "C:/tv/a/b", lies deeper
    // and is skipped.
    const std::string prefix = key + "/";
    for (auto it = nodes.lower_bound(prefix); it != nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
        if (it->first.find('/', prefix.size()) == std::string::npos)
            children.push_back({it->first, it->second.folder, it->second.link});
    return children;
}

std::string FakeRightsTree::Descriptor(const platform::TreeObject& object) {
    auto found = nodes.find(Key(object.path));
    if (found == nodes.end()) {
        // A folder above the tree.
        if (object.folder) return kAdminFolder;
        throw platform::SystemError("Cannot read the rights of \"" + object.path + "\": not found", 2,
                                    "The system cannot find the file specified.");
    }
    if (!found->second.unreadable.empty())
        throw platform::SystemError("Cannot read the rights of \"" + object.path + "\": " + found->second.unreadable,
                                    5, found->second.unreadable);
    return found->second.sddl;
}

// "C:/tv/www" gives "C:/tv", then "C:", then an empty string, which ends a walk upwards.
std::string FakeRightsTree::Parent(const std::string& folder) {
    const std::string key = Key(folder);
    const std::size_t slash = key.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : key.substr(0, slash);
}

namespace {

// The entries a folder's list passes down to a new file or folder in it.
std::string InheritedEntries(const std::string& parentSddl, bool folder) {
    std::string entries;
    const std::size_t dacl = parentSddl.find("D:");
    for (std::size_t open = parentSddl.find('(', dacl); dacl != std::string::npos && open != std::string::npos;
         open = parentSddl.find('(', open + 1)) {
        const std::size_t close = parentSddl.find(')', open);
        const std::string body = parentSddl.substr(open + 1, close - open - 1);
        const std::size_t first = body.find(';'), second = body.find(';', first + 1);
        // An entry reads type;flags;rights and so on, and only the flags are rewritten. From
        // "(A;OICI;FA;;;SY)" a new folder gets "(A;OICIID;FA;;;SY)" and a file "(A;ID;FA;;;SY)".
        const std::string flags = body.substr(first + 1, second - first - 1);
        const bool toFiles = flags.find("OI") != std::string::npos;
        const bool toFolders = flags.find("CI") != std::string::npos;
        std::string newFlags;
        if (folder && toFolders)
            newFlags = std::string(toFiles ? "OI" : "") + "CIID";
        else if (folder && toFiles)
            newFlags = "OIIOID";
        else if (!folder && toFiles)
            newFlags = "ID";
        else
            continue;
        entries += "(" + body.substr(0, first) + ";" + newFlags + body.substr(second) + ")";
    }
    return entries;
}

}  // namespace

void FakeRightsTree::Apply(const platform::TreeObject& object, platform::Mend mend) {
    const std::string key = Key(object.path);
    if (refuse.count(key))
        throw platform::SystemError("Cannot protect \"" + object.path + "\": Access is denied. (system error 5)", 5,
                                    "Access is denied. (system error 5)");
    // Reached only when the mend was not refused, so applied lists just those that went ahead.
    applied.emplace_back(key, mend);
    Node& node = nodes[key];
    // Any mend, Keep included, makes the descriptor readable again.
    node.unreadable.clear();
    switch (mend) {
        case platform::Mend::Keep: break;
        // Replaces all before "D:" and keeps the access list; the text must contain "D:", or
        // substr throws.
        case platform::Mend::Owner: node.sddl = "O:BA" + node.sddl.substr(node.sddl.find("D:")); break;
        case platform::Mend::Protected: node.sddl = platform::kProtectedFolderSddl; break;
        case platform::Mend::Secret: node.sddl = std::string("O:BA") + platform::kServiceSecretSddl; break;
        case platform::Mend::Inherited:
            // Built from the parent's descriptor as it is now, so mend the parent first. Nodes
            // below this one are not updated.
            node.sddl = "O:BAD:AI" + InheritedEntries(Sddl(Parent(key)), node.folder);
            break;
    }
}

std::string FakeRightsTree::AccountName(const std::string& sid) {
    if (sid == "S-1-5-11") return "NT AUTHORITY\\Authenticated Users";
    if (sid == platform::kSidUsers) return "BUILTIN\\Users";
    if (sid == platform::kSidEveryone) return "Everyone";
    return sid;
}

}  // namespace tv::test
