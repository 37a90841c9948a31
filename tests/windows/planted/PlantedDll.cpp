// A DLL planted beside a program under the name of a system DLL that is no
// known DLL (bcrypt.dll, iphlpapi.dll): when a process loads it, it leaves
// "<its path>.loaded" beside itself. It exports nothing.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH + 8];
        DWORD n = ::GetModuleFileNameW(self, path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return TRUE;
        ::lstrcpyW(path + n, L".loaded");
        HANDLE marker = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (marker != INVALID_HANDLE_VALUE) ::CloseHandle(marker);
    }
    return TRUE;
}
