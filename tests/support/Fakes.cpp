#include "support/Fakes.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tv::test {

namespace {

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
    if (!request.cancel || !request.cancel->load()) return result;
    result.cancelled = true;
    result.timedOut = false;
    result.exited = false;
    result.exitCode = platform::StillActive;
    return result;
}

platform::SpawnResult ScriptedSpawner::Spawn(const platform::SpawnRequest& request) {
    requests.push_back(request);
    Reply reply;
    if (handler && handler(request, reply)) return CancelledIfAsked(request, Result(reply));
    auto found = replies_.find(request.commandLine);
    if (found == replies_.end() || found->second.empty())
        throw platform::SystemError("Cannot run \"" + request.commandLine + "\": no such program (system error 2)", 2);
    reply = found->second.front();
    if (found->second.size() > 1) found->second.pop_front();
    return CancelledIfAsked(request, Result(reply));
}

std::vector<std::string> ScriptedSpawner::CommandLines() const {
    std::vector<std::string> lines;
    for (const auto& request : requests) lines.push_back(request.commandLine);
    return lines;
}

bool ScriptedPrompts::Confirm(const std::string& text) {
    confirms.push_back(text);
    const int withdrawnBefore = withdrawn;
    if (whileConfirming) whileConfirming();
    bool answer = false;
    if (!confirmAnswers.empty()) {
        answer = confirmAnswers.front();
        confirmAnswers.pop_front();
    }
    return answer && withdrawn == withdrawnBefore;
}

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
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string() + "/";
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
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

std::string TempDir::Read(const std::string& relative) const {
    std::ifstream file(std::filesystem::path(path_) / relative, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

platform::FolderRights FakeFolderRights::Check(const std::string& folder) {
    checked.push_back(folder);
    auto it = rights.find(folder);
    if (it != rights.end()) return it->second;
    return {platform::FolderRights::State::Safe, {}};
}

void FakeFolderRights::Protect(const std::string& folder) {
    if (refuse.count(folder)) throw platform::SystemError("Cannot protect folder \"" + folder + "\": Access is denied.", 5);
    protectedFolders.push_back(folder);
    // Protected, the folder is safe from now on.
    rights[folder] = {platform::FolderRights::State::Safe, {}};
}

}  // namespace tv::test
