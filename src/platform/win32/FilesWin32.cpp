// File writes on Windows: an atomic replace that rides out virus scanners and
// indexers, keeps what the target carries, and keeps secrets owner-only.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/AccessRights.h"
#include "platform/Platform.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

using namespace win32;

namespace {

// A scanner or indexer that opened the file a moment ago lets go soon.
constexpr ULONGLONG kReplaceRetryMs = 1000;
constexpr DWORD kReplaceRetryPauseMs = 50;

bool Transient(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// The access list a file is written with; none for Kept.
LocalDescriptor DescriptorFor(FileAccess access) {
    switch (access) {
        case FileAccess::Kept: return nullptr;
        case FileAccess::OwnerOnly:
            // Full control for the user running the panel, Administrators and
            // SYSTEM, nothing inherited from the folder (which ordinary users
            // may be able to read).
            return DescriptorFromSddl(L"D:P(A;;FA;;;" + CurrentUserSid() + L")(A;;FA;;;BA)(A;;FA;;;SY)",
                                      "Cannot build the file's access list");
        case FileAccess::ServiceSecret:
            return DescriptorFromSddl(Wide(kServiceSecretSddl), "Cannot build the file's access list");
    }
    return nullptr;
}

// Puts the list on a file that kept an older one (a replace or a rewrite keeps
// the target's list). Volumes without access lists (FAT) have nothing to set.
void ApplyDescriptor(const std::wstring& file, const std::string& path, void* descriptor) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    DWORD code = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, dacl, nullptr);
    if (code != ERROR_SUCCESS && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION)
        ThrowFileError("protect", path, code);
}

bool Exists(const std::wstring& file) { return ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void WriteFile(const std::string& path, const std::string& bytes, FileAccess access) {
    std::wstring target = Wide(path);
    // The list first: a rewrite keeps the file's list, and the new content
    // must never sit under the old one.
    LocalDescriptor descriptor = DescriptorFor(access);
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    if (descriptor && Exists(target)) ApplyDescriptor(target, path, descriptor.get());
    // CREATE_ALWAYS refuses a hidden or system file unless asked with the same
    // attributes, so a file the user hid stays writable (and hidden).
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    DWORD keep = attributes == INVALID_FILE_ATTRIBUTES
                     ? 0
                     : attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    Handle file(::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, descriptor ? &security : nullptr,
                              CREATE_ALWAYS,
                              keep ? keep : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) ThrowFileError("write", path, ::GetLastError());
    if (!WriteAll(file.get(), bytes)) ThrowFileError("write", path, ::GetLastError());
}

void AtomicWriteFile(const std::string& path, const std::string& bytes, FileAccess access) {
    std::wstring target = Wide(path);
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ThrowFileError("write", path, ERROR_ACCESS_DENIED);
    LocalDescriptor descriptor = DescriptorFor(access);
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};

    // The temporary file's name is what RemoveStaleTempFiles looks for.
    std::wstring temp = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                        std::to_wstring(::GetTickCount64());
    {
        Handle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, descriptor ? &security : nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) ThrowFileError("write", path, ::GetLastError());
        if (!WriteAll(file.get(), bytes) || !::FlushFileBuffers(file.get())) {
            DWORD code = ::GetLastError();
            file.Close();
            ::DeleteFileW(temp.c_str());
            ThrowFileError("write", path, code);
        }
    }

    const ULONGLONG deadline = ::GetTickCount64() + kReplaceRetryMs;
    for (;;) {
        // ReplaceFileW keeps the target's access list, attributes (hidden) and
        // streams; a new file takes the temporary file's.
        bool replaced = Exists(target) ? ::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE
                                       : ::MoveFileExW(temp.c_str(), target.c_str(),
                                                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
        if (replaced) break;
        DWORD code = ::GetLastError();
        if (Transient(code) && ::GetTickCount64() < deadline) {
            ::Sleep(kReplaceRetryPauseMs);
            continue;
        }
        ::DeleteFileW(temp.c_str());
        ThrowFileError("replace", path, code);
    }
    if (descriptor) ApplyDescriptor(target, path, descriptor.get());
}

void RemoveStaleTempFiles(const std::string& path) {
    std::wstring target = Wide(path);
    std::size_t slash = target.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    std::wstring prefix = target.substr(folder.size()) + L".tmp-";
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((target + L".tmp-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // A writer still at work holds its file open without sharing, so only
        // files left by a process that ended go.
        // (The pattern also matches short 8.3 names; the long name decides.)
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            ::CompareStringOrdinal(found.cFileName, static_cast<int>(prefix.size()), prefix.c_str(),
                                   static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL) {
            std::wstring file = folder + found.cFileName;
            ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(file.c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace tv::platform
