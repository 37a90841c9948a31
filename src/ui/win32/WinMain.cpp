// tvpanel: the control panel of the portable web bundle. It takes no
// command-line arguments; everything it needs is found beside the executable.
#include <windows.h>

#include "ui/win32/Program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First of all: the panel runs elevated from a folder that ordinary users
    // may write, so a DLL it loads later (or a system DLL loads for it) comes
    // from the system folder only, never from the program's folder.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return tv::win::ProgramMain();
}
