// tvpanel: the control panel of the portable web bundle. Everything it needs
// is found beside the executable. Its other starts are its own: the host of
// its debug console, and the crash reporter's test, which makes it fault on
// purpose after the startup.
#include <windows.h>

#include <string_view>

#include "platform/win32/ConsoleHost.h"
#include "ui/win32/Program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    // First of all: the panel runs elevated from a folder that ordinary users
    // may write, so a DLL it loads later (or a system DLL loads for it) comes
    // from the system folder only, never from the program's folder.
    // Windows 7 has the call only with its update KB2533623: looked up, and
    // without it at least the current folder leaves the search (the panel
    // loads its own DLLs by their full system path, and imports known DLLs only).
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (!setDefaultDllDirectories || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) ::SetDllDirectoryW(L"");
    // The console's host runs nothing of the panel: no instance claim, no
    // settings, no window.
    if (commandLine && std::wstring_view(commandLine) == tv::platform::win32::kConsoleHostArgument)
        return tv::platform::win32::RunConsoleHost();
    tv::win::ProgramHooks hooks;
    hooks.crashAfterStartup = commandLine && std::wstring_view(commandLine) == L"--crash-for-test";
    return tv::win::ProgramMain(hooks);
}
