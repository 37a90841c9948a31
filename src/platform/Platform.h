// The only interface to the operating system. posix/ and win32/ implement it;
// nothing above this layer includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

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
};
// Empty when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& folder);
// At most the last maxBytes of a file; false when it cannot be opened or read.
bool ReadFileTail(const std::string& path, std::size_t maxBytes, std::string& bytes);

// Reads a whole file; false when it cannot be opened or read, with the
// system's error text naming the file in *error (the form of the write errors).
bool ReadFile(const std::string& path, std::string& bytes, std::string* error = nullptr);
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

// Opens an address or a folder with the desktop's default handler, with the
// user's normal rights (never elevated). Raises a SystemError, without the
// login of the address, when nothing can open it.
void ShellOpen(const std::string& target);

// Child output in the console code page, decoded to UTF-8 for display
// (identity on POSIX).
std::string ConsoleOutputToUtf8(const std::string& bytes);

}  // namespace tv::platform
