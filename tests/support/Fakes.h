// Fakes for the seams: a scripted runner, a virtual clock, scripted prompts,
// and recorders for the shell and the console.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Context.h"

namespace tv::test {

// Answers command lines from a script: for each command line a queue of
// results (the last one repeats); unknown command lines fail to start, as a
// missing program would. Records every request.
class ScriptedSpawner : public IProcessSpawner {
public:
    struct Reply {
        std::string out;
        std::string err;
        int exitCode = 0;
        // The child never answered: the call ends at the request's time limit.
        bool hangs = false;
    };
    // Queues a reply for the exact command line.
    void On(const std::string& commandLine, Reply reply);
    void On(const std::string& commandLine, const std::string& out) { On(commandLine, Reply{out, "", 0}); }
    // A handler consulted before the scripted replies (return false to pass).
    std::function<bool(const platform::SpawnRequest&, Reply&)> handler;

    platform::SpawnResult Spawn(const platform::SpawnRequest& request) override;

    std::vector<platform::SpawnRequest> requests;
    std::vector<std::string> CommandLines() const;

private:
    std::map<std::string, std::deque<Reply>> replies_;
};

// Time stands still but for the pauses, which are recorded.
class VirtualClock : public IClock {
public:
    std::uint64_t TickCount() override { return now_; }
    void Sleep(unsigned milliseconds) override {
        pauses.push_back(milliseconds);
        now_ += milliseconds;
    }
    platform::LocalTime Now() override { return date; }

    std::vector<unsigned> pauses;
    platform::LocalTime date{2026, 5, 17, 10, 30, 0, 0};

private:
    std::uint64_t now_ = 1000;
};

// Answers prompts from queues and records every text shown.
class ScriptedPrompts : public IPrompts {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool Confirm(const std::string& text, DefaultAnswer preset = DefaultAnswer::Yes) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                    const InputCheck& check = {}) override;
    void WithdrawQuestion() override { ++withdrawn; }

    std::deque<bool> confirmAnswers;  // default when empty: false (No)
    // Runs while a Yes/No box is open (as a modal box's loop runs posted
    // tasks); a box withdrawn meanwhile answers No.
    std::function<void()> whileConfirming;
    int withdrawn = 0;
    struct InputAnswer {
        bool ok;
        std::string value;
    };
    // One per OK or Cancel clicked; default when empty: cancel.
    std::deque<InputAnswer> inputAnswers;

    std::vector<std::string> messages;
    // What an input dialog's check refused, shown over the open dialog.
    std::vector<std::string> refusals;
    std::vector<std::string> confirms;
    std::vector<DefaultAnswer> confirmDefaults;  // the default button of each
    struct InputAsked {
        std::string caption, prompt, proposal;
        bool masked;
    };
    std::vector<InputAsked> inputs;
};

class RecordingShell : public IShell {
public:
    void OpenUrl(const std::string& url) override {
        opened.push_back(url);
        Fail(url);
    }
    void OpenFolder(const std::string& folder) override {
        folders.push_back(folder);
        Fail(folder);
    }
    std::vector<std::string> opened;
    std::vector<std::string> folders;
    // When set, every opening fails for this reason, as the desktop's does.
    std::string failReason;

private:
    void Fail(const std::string& target) const {
        if (!failReason.empty())
            throw platform::SystemError("Cannot open \"" + target + "\": " + failReason, 4,
                                        {"open", target, failReason});
    }
};

// A file tree in memory, each object with its descriptor's text form (Wine
// stores no access lists, so the walk is proved over this). Paths use "/" or
// "\\"; a trailing separator names the same folder. The folders above the
// tree that were not added read as an administrator-made folder would; the
// first segment of a path is its volume's root.
class FakeRightsTree : public platform::IRightsTree {
public:
    // As a folder made by an administrator: SYSTEM and Administrators change
    // it and what it holds, Users read it.
    static constexpr const char* kAdminFolder =
        "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    struct Node {
        bool folder = false;
        bool link = false;
        std::string sddl;
        // When set, reading the descriptor fails with this reason.
        std::string unreadable;
    };
    void Add(const std::string& path, bool folder, const std::string& sddl);
    void AddLink(const std::string& path, bool folder);
    // The descriptor of an object as it now is.
    std::string Sddl(const std::string& path) const;

    std::string WhyUnchecked() override { return unchecked; }
    bool Exists(const std::string& folder) override;
    bool KeepsRights(const std::string&) override { return keepsRights; }
    std::vector<platform::TreeObject> List(const std::string& folder) override;
    std::string Descriptor(const platform::TreeObject& object) override;
    std::string Parent(const std::string& folder) override;
    void Apply(const platform::TreeObject& object, platform::Mend mend) override;
    std::vector<std::string> Trusted() override { return platform::AdministrativeSids(); }
    std::string AccountName(const std::string& sid) override;

    std::map<std::string, Node> nodes;  // by path without a trailing separator
    std::string unchecked;
    bool keepsRights = true;
    std::set<std::string> unlistable;  // folders whose listing fails
    std::set<std::string> refuse;      // objects whose protection fails
    std::vector<std::string> listed;   // folders listed, in order
    std::vector<std::pair<std::string, platform::Mend>> applied;

    static std::string Key(std::string path);
};

// Ports listed as taken accept connections, or fail with the check given
// for them in checks; all others are free. Listeners name the programs
// behind ports, running the services that run; HTTP answers are given per
// port and path. The readiness probe also asks `serving` (the fake service
// manager's running servers), and is recorded apart from the port checks.
class FakePortProbe : public IPortProbe {
public:
    platform::PortCheck Check(int port) override {
        probed.push_back(port);
        if (auto it = checks.find(port); it != checks.end()) return it->second;
        if (!taken.count(port)) return {};
        return {true, platform::PortBlock::Accepting, "", 0, ""};
    }
    platform::LoopbackAccept Accepts(int port) override {
        readinessProbes.push_back(port);
        platform::LoopbackAccept answer = serving ? serving(port) : platform::LoopbackAccept{};
        if (taken.count(port)) answer = {true, true, true};
        return answer;
    }
    std::function<platform::LoopbackAccept(int)> serving;
    std::vector<int> readinessProbes;
    platform::PortListener FindListener(int port) override {
        lookedUp.push_back(port);
        auto it = listeners.find(port);
        return it == listeners.end() ? platform::PortListener{} : it->second;
    }
    std::vector<platform::RunningService> RunningServices() override {
        ++servicesAsked;
        if (!servicesFailure.empty()) throw platform::SystemError(servicesFailure, 1722);
        return running;
    }
    platform::HttpProbe HttpGet(int port, const std::string& path) override {
        requested.push_back("127.0.0.1:" + std::to_string(port) + path);
        auto it = answers.find(port);
        return it == answers.end() ? platform::HttpProbe{} : it->second;
    }
    std::map<int, bool> taken;
    std::map<int, platform::PortCheck> checks;
    std::vector<int> probed;
    std::map<int, platform::PortListener> listeners;
    std::vector<int> lookedUp;
    std::vector<platform::RunningService> running;
    std::string servicesFailure;  // when set, RunningServices raises it
    int servicesAsked = 0;
    std::map<int, platform::HttpProbe> answers;  // none: no connection
    std::vector<std::string> requested;
};

class CapturingConsole : public IConsoleSink {
public:
    void Open() override { ++opened; }
    void Write(const std::string& text) override { text_ += text; }
    bool Shown() override { return shown; }
    const std::string& Text() const { return text_; }
    int opened = 0;
    bool shown = true;  // false: the user has closed the console

private:
    std::string text_;
};

// A service watch the test drives: Report plays the watch's thread.
class FakeServiceWatch : public IServiceWatch {
public:
    void Start(std::vector<std::string> services, Callback onChange) override {
        if (!failure.empty()) throw std::runtime_error(failure);
        names = std::move(services);
        callback_ = std::move(onChange);
        ++starts;
    }
    void Stop() override {
        callback_ = nullptr;
        ++stops;
    }
    bool Watching() const { return static_cast<bool>(callback_); }
    // What a watch reports; nothing after Stop. binaryPath: the registered
    // command line (empty: not told).
    void Report(const std::string& service, platform::WatchedServiceState state, const std::string& binaryPath = "") {
        if (callback_) callback_(service, state, binaryPath);
    }

    std::vector<std::string> names;
    int starts = 0, stops = 0;
    std::string failure;  // when set, Start raises it

private:
    Callback callback_;
};

// The platform's files, with a hook before each call that may raise what a
// file system raises, or end the panel there (PanelKilled). Records each call.
class FaultyFiles : public IFiles {
public:
    void Replace(const std::string& path, const std::string& bytes, platform::FileAccess access) override {
        Before("replace", path);
        PlatformFiles().Replace(path, bytes, access);
        After("replace", path);
    }
    void CheckReplaceable(const std::string& path) override {
        Before("check", path);
        PlatformFiles().CheckReplaceable(path);
        After("check", path);
    }
    bool Remove(const std::string& path) override {
        Before("remove", path);
        bool removed = PlatformFiles().Remove(path);
        After("remove", path);
        return removed;
    }
    // Not recorded: a look, no change. Answered by `present` when it is set.
    bool Present(const std::string& path) override {
        return present ? present(path) : PlatformFiles().Present(path);
    }
    std::function<bool(const std::string& path)> present;

    // Called with the operation ("replace", "check", "remove") and the path.
    std::function<void(const std::string& operation, const std::string& path)> before, after;
    std::vector<std::string> calls;  // "replace <path>"...

private:
    void Before(const char* operation, const std::string& path) {
        calls.push_back(std::string(operation) + " " + path);
        if (before) before(operation, path);
    }
    void After(const char* operation, const std::string& path) {
        if (after) after(operation, path);
    }
};

// Thrown from a seam to end the panel at that point, as a kill would: no
// handler of the program's catches it, so nothing after that point runs.
struct PanelKilled {};

// A Context wired to all the fakes above.
struct FakeWorld {
    ScriptedSpawner spawner;
    VirtualClock clock;
    ScriptedPrompts prompts;
    RecordingShell shell;
    FakePortProbe probe;
    CapturingConsole console;
    FaultyFiles files;
    Context ctx{spawner, clock, prompts, shell, probe, console, files};

    // The activity log's text.
    std::string Log() const { return ctx.log.Text(); }
};

// A temporary folder, removed with its content at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder's path with a trailing "/".
    const std::string& Path() const { return path_; }
    // Writes a file below the folder (creating folders); returns its path.
    std::string Write(const std::string& relative, const std::string& content) const;
    // Writes a shell script ("#!/bin/sh" and body) that its owner may run;
    // returns its path. Stand-ins for the bundle's tools and for system ones.
    std::string WriteScript(const std::string& relative, const std::string& body) const;
    std::string Read(const std::string& relative) const;

private:
    std::string path_;
};

}  // namespace tv::test
