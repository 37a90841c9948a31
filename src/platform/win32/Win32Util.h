// Helpers shared by the Windows backends: UTF-8 <-> UTF-16 at the system
// boundary, the system's error texts, and a handle that closes itself.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace tv::platform::win32 {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
// Bytes that are valid UTF-8 stay as they are; others are read in the code
// page (a tool's OEM output, a server's ANSI log).
std::string CodePageToUtf8(std::string_view bytes, UINT codePage);

// The system's text for an error number, without its line end.
std::string ErrorText(DWORD code);
// "<text> (system error N)": the reason as a system error shows it.
std::string NumberedErrorText(DWORD code);
// "<what>: <text> (system error N)", as every system error of the panel reads.
SystemError MakeError(const std::string& what, DWORD code);
[[noreturn]] void ThrowFileError(const std::string& action, const std::string& path, DWORD code);

bool WriteAll(HANDLE file, const std::string& bytes);

// The system folder (System32) and the Windows folder, without a trailing backslash.
std::wstring SystemDirectory();
std::wstring WindowsDirectory();

// A procedure of a system DLL that is not one of the system's known DLLs,
// loaded from the system folder only and kept loaded: a DLL of the same name
// beside the elevated program (a folder ordinary users may write) must never
// be taken. Raises a SystemError naming the DLL or the procedure.
FARPROC SystemProcedure(const wchar_t* dll, const char* name);
template <typename Function>
Function* SystemFunction(const wchar_t* dll, const char* name) {
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(SystemProcedure(dll, name)));
}

struct LocalDeleter {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalDescriptor = std::unique_ptr<void, LocalDeleter>;
// A security descriptor from its text form; raises a SystemError with `what`.
LocalDescriptor DescriptorFromSddl(const std::wstring& sddl, const std::string& what);
// The SID of the user running the program, in its text form.
std::wstring CurrentUserSid();

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    bool valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (valid()) ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

}  // namespace tv::platform::win32
