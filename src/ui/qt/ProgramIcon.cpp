#include "ui/qt/ProgramIcon.h"

// The resources live in a static library: registered explicitly, once.
static void InitUiResources() { Q_INIT_RESOURCE(tvui); }

namespace tv::ui {

QIcon ProgramIcon() {
    static const bool registered = (InitUiResources(), true);
    (void)registered;
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/tvpanel/tvpanel-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace tv::ui
