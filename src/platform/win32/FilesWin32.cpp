// File writes on Windows: an atomic replace that rides out virus scanners and
// indexers, keeps what the target carries, and keeps secrets owner-only.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "platform/AccessRights.h"
#include "platform/Platform.h"
#include "platform/win32/AtomicReplace.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

using namespace win32;

namespace {

constexpr DWORD kReplaceRetryPauseMs = 50;

// A scanner or indexer that opened the file a moment ago lets go soon.
bool Transient(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// The read-only attribute refuses the write with its own words.
void RefuseReadOnly(const std::wstring& target, const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ThrowFileError("write", path, ERROR_FILE_READ_ONLY);
}

// The access list a file is written with; none for Kept.
LocalDescriptor DescriptorFor(FileAccess access) {
    switch (access) {
        case FileAccess::Kept: return nullptr;
        case FileAccess::OwnerOnly:
            // The panel runs elevated: Administrators and SYSTEM alone, nothing
            // inherited from the folder. An entry for the user's own account
            // would let his unelevated programs rewrite what the elevated
            // panel reads, and the bundle's check would rightly report it.
            return DescriptorFromSddl(L"D:P(A;;FA;;;BA)(A;;FA;;;SY)", "Cannot build the file's access list");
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

void MakeFolder(const std::string& folder) {
    std::wstring path = Wide(folder);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 2) MakeFolder(Narrow(path.substr(0, slash)));
    if (::CreateDirectoryW(path.c_str(), nullptr)) return;
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS) ThrowFileError("make the folder of", Narrow(path), code);
}

void AppendFile(const std::string& path, const std::string& bytes) {
    // Shared for reading and deletion: the user may open the file while the
    // panel writes it.
    Handle file(::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) ThrowFileError("write", path, ::GetLastError());
    if (!WriteAll(file.get(), bytes)) ThrowFileError("write", path, ::GetLastError());
}

void AtomicWriteFile(const std::string& path, const std::string& bytes, FileAccess access) {
    std::wstring target = Wide(path);
    RefuseReadOnly(target, path);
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

    // The replace keeps the target's list: the target gets the new list first,
    // so the new content never sits under the old one; a list that cannot be
    // set fails the write.
    if (descriptor && Exists(target)) {
        try {
            ApplyDescriptor(target, path, descriptor.get());
        } catch (const SystemError&) {
            ::DeleteFileW(temp.c_str());
            throw;
        }
    }
    ReplaceWithTemporary(target, temp, path, SystemReplaceCalls());
    // Also after a replace completed by a move (1176, 1177): the temporary
    // file was made with the list, and this says so for certain.
    if (descriptor) ApplyDescriptor(target, path, descriptor.get());
}

namespace win32 {

const ReplaceCalls& SystemReplaceCalls() {
    static const ReplaceCalls calls{
        [](const wchar_t* target, const wchar_t* replacement) {
            return ::ReplaceFileW(target, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        },
        [](const wchar_t* from, const wchar_t* to) {
            return ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        },
    };
    return calls;
}

void ReplaceWithTemporary(const std::wstring& target, const std::wstring& temp, const std::string& path,
                          const ReplaceCalls& calls, ULONGLONG retryMs) {
    const ULONGLONG deadline = ::GetTickCount64() + retryMs;
    for (;;) {
        // ReplaceFileW keeps the target's access list, attributes (hidden) and
        // streams; a new file takes the temporary file's.
        const bool existed = Exists(target);
        if (existed ? calls.replace(target.c_str(), temp.c_str()) : calls.move(temp.c_str(), target.c_str())) return;
        DWORD code = ::GetLastError();
        // 1176 and 1177 say that the target was renamed away before the
        // temporary file could take its name: the temporary file now holds
        // the only copy, and goes into the target's place at once. Any other
        // failure that left no target is completed the same way.
        if (existed && (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 || !Exists(target))) {
            if (calls.move(temp.c_str(), target.c_str())) return;
            code = ::GetLastError();
        }
        // 1176 with the target still in place: nothing was renamed; again.
        const bool again = Transient(code) || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || !Exists(target);
        if (again && ::GetTickCount64() < deadline) {
            ::Sleep(kReplaceRetryPauseMs);
            continue;
        }
        if (Exists(target)) {
            ::DeleteFileW(temp.c_str());
            ThrowFileError("replace", path, code);
        }
        throw MakeError("Cannot replace file \"" + path + "\" (its new content is kept in \"" + Narrow(temp) + "\")",
                        code);
    }
}

}  // namespace win32

void CheckFileReplaceable(const std::string& path) {
    std::wstring target = Wide(path);
    RefuseReadOnly(target, path);
    // What the replace needs of the file: to write it and to rename it away.
    // A brief hold is waited out as the replace waits it out.
    if (Exists(target)) {
        const ULONGLONG deadline = ::GetTickCount64() + kReplaceRetryMs;
        for (;;) {
            Handle file(::CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file.valid()) break;
            DWORD code = ::GetLastError();
            if (!Transient(code) || ::GetTickCount64() >= deadline) ThrowFileError("write", path, code);
            ::Sleep(kReplaceRetryPauseMs);
        }
    }
    // The temporary file beside it.
    std::wstring temp = target + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-check-" +
                        std::to_wstring(::GetTickCount64());
    Handle probe(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!probe.valid()) ThrowFileError("write", path, ::GetLastError());
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
    throw MakeError("Cannot rename file \"" + from + "\" to \"" + to + "\"", code);
}

bool RemoveFile(const std::string& path) {
    if (::DeleteFileW(Wide(path).c_str())) return true;
    DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return false;
    ThrowFileError("remove", path, code);
}

void RemoveStaleTempFiles(const std::string& path) {
    std::wstring target = Wide(path);
    // Without the target, a temporary file may be the only copy of its content.
    if (!Exists(target)) return;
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
