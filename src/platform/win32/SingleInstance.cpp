// One panel per bundle on Windows: a named mutex derived from the bundle's
// path, and the running panel's main window found by its class and the
// folder of its executable.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace

InstanceClaim ClaimBundleInstance(const std::string& bundleFolder) {
    // Per session: the window to bring forward is on this session's desktop.
    const std::wstring name = win32::Wide("Local\\tvpanel-" + BundleInstanceKey(bundleFolder));
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) return ::GetLastError() == ERROR_ACCESS_DENIED ? InstanceClaim::AlreadyRunning : InstanceClaim::Unchecked;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return InstanceClaim::AlreadyRunning;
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
