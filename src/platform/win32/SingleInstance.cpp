// One panel per bundle on Windows: a machine-wide named mutex derived from
// the bundle's path, and the running panel's main window found by its class
// and the folder of its executable.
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

}  // namespace

InstanceClaim ClaimBundleInstance(const std::string& bundleFolder) {
    // Machine-wide: the services are the machine's, so a panel in another
    // session (another user, Remote Desktop) would drive the same ones. Only
    // Administrators and SYSTEM may open the mutex, so no ordinary program
    // can hold the panel's own claim.
    const std::wstring name = win32::Wide("Global\\tvpanel-" + BundleInstanceKey(bundleFolder));
    win32::LocalDescriptor descriptor = win32::DescriptorFromSddl(kClaimSddl, "Cannot build the panel's claim");
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    HANDLE mutex = ::CreateMutexW(&security, FALSE, name.c_str());
    if (!mutex) return ::GetLastError() == ERROR_ACCESS_DENIED ? InstanceClaim::NameTaken : InstanceClaim::Unchecked;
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
