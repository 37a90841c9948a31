// Windows implementation of the platform layer. Texts are UTF-8 inside the
// program and UTF-16 at every system call, so non-ASCII paths work.
#include "platform/Platform.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <algorithm>

#include "platform/win32/Win32Util.h"

namespace tv::platform {

namespace win32 {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string CodePageToUtf8(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return std::string();
    const int length = static_cast<int>(bytes.size());
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0) > 0)
        return std::string(bytes);
    int size = ::MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0) return std::string(bytes);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), size);
    return Narrow(wide);
}

std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? Narrow({buffer, length}) : "unknown error";
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string NumberedErrorText(DWORD code) {
    return ErrorText(code) + " (system error " + std::to_string(code) + ")";
}

SystemError MakeError(const std::string& what, DWORD code) {
    const std::string reason = NumberedErrorText(code);
    return SystemError(what + ": " + reason, static_cast<int>(code), reason);
}

[[noreturn]] void ThrowFileError(const std::string& action, const std::string& path, DWORD code) {
    const std::string reason = NumberedErrorText(code);
    throw SystemError("Cannot " + action + " file \"" + path + "\": " + reason, static_cast<int>(code),
                      {action, path, reason});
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

std::wstring SystemDirectory() {
    wchar_t buffer[MAX_PATH];
    UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) throw MakeError("Cannot find the system folder", ::GetLastError());
    return std::wstring(buffer, n);
}

std::wstring WindowsDirectory() {
    wchar_t buffer[MAX_PATH];
    UINT n = ::GetSystemWindowsDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) throw MakeError("Cannot find the Windows folder", ::GetLastError());
    return std::wstring(buffer, n);
}

FARPROC SystemProcedure(const wchar_t* dll, const char* name) {
    // Loaded once and never freed: the procedure stays valid for the process.
    HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows 7 without KB2533623 knows no LOAD_LIBRARY_SEARCH_* flags: the
    // DLL's full path in the system folder, its own imports searched from there.
    if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER)
        module = ::LoadLibraryExW((SystemDirectory() + L"\\" + dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) throw MakeError("Cannot load the system's " + Narrow(std::wstring(dll)), ::GetLastError());
    FARPROC procedure = ::GetProcAddress(module, name);
    if (!procedure)
        throw MakeError("Cannot find " + std::string(name) + " in the system's " + Narrow(std::wstring(dll)),
                        ::GetLastError());
    return procedure;
}

LocalDescriptor DescriptorFromSddl(const std::wstring& sddl, const std::string& what) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        throw MakeError(what, ::GetLastError());
    return LocalDescriptor(descriptor);
}

std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) throw MakeError("Cannot read the user", ::GetLastError());
    Handle tokenHandle(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size ? size : 1]);
    if (!::GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        throw MakeError("Cannot read the user", ::GetLastError());
    wchar_t* sidText = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sidText))
        throw MakeError("Cannot read the user", ::GetLastError());
    std::wstring sid = sidText;
    ::LocalFree(sidText);
    return sid;
}

}  // namespace win32

using namespace win32;

namespace {

// A path as the system returns it from a handle, without the \\?\ prefix.
std::wstring WithoutLongPrefix(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace

void PrepareProcess() {
    // A child that lacks a DLL or crashes must end, not wait hidden for
    // someone to press OK in a box nobody sees; children inherit this mode.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

std::string ExecutablePath() {
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        DWORD code = ::GetLastError();
        if (n == 0) throw MakeError("Cannot read the executable's path", code);
        if (n < module.size()) {
            module.resize(n);
            break;
        }
        module.resize(module.size() * 2);
    }
    // The path as the file system knows it: long names for 8.3 short ones and
    // the real letter case, so comparisons with registered paths hold.
    Handle file(::CreateFileW(module.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.valid()) {
        std::wstring final(MAX_PATH, L'\0');
        DWORD n = ::GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n >= final.size()) {
            final.resize(n + 1);
            n = ::GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        }
        if (n > 0 && n < final.size()) {
            final.resize(n);
            final = WithoutLongPrefix(final);
            // A mapped network drive resolves to its share; the drive letter
            // is what the user and the services see.
            bool unc = final.rfind(L"\\\\", 0) == 0;
            if (!unc || module.rfind(L"\\\\", 0) == 0) return Narrow(final);
        }
    }
    DWORD n = ::GetLongPathNameW(module.c_str(), nullptr, 0);
    if (n > 0) {
        std::wstring longPath(n, L'\0');
        n = ::GetLongPathNameW(module.c_str(), longPath.data(), n);
        if (n > 0 && n < longPath.size()) {
            longPath.resize(n);
            return Narrow(longPath);
        }
    }
    return Narrow(module);
}

bool ReadFile(const std::string& path, std::string& bytes, std::string* error) {
    // The error number is taken before anything else can change it.
    auto fail = [&](DWORD code) {
        if (error)
            *error = "Cannot read file \"" + path + "\": " + NumberedErrorText(code);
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

bool FileExists(const std::string& path) { return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool FilePresent(const std::string& path) {
    if (::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD code = ::GetLastError();
    // No such file, folder or drive letter; anything else (a denied folder, a
    // drive without its medium) leaves it open whether the file is there.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE) return false;
    ThrowFileError("look up", path, code);
}

void SecureRandom(void* buffer, std::size_t size) {
    // bcrypt.dll is no known DLL: taken from the system folder at first use.
    static auto* const GenRandom = SystemFunction<decltype(::BCryptGenRandom)>(L"bcrypt.dll", "BCryptGenRandom");
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 20));
        if (GenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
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

std::string ConsoleOutputToUtf8(std::string_view bytes) {
    // Children never share the panel's console, so console tools write in the
    // system's OEM code page (GBK on Chinese Windows), whatever the debug
    // console uses; output that is valid UTF-8 already (PHP scripts) stays.
    return win32::CodePageToUtf8(bytes, ::GetOEMCP());
}

}  // namespace tv::platform
