// tvpanel: the control panel of the portable web bundle. It takes no
// command-line arguments; everything it needs is found beside the executable.
#include "ui/qt/Program.h"

int main(int argc, char** argv) { return tv::ui::ProgramMain(argc, argv); }
