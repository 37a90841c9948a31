// tvdrive.exe: the window driver (Driver.h) from beside the panel, for the
// run of the real tvpanel.exe under Wine (tests/wine/test_e2e.py). It serves
// on its standard input and output until the input ends.
#include <windows.h>

#include "Driver.h"

int wmain() {
    tv::test::ServeDriver(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
    return 0;
}
