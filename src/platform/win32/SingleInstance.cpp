// One panel per bundle on Windows: a named mutex derived from the bundle's
// path, in a private namespace that only administrators may make or open;
// and the running panel's main window found by its class and the folder of
// its executable.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/AccessRights.h"
#include "platform/Platform.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

namespace {

// The folder part of a path, with its trailing separator, in lower case
// (Windows paths are case-insensitive), with "/" taken as "\".
std::wstring FolderKey(std::wstring path, bool isFolder) {
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    if (!isFolder) path.erase(path.find_last_of(L'\\') + 1);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    ::CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
    return path;
}

struct WindowSearch {
    std::wstring folder;  // the bundle folder's key
    DWORD self = 0;
    HWND found = nullptr;
};

BOOL CALLBACK ConsiderWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    wchar_t className[128];
    if (::GetClassNameW(window, className, 128) == 0 || win32::Wide(MainWindowClass) != className) return TRUE;
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == 0 || process == search->self) return TRUE;
    HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!handle) return TRUE;
    wchar_t image[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    const bool named = ::QueryFullProcessImageNameW(handle, 0, image, &size) != 0;
    ::CloseHandle(handle);
    if (named && FolderKey(std::wstring(image, size), false) == search->folder) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The access list the panel gives its claim (MUTEX_ALL_ACCESS by its bits: a
// generic right in an entry is not mapped by every system).
constexpr const wchar_t* kClaimSddl = L"D:P(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)";

// Whether an existing claim carries the panel's list: one that lets anyone
// else in was made by some other program, squatting the name.
bool CarriesThePanelsList(HANDLE object) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    win32::LocalDescriptor held(descriptor);
    wchar_t* text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                &text, nullptr))
        return false;
    std::optional<SecurityDescriptor> list = ParseSddl(win32::Narrow(std::wstring(text)));
    ::LocalFree(text);
    if (!list || !list->hasDacl || list->nullDacl) return false;
    return std::all_of(list->entries.begin(), list->entries.end(), [](const AccessEntry& entry) {
        return !entry.allow || entry.sid == kSidSystem || entry.sid == kSidAdministrators;
    });
}

// The namespace of the panels' claims: bound to the Administrators group, so
// only a process with that group enabled in its token may create it, and its
// list lets only SYSTEM and Administrators open it. No standard user can hold
// or fake a claim in it, whatever name or kind of object he makes elsewhere.
// Nothing when the system has no private namespaces (the reason in `code`).
HANDLE OpenClaimNamespace(DWORD& code) {
    static constexpr const wchar_t* kAlias = L"tvpanel";
    HANDLE boundary = ::CreateBoundaryDescriptorW(kAlias, 0);
    if (!boundary) {
        code = ::GetLastError();
        return nullptr;
    }
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    HANDLE space = nullptr;
    code = ERROR_SUCCESS;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) ||
        !::AddSIDToBoundaryDescriptor(&boundary, sid)) {
        code = ::GetLastError();
    } else {
        win32::LocalDescriptor descriptor =
            win32::DescriptorFromSddl(L"D:P(A;;0xf000f;;;SY)(A;;0xf000f;;;BA)", "Cannot build the panel's namespace");
        SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
        // Another panel may hold it, or let it go between the two calls.
        for (int attempt = 0; attempt < 3 && !space; ++attempt) {
            space = ::CreatePrivateNamespaceW(&security, boundary, kAlias);
            if (space) break;
            code = ::GetLastError();
            if (code != ERROR_ALREADY_EXISTS) break;
            space = ::OpenPrivateNamespaceW(boundary, kAlias);
            if (!space) code = ::GetLastError();
            if (code != ERROR_PATH_NOT_FOUND && code != ERROR_FILE_NOT_FOUND) break;
        }
    }
    ::DeleteBoundaryDescriptor(boundary);
    return space;
}

}  // namespace

InstanceClaim ClaimBundleInstance(const std::string& bundleFolder) {
    // One claim per bundle for every session: the services are the machine's,
    // so a panel in another session (another user, Remote Desktop) would drive
    // the same ones.
    DWORD code = ERROR_SUCCESS;
    HANDLE space = OpenClaimNamespace(code);
    std::wstring name;
    if (space) {
        // The namespace handle stays open on purpose: it lives as long as the claim.
        name = L"tvpanel\\" + win32::Wide(BundleInstanceKey(bundleFolder));
    } else if (code == ERROR_ACCESS_DENIED || code == ERROR_ALREADY_EXISTS) {
        // Refused, or already made by someone else: only an administrator can
        // do either, and it is not this panel's claim.
        return InstanceClaim::NameTaken;
    } else {
        // A system whose private namespaces do not work (Wine answers with
        // other errors than "not supported"): the machine-wide namespace,
        // with the list that shuts out everyone else.
        name = win32::Wide("Global\\tvpanel-" + BundleInstanceKey(bundleFolder));
    }
    win32::LocalDescriptor descriptor = win32::DescriptorFromSddl(kClaimSddl, "Cannot build the panel's claim");
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    HANDLE mutex = ::CreateMutexW(&security, FALSE, name.c_str());
    if (!mutex) {
        code = ::GetLastError();
        return code == ERROR_ACCESS_DENIED || code == ERROR_INVALID_HANDLE ? InstanceClaim::NameTaken
                                                                           : InstanceClaim::Unchecked;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        const bool panels = CarriesThePanelsList(mutex);
        ::CloseHandle(mutex);
        return panels ? InstanceClaim::AlreadyRunning : InstanceClaim::NameTaken;
    }
    // The handle stays open on purpose: the claim ends with the process.
    return InstanceClaim::First;
}

std::string BundleInstanceKey(const std::string& bundleFolder) {
    // FNV-1a over the folder's key: one bundle whatever the letter case or
    // the kind of separator the path was written with.
    std::uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : FolderKey(win32::Wide(bundleFolder), true)) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool ActivateRunningInstance(const std::string& bundleFolder) {
    WindowSearch search;
    search.folder = FolderKey(win32::Wide(bundleFolder), true);
    search.self = ::GetCurrentProcessId();
    ::EnumWindows(ConsiderWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    // Hidden into the notification area or minimised: show it as it was.
    if (!::IsWindowVisible(search.found)) ::ShowWindow(search.found, SW_SHOW);
    if (::IsIconic(search.found)) ::ShowWindow(search.found, SW_RESTORE);
    ::SetForegroundWindow(search.found);
    return true;
}

}  // namespace tv::platform
