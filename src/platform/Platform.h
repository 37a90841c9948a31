// The only interface to the operating system. posix/ and win32/ implement it;
// nothing above this layer includes a system header.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv::platform {

// What an error was about, told apart so that the window can say it in the
// user's language: the action ("open" an address or folder, "read", "write"
// or "replace" a file), what it was done to (an address without its
// password) and the system's reason as the error shows it after them
// ("Access is denied. (system error 5)"). Empty action: not told.
struct SystemFailure {
    std::string action;
    std::string subject;
    std::string reason;
};

// An error of the system, carrying the system's error number and, where the
// system gave them, its own words for it.
class SystemError : public std::runtime_error {
public:
    SystemError(const std::string& what, int code, SystemFailure failure = {})
        : std::runtime_error(what), code_(code), failure_(std::move(failure)) {}
    SystemError(const std::string& what, int code, std::string reason)
        : SystemError(what, code, SystemFailure{"", "", std::move(reason)}) {}
    int code() const { return code_; }
    // The system's words alone ("Access is denied.", "the file is read-only"),
    // without what failed nor the error number, for a message that names the
    // file itself; the whole text when the system gave none.
    std::string reason() const {
        if (failure_.reason.empty()) return what();
        const std::string number = " (system error " + std::to_string(code_) + ")";
        const std::string& shown = failure_.reason;
        if (shown.size() > number.size() && shown.compare(shown.size() - number.size(), number.size(), number) == 0)
            return shown.substr(0, shown.size() - number.size());
        return shown;
    }
    const SystemFailure& failure() const { return failure_; }

private:
    int code_;
    SystemFailure failure_;
};

struct SpawnRequest {
    // One Windows-style command line, passed as is. On Windows a program named
    // by a bare name is never taken from the program's folder or the working
    // directory: the system's tools (sc, net, cmd, ipconfig, explorer) come
    // from the system's folders, other names from those and PATH.
    std::string commandLine;
    // The child's working directory; on Windows a program of the system's
    // folders works in the system folder whatever is asked here.
    std::string workingDir;
    bool wait = false;        // wait for the child to end after its output ended
    bool hidden = true;       // hide the child's window (Windows)
    // The time limit of the whole call, in milliseconds (0: none). When the
    // child's output (and, with wait, the child) has not ended by then, the
    // child and every process it started are ended (Windows: the child's job
    // object; POSIX: its process group), and the result says so.
    std::uint32_t timeLimitMs = 0;
    // At the limit the child is left running instead, and the call returns
    // what it has read: a program the user works in (the services console),
    // whose output ends only when the user closes it.
    bool leaveRunningAtLimit = false;
    // A job the user may cancel: once this turns true (from any thread), the
    // child and every process it started are ended as at the time limit, and
    // the result says so. Looked at about every kCancelPollMs.
    const std::atomic<bool>* cancel = nullptr;
};
// How soon a cancel is seen by a running Spawn.
constexpr int kCancelPollMs = 100;

// The bytes a child wrote to one stream. They are read straight into this
// buffer and handed back in it, never joined or copied afterwards: large
// outputs take memory from the system in large pieces that grow in place
// where the system allows it (implemented per system). Empty until the first
// byte comes, so a silent stream costs nothing.
class OutputBytes {
public:
    OutputBytes() noexcept = default;
    explicit OutputBytes(std::string_view bytes) { Append(bytes); }
    OutputBytes(const OutputBytes& other) : OutputBytes(other.view()) {}
    OutputBytes(OutputBytes&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    OutputBytes& operator=(OutputBytes other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~OutputBytes() { Release(); }

    const char* data() const noexcept { return data_ ? data_ : ""; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::string_view view() const noexcept { return {data(), size_}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    friend bool operator==(const OutputBytes& a, std::string_view b) noexcept { return a.view() == b; }

    // Room for at least `room` more bytes after the end, for a read to fill;
    // the bytes already there may move. Raises a SystemError when the memory
    // cannot be had.
    char* Reserve(std::size_t room) {
        if (capacity_ - size_ < room) Grow(size_ + room);
        return data_ + size_;
    }
    // The room after the end that the last Reserve made.
    std::size_t Room() const noexcept { return capacity_ - size_; }
    // Counts `count` bytes written where Reserve pointed.
    void Commit(std::size_t count) noexcept { size_ += count; }
    void Append(std::string_view bytes) {
        if (bytes.empty()) return;
        std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
        Commit(bytes.size());
    }

private:
    // Makes the capacity at least `needed`, keeping the bytes (per system).
    void Grow(std::size_t needed);
    void Release() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

struct SpawnResult {
    OutputBytes out;          // every byte the child wrote to standard output
    OutputBytes err;          // every byte the child wrote to standard error
    int exitCode = 0;         // the exit code, or StillActive when it had not ended
    bool exited = false;      // whether the child had ended when the call returned
    bool timedOut = false;    // the time limit passed: the child was ended (or left running)
    bool cancelled = false;   // the request's cancel turned true: the child was ended
};

// The exit code reported for a child that was still running (Windows STILL_ACTIVE).
constexpr int StillActive = 259;

// Starts the command line with standard input at end of file and both output
// streams captured, drains both together, and returns everything. The output
// ends when the child's pipes close, or shortly after the child ended when a
// process it started still holds them; such a process is left running, as is
// a child not waited for. Raises a SystemError naming the command line and
// the system error number when the program cannot be started.
//
// While the call runs, the child and what it starts end with the panel
// (Windows: a job object that ends them when its last handle closes; POSIX
// has no such tie and ends them at the time limit only).
SpawnResult Spawn(const SpawnRequest& request);

// The system's error number for a call that ran out of time (Windows
// ERROR_TIMEOUT, POSIX ETIMEDOUT).
extern const int TimedOutError;

// Sets up the running process before it starts any child (Windows: no system
// error box may wait for a click in a hidden child). Called once at start.
void PrepareProcess();

// The full path of the running executable, as the file system spells it (no
// short 8.3 names, the real letter case).
std::string ExecutablePath();

// Whether something accepts a TCP connection on 127.0.0.1 or [::1] within
// timeoutMs: the connection half of CheckServerPort (a port that the system
// reserves is told by its binds). The sockets are always closed before
// returning.
bool LoopbackPortTaken(int port, int timeoutMs);

// Why a server could not have a port.
enum class PortBlock {
    None,          // free
    Accepting,     // something accepts connections on the loopback address
    InUse,         // a bind failed: the address is in use
    // Windows: a bind was refused (access denied), which is what an excluded
    // port range (Hyper-V, WSL, Docker) or a program holding the port
    // exclusively gives.
    Reserved,
    AccessDenied,  // POSIX: a bind was refused (ports below 1024 need root)
    Failed,        // a bind failed for another reason
};
struct PortCheck {
    bool taken = false;
    PortBlock block = PortBlock::None;
    std::string address;     // the address whose bind failed ("0.0.0.0", "[::1]"); empty for Accepting
    int systemError = 0;     // the system's error number of that bind
    std::string systemText;  // and its text
};
// Whether a server of the bundle could have the TCP port: it must be
// possible to bind it on the wildcard and the loopback address of IPv4 and
// of IPv6 (where the system has IPv6), and nothing may accept a connection on
// the loopback address within timeoutMs. The first failure is the reason.
// POSIX binds as the servers do, with SO_REUSEADDR (a connection waiting out
// its close does not keep a server off); Windows binds plainly, as Apache
// does there. Raises a SystemError when no IPv4 socket can be made.
PortCheck CheckServerPort(int port, int timeoutMs);

// Whether a server on the port is ready for the panel's clients: which
// loopback addresses accept a TCP connection, tried at once within
// timeoutMs. Where 127.0.0.1 accepts and [::1] does not, ipv6Listening tells
// whether the port is listened on for IPv6 loopback at all; an answer that is
// known early ends the probe early. The sockets are closed before returning.
struct LoopbackAccept {
    bool ipv4 = false;
    bool ipv6 = false;
    bool ipv6Listening = false;
};
LoopbackAccept ProbeLoopbackPort(int port, int timeoutMs);
// Whether a socket listens on the TCP port for the IPv6 loopback address
// ([::1] or the unspecified address [::]).
bool ListensOnIpv6Loopback(int port);

// The program that listens on a local TCP port (IPv4 or IPv6).
struct PortListener {
    bool found = false;     // a listening socket on the port was seen
    unsigned long pid = 0;  // its owner's process id; 0 when the owner could not be told
    // The owner's executable file name ("httpd.exe"), "System" for the Windows
    // kernel (PID 4); empty when the process may not be read.
    std::string program;
};
// Looks the port up among the listening sockets of the machine; when several
// processes share the socket (a server and its workers), the lowest PID.
PortListener FindPortListener(int port);

// A service that the service manager reports as running (or starting,
// stopping, paused: active), with the process that hosts it.
struct RunningService {
    std::string name;         // the service's key ("W3SVC")
    std::string displayName;  // as the service list shows it
    unsigned long pid = 0;    // 0 when the manager does not tell
};
// Windows: the active Win32 services (EnumServicesStatusExW), several of
// which may share one process (svchost.exe). POSIX: the stand-in service
// manager's running services (see ServiceWatcher for where its records
// are). Raises a SystemError when the service manager cannot be asked.
std::vector<RunningService> RunningServices();

// The outcome of one HTTP/1.0 GET on the loopback address.
struct HttpProbe {
    enum class Outcome {
        Answered,      // an HTTP status line came back
        NoConnection,  // nothing accepted the connection
        NoAnswer,      // connected, but no status line within the time limit or before the close
        NotHttp,       // an answer that is not HTTP
    };
    Outcome outcome = Outcome::NoConnection;
    int status = 0;  // the status code when answered
};
// GET path (starting with "/") from 127.0.0.1:port, within timeoutMs for the
// whole exchange; reads only the status line.
HttpProbe HttpGetLoopback(int port, const std::string& path, int timeoutMs);

// Text of a server's log file for display: UTF-8 stays as it is; on Windows
// other bytes are read in the system's ANSI code page (identity on POSIX).
std::string LogTextToUtf8(const std::string& bytes);

// The files of a folder (not its subfolders) with their modification time.
struct FolderEntry {
    std::string name;
    std::int64_t modified = 0;  // seconds, comparable between entries
    std::uint64_t size = 0;     // bytes
};
// Empty when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& folder);
// At most the last maxBytes of a file, of what follows its first `start`
// bytes (the whole file when it is now shorter: it was replaced); *size, when
// given, receives the file's size. False when it cannot be opened or read.
bool ReadFileTail(const std::string& path, std::size_t maxBytes, std::string& bytes, std::uint64_t start = 0,
                  std::uint64_t* size = nullptr);
// Where the service manager keeps what a service's process writes to its
// standard output and error (the stand-in service manager of POSIX keeps it
// in its state folder; Windows keeps none: empty).
std::string ServiceOutputLog(const std::string& serviceName);

// Reads a whole file; false when it cannot be opened or read, with the
// system's error text naming the file in *error (the form of the write errors).
bool ReadFile(const std::string& path, std::string& bytes, std::string* error = nullptr);

// Who may read a file the panel writes.
enum class FileAccess {
    Kept,           // a new file takes its folder's rights; an existing one keeps its own
    // The panel's own secrets (config.user.json): on Windows Administrators
    // and SYSTEM alone (the panel runs elevated; the user's own account is an
    // ordinary one); POSIX: the running user alone (mode 0600).
    OwnerOnly,
    // The secrets the services read (the database password of the product's
    // configuration, the login hashes): on Windows SYSTEM (the services run as
    // LocalSystem) and Administrators alone, nothing inherited from the folder
    // (kServiceSecretSddl). On POSIX as Kept: the web server's workers read
    // them under an account of their own.
    ServiceSecret,
};
// Replaces a file's whole content (creating it when missing); raises a
// SystemError naming the file when it cannot be written. An access other
// than Kept is set before the content is written, also on an existing file.
void WriteFile(const std::string& path, const std::string& bytes, FileAccess access = FileAccess::Kept);
// Writes a temporary file beside path and renames it over path, so the file is
// either the old or the new content. The temporary file is made with the
// access asked for, and the file has it again after the rename (on Windows a
// replaced file would otherwise keep its old access list). On Windows a file
// held for a moment by a scanner is retried for some seconds, and an
// existing file keeps its attributes (and, with Kept, its access list).
void AtomicWriteFile(const std::string& path, const std::string& bytes, FileAccess access = FileAccess::Kept);
// Whether AtomicWriteFile could replace the file now, changing nothing: the
// file is not read-only, may be written and is not held by another program
// (on Windows a brief hold is waited out as the write would), and a file can
// be made beside it. Raises the SystemError the write would raise.
void CheckFileReplaceable(const std::string& path);
// Removes the temporary files that an interrupted AtomicWriteFile of path left
// beside it (they may hold passwords; they were made with the file's access).
// On Windows they are kept while path itself is missing: a replace that the
// system cut half-way may have left the only copy of the content in one.
void RemoveStaleTempFiles(const std::string& path);
bool FileExists(const std::string& path);
// Whether a file or folder is at path: false only when the system says there
// is none (no such file, folder or drive); raises a SystemError naming the
// path when it cannot tell (access denied, a device not ready...).
bool FilePresent(const std::string& path);
// Renames a file, never over another one: false when to exists already.
// Raises a SystemError naming both when the rename fails otherwise.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Makes a folder (and those above it) when missing; raises a SystemError
// naming it when it cannot be made.
void MakeFolder(const std::string& folder);
// Appends bytes to a file, creating it when missing (the file is closed
// again: what was written is on disk when a crash follows). Raises a
// SystemError naming the file.
void AppendFile(const std::string& path, const std::string& bytes);
// Removes a file; false when there was none. Raises a SystemError naming it
// when it cannot be removed.
bool RemoveFile(const std::string& path);

// Crash reports: from now on, an unhandled exception (Windows: in any thread;
// POSIX: a fatal signal or std::terminate) writes a report into folder (which
// must end with a separator and exist): crash-<yyyymmdd-hhmmss>.txt with the
// program line given here, the time, the thread, the fault and the last lines
// noted with crash::BeginLine, on Windows also a minidump (.dmp, written by
// dbghelp.dll from the system folder); then kept in crash::kPendingFile for
// the next start, and the program ends.
void InstallCrashReporter(const std::string& folder, const std::string& programLine);
// Faults on purpose in a thread of its own (the crash reporter's test).
[[noreturn]] void CrashOnPurpose();

// Bytes from the operating system's secure random source.
void SecureRandom(void* buffer, std::size_t size);

// Milliseconds since an arbitrary start, and a blocking sleep.
std::uint64_t TickCountMs();
void SleepMs(unsigned milliseconds);

// The current local date and time.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime Now();

// The debug console: opened once, then written to without a line end of its own.
// On Windows it is a window of its own that the user may close; ConsoleShown
// tells whether the texts still go somewhere.
void OpenConsole();
void WriteConsole(const std::string& utf8);
bool ConsoleShown();

// The operating system, its version and build, for a report ("Windows 10.0
// build 19045 (x64)", "Linux 6.1.0-18-amd64 x86_64, Debian GNU/Linux 12").
std::string SystemDescription();

// The folder of the system's own tools (Windows: System32), with its
// trailing separator; empty on POSIX, where the stand-ins of those tools are
// found on PATH.
std::string SystemFolder();

// The rights on the bundle's tree and the folders above it: the walk and
// its rules are in AccessRights.h (CheckTree, ProtectTree), over the
// system's tree given by SystemRightsTree(). Windows: the real owners and
// access lists, trusting SYSTEM, Administrators and TrustedInstaller alone
// (the user who unpacked the bundle is an ordinary account, whose processes
// need no elevation to change what it owns). POSIX: the mode bits, trusting
// root and the running user and their groups; symbolic links are never
// followed.

// Opens an address or a folder with the desktop's default handler, with the
// user's normal rights (never elevated). Raises a SystemError, without the
// login of the address, when nothing can open it.
void ShellOpen(const std::string& target);

// Child output in the children's console code page, decoded to UTF-8 for
// display (identity on POSIX).
std::string ConsoleOutputToUtf8(std::string_view bytes);

// One panel per bundle: two panels driving the same services and files would
// undo each other's work.
enum class InstanceClaim {
    First,           // this process is the bundle's panel until it ends
    AlreadyRunning,  // another panel of the same bundle runs (Windows: in any session)
    NameTaken,       // the claim's name exists but may not be opened: another program holds it
    Unchecked,       // no claim could be made (e.g. a read-only folder): run anyway
};
// Claims the bundle whose root folder (with its trailing separator) is given.
// POSIX: an exclusive lock on "tvpanel.lock" in its runner folder; Windows: a
// mutex named after the folder's path in a private namespace bound to the
// Administrators group (the services are the machine's, so one panel for all
// sessions), which no standard user can create, open or fill with an object
// of his own; on a system without private namespaces (Wine), the
// machine-wide namespace. Panels of other bundles are not affected. The claim
// lasts until the process ends.
InstanceClaim ClaimBundleInstance(const std::string& bundleFolder);

// The class of the panel's main window on Windows: the view registers it, and
// a second start finds the running panel by it.
inline constexpr const char* MainWindowClass = "TvPanelMainWindow";

// Brings the main window of the other panel of the same bundle to the front
// (Windows: found by its class and its executable's folder). False when none
// was found; POSIX has no such window search (the Qt view asks the running
// panel through a local socket of its own).
bool ActivateRunningInstance(const std::string& bundleFolder);

// A short name derived from the bundle folder, the same in every process
// (used for the names that identify one bundle's panel).
std::string BundleInstanceKey(const std::string& bundleFolder);

// The state of a watched service, as its service manager tells it.
enum class WatchedServiceState {
    Missing,  // not installed
    Stopped,
    Running,
};

// Watches services from a thread of its own, so that a start or stop by
// someone else is seen. Windows: NotifyServiceStatusChangeW on each service,
// re-armed after every notification, and on the service manager for services
// created and deleted; where the manager lacks the latter (Wine), the
// services are also opened by name every 2 seconds. POSIX: the stand-in
// service manager's records (its state folder: WINSIM_STATE, else
// $XDG_RUNTIME_DIR/winsim, else /tmp/winsim-<uid>) and the processes they
// name, read every 2 seconds. No tool is run for it.
// onChange runs on the watch's thread with each service's state when it is
// first seen and after every change between the states above, or of its
// registered command line (binaryPath, as "sc qc" shows BINARY_PATH_NAME;
// empty when missing or when it cannot be read); pending states (starting,
// stopping) are not reported.
class ServiceWatcher {
public:
    using Callback =
        std::function<void(const std::string& name, WatchedServiceState state, const std::string& binaryPath)>;
    ServiceWatcher(std::vector<std::string> names, Callback onChange);
    // Ends the watch: onChange is not called after it returns.
    ~ServiceWatcher();
    ServiceWatcher(const ServiceWatcher&) = delete;
    ServiceWatcher& operator=(const ServiceWatcher&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tv::platform
