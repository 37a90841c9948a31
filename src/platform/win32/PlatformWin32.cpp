// Windows implementation of the platform layer. Texts are UTF-8 inside the
// program and UTF-16 at every system call, so non-ASCII paths work.
#include "platform/Platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <cstdio>
#include <thread>

// windows.h maps these names to its own A/W functions.
#undef WriteConsole

namespace tv::platform {

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Narrow(const wchar_t* wide, int length) {
    if (length <= 0) return {};
    int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string Narrow(const std::wstring& wide) { return Narrow(wide.data(), static_cast<int>(wide.size())); }

// The system's text for an error number, without its line end.
std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? Narrow(buffer, static_cast<int>(length)) : "unknown error";
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

[[noreturn]] void ThrowFileError(const std::string& action, const std::string& path, DWORD code) {
    throw SystemError("Cannot " + action + " file \"" + path + "\": " + ErrorText(code) + " (system error " +
                          std::to_string(code) + ")",
                      static_cast<int>(code));
}

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void Close() {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

// Reads a pipe to its end (the child and all who inherited it closed it).
void Drain(HANDLE pipe, std::string& into) {
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) || n == 0) break;
        into.append(chunk, n);
    }
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!::WriteFile(file, bytes.data() + done, piece, &n, nullptr)) return false;
        done += n;
    }
    return true;
}

}  // namespace

SpawnResult Spawn(const SpawnRequest& request) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite, inRead, inWrite;
    auto fail = [&](DWORD code) -> SystemError {
        return SystemError("Cannot run \"" + request.commandLine + "\": " + ErrorText(code) + " (system error " +
                               std::to_string(code) + ")",
                           static_cast<int>(code));
    };
    if (!::CreatePipe(outRead.out(), outWrite.out(), &inherit, 0) ||
        !::CreatePipe(errRead.out(), errWrite.out(), &inherit, 0) ||
        !::CreatePipe(inRead.out(), inWrite.out(), &inherit, 0))
        throw fail(::GetLastError());
    // Only the child's ends are inherited.
    ::SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(inWrite.get(), HANDLE_FLAG_INHERIT, 0);
    // Standard input at end of file from the start.
    inWrite.Close();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    if (request.hidden) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    std::wstring commandLine = Wide(request.commandLine);
    commandLine.push_back(L'\0');
    std::wstring directory = Wide(request.workingDir);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                          directory.empty() ? nullptr : directory.c_str(), &startup, &process))
        throw fail(::GetLastError());
    Handle processHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    // The child holds its own copies now; ours would keep the pipes open forever.
    outWrite.Close();
    errWrite.Close();
    inRead.Close();

    SpawnResult result;
    std::thread errReader([&] { Drain(errRead.get(), result.err); });
    Drain(outRead.get(), result.out);
    errReader.join();

    if (request.wait) ::WaitForSingleObject(processHandle.get(), INFINITE);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(processHandle.get(), &code);
    result.exitCode = static_cast<int>(code);
    result.exited = ::WaitForSingleObject(processHandle.get(), 0) == WAIT_OBJECT_0;
    return result;
}

std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) throw SystemError("Cannot read the executable's path: " + ErrorText(::GetLastError()),
                                      static_cast<int>(::GetLastError()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return Narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool CanConnectLoopback(int port, int timeoutMs) {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw SystemError("Cannot start Windows Sockets", static_cast<int>(::WSAGetLastError()));
    if (port <= 0 || port > 65535) return false;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        int code = ::WSAGetLastError();
        throw SystemError("Cannot create a socket: " + ErrorText(static_cast<DWORD>(code)), code);
    }
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        connected = true;
    } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
        // A refused connection on Windows loopback is retried for about two
        // seconds; the time limit keeps the probe short.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (::select(0, nullptr, &writable, &failed, &limit) > 0 && FD_ISSET(s, &writable)) {
            int error = 0;
            int length = sizeof error;
            ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
            connected = (error == 0);
        }
    }
    ::closesocket(s);
    return connected;
}

bool ReadFile(const std::string& path, std::string& bytes, std::string* error) {
    // The error number is taken before anything else can change it.
    auto fail = [&](DWORD code) {
        if (error)
            *error = "Cannot read file \"" + path + "\": " + ErrorText(code) + " (system error " +
                     std::to_string(code) + ")";
        return false;
    };
    Handle file(::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return fail(::GetLastError());
    std::string result;
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) return fail(::GetLastError());
        if (n == 0) break;
        result.append(chunk, n);
    }
    bytes.swap(result);
    return true;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    Handle file(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) ThrowFileError("write", path, ::GetLastError());
    if (!WriteAll(file.get(), bytes)) ThrowFileError("write", path, ::GetLastError());
}

void AtomicWriteFile(const std::string& path, const std::string& bytes, bool /*ownerOnly*/) {
    // The file inherits its folder's access list, which on Windows already keeps
    // the runner folder to administrators and the owner.
    std::wstring target = Wide(path);
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ThrowFileError("write", path, ERROR_ACCESS_DENIED);
    std::wstring temp = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                        std::to_wstring(::GetTickCount64());
    {
        Handle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) ThrowFileError("write", path, ::GetLastError());
        if (!WriteAll(file.get(), bytes) || !::FlushFileBuffers(file.get())) {
            DWORD code = ::GetLastError();
            file.Close();
            ::DeleteFileW(temp.c_str());
            ThrowFileError("write", path, code);
        }
    }
    if (!::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD code = ::GetLastError();
        ::DeleteFileW(temp.c_str());
        ThrowFileError("replace", path, code);
    }
}

bool FileExists(const std::string& path) { return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void SecureRandom(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 20));
        if (::BCryptGenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            throw SystemError("Cannot read the system's random source", 0);
        bytes += piece;
        size -= piece;
    }
}

std::uint64_t TickCountMs() { return ::GetTickCount64(); }

void SleepMs(unsigned milliseconds) { ::Sleep(milliseconds); }

LocalTime Now() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

void OpenConsole() {
    // A windowed program has no console of its own; this one gets a fresh one
    // with UTF-8 output so the Chinese trace reads right.
    ::AllocConsole();
    ::SetConsoleOutputCP(CP_UTF8);
    FILE* ignored = nullptr;
    ::freopen_s(&ignored, "CONOUT$", "w", stdout);
    ::freopen_s(&ignored, "CONOUT$", "w", stderr);
    ::freopen_s(&ignored, "CONIN$", "r", stdin);
}

void WriteConsole(const std::string& utf8) {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode)) {
        std::wstring wide = Wide(utf8);
        DWORD written = 0;
        ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
    }
}

void ShellOpen(const std::string& target) {
    ::ShellExecuteW(nullptr, L"open", Wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::string ConsoleOutputToUtf8(const std::string& bytes) {
    // Console tools write in the OEM code page (GBK on Chinese Windows); output
    // that is valid UTF-8 already (PHP scripts) stays as it is.
    if (bytes.empty()) return bytes;
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                              0) > 0)
        return bytes;
    UINT codePage = ::GetOEMCP();
    int size = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return bytes;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
    return Narrow(wide);
}

}  // namespace tv::platform
