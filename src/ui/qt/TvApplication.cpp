/*
 * Wraps Qt's event delivery so that an exception from a handler ends in the error box.
 */
#include "ui/qt/TvApplication.h"

namespace tv::ui {

TvApplication::TvApplication(int& argc, char** argv, ErrorBox& errorBox)
    : QApplication(argc, argv), errorBox_(errorBox) {}

bool TvApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        errorBox_.Show(CurrentExceptionText());
        // Reports the event as not handled.
        return false;
    }
}

}  // namespace tv::ui
