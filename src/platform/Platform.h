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
    // One Windows-style command line, passed as is. On Windows a program named
    // by a bare name is never taken from the program's folder or the working
    // directory: the system's tools (sc, net, cmd, ipconfig, explorer) come
    // from the system's folders, other names from those and PATH.
    std::string commandLine;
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
// streams captured, drains both together, and returns everything. The output
// ends when the child's pipes close, or shortly after the child ended when a
// process it started still holds them. Raises a SystemError naming the command
// line and the system error number when the program cannot be started.
SpawnResult Spawn(const SpawnRequest& request);

// Sets up the running process before it starts any child (Windows: no system
// error box may wait for a click in a hidden child). Called once at start.
void PrepareProcess();

// The full path of the running executable, as the file system spells it (no
// short 8.3 names, the real letter case).
std::string ExecutablePath();

// Whether a server could not take the port: a TCP connection to 127.0.0.1 or
// [::1] succeeds within timeoutMs, or (Windows) the system reserves the port.
// The sockets are always closed before returning.
bool LoopbackPortTaken(int port, int timeoutMs);

// Reads a whole file; false when it cannot be opened or read, with the
// system's error text naming the file in *error (the form of the write errors).
bool ReadFile(const std::string& path, std::string& bytes, std::string* error = nullptr);
// Replaces a file's whole content (creating it when missing); raises a
// SystemError naming the file when it cannot be written.
void WriteFile(const std::string& path, const std::string& bytes);
// Writes a temporary file beside path and renames it over path, so the file is
// either the old or the new content. ownerOnly: readable by the owner alone
// (POSIX mode 0600; on Windows an access list of the user, Administrators and
// SYSTEM only) because the file holds passwords. On Windows a file held for a
// moment by a scanner is retried for up to a second, and an existing file
// keeps its access list and attributes.
void AtomicWriteFile(const std::string& path, const std::string& bytes, bool ownerOnly = false);
// Removes the temporary files that an interrupted AtomicWriteFile of path left
// beside it (they may hold passwords).
void RemoveStaleTempFiles(const std::string& path);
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

// Opens an address or a folder with the desktop's default handler, with the
// user's normal rights (never elevated). Raises a SystemError, without the
// login of the address, when nothing can open it.
void ShellOpen(const std::string& target);

// Child output in the children's console code page, decoded to UTF-8 for
// display (identity on POSIX).
std::string ConsoleOutputToUtf8(const std::string& bytes);

}  // namespace tv::platform
