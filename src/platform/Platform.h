// The only interface to the operating system. posix/ and win32/ implement it;
// nothing above this layer includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tv::platform {

// An error of the system, carrying the system's error number.
class SystemError : public std::runtime_error {
public:
    SystemError(const std::string& what, int code) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

struct SpawnRequest {
    std::string commandLine;  // one Windows-style command line, passed as is
    std::string workingDir;   // the child's working directory
    bool wait = false;        // wait for the child to end after its output ended
    bool hidden = true;       // hide the child's window (Windows)
};

struct SpawnResult {
    std::string out;          // every byte the child wrote to standard output
    std::string err;          // every byte the child wrote to standard error
    int exitCode = 0;         // the exit code, or StillActive when it had not ended
    bool exited = false;      // whether the child had ended when the call returned
};

// The exit code reported for a child that was still running (Windows STILL_ACTIVE).
constexpr int StillActive = 259;

// Starts the command line with standard input at end of file and both output
// streams captured, drains both together, and returns everything. Raises a
// SystemError naming the command line and the system error number when the
// program cannot be started.
SpawnResult Spawn(const SpawnRequest& request);

// The full path of the running executable.
std::string ExecutablePath();

// Whether a TCP connection to 127.0.0.1:port can be made within timeoutMs.
// The socket is always closed before returning.
bool CanConnectLoopback(int port, int timeoutMs);

// Reads a whole file; false when it cannot be opened or read.
bool ReadFile(const std::string& path, std::string& bytes);
// Replaces a file's whole content (creating it when missing); raises a
// SystemError naming the file when it cannot be written.
void WriteFile(const std::string& path, const std::string& bytes);
// Writes a temporary file beside path and renames it over path, so the file is
// either the old or the new content. ownerOnly: readable by the owner alone
// (POSIX mode 0600) because the file holds passwords.
void AtomicWriteFile(const std::string& path, const std::string& bytes, bool ownerOnly = false);
bool FileExists(const std::string& path);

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
void OpenConsole();
void WriteConsole(const std::string& utf8);

// Opens an address or a folder with the desktop's default handler.
void ShellOpen(const std::string& target);

// Child output in the console code page, decoded to UTF-8 for display
// (identity on POSIX).
std::string ConsoleOutputToUtf8(const std::string& bytes);

// One panel per bundle: two panels driving the same services and files would
// undo each other's work.
enum class InstanceClaim {
    First,           // this process is the bundle's panel until it ends
    AlreadyRunning,  // another panel of the same bundle runs
    Unchecked,       // no claim could be made (e.g. a read-only folder): run anyway
};
// Claims the bundle whose root folder (with its trailing separator) is given.
// POSIX: an exclusive lock on "tvpanel.lock" in its runner folder; Windows: a
// named mutex derived from the folder's path. Panels of other bundles are not
// affected. The claim lasts until the process ends.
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

}  // namespace tv::platform
