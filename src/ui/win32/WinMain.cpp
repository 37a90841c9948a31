// tvpanel: the control panel of the portable web bundle. It takes no
// command-line arguments; everything it needs is found beside the executable.
#include <windows.h>

#include "ui/win32/Program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return tv::win::ProgramMain(); }
