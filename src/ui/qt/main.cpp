// tvpanel: the control panel of the portable web bundle. Everything it needs
// is found beside the executable. Its one argument is not for users: the
// crash reporter's test makes it fault on purpose after the startup.
#include <cstring>

#include "ui/qt/Program.h"

int main(int argc, char** argv) {
    tv::ui::ProgramHooks hooks;
    hooks.crashAfterStartup = argc == 2 && std::strcmp(argv[1], "--crash-for-test") == 0;
    return tv::ui::ProgramMain(argc, argv, hooks);
}
