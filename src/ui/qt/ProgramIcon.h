// The program icon (window and tray), from the resources of the UI library.
#pragma once

#include <QIcon>

namespace tv::ui {

QIcon ProgramIcon();

}  // namespace tv::ui
