// tvpanel_viewtest.exe: the real program (the same composition as
// tvpanel.exe) with the window driver (tests/wine/Driver.h) on a second
// thread of its process, where it can read the menus too. The view tests
// (tests/wine/test_view.py) start it in a scratch bundle beside it and drive
// it through its standard input and output; clicks with the mouse go
// through the X server.
#include <windows.h>

#include <thread>

#include "../wine/Driver.h"
#include "ui/win32/Program.h"

int wmain() {
    std::thread driver;
    tv::win::ProgramHooks hooks;
    hooks.onShown = [&](tv::win::MainWindow&) {
        driver = std::thread([] { tv::test::ServeDriver(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE)); });
    };
    const int code = tv::win::ProgramMain(hooks);
    // The driver ends when the test closes its input.
    if (driver.joinable()) driver.join();
    return code;
}
