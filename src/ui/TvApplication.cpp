/*
 * Wraps Qt's event delivery in a catch-all: an exception from a handler becomes an error box, and
 * the event counts as unhandled.
 */
#include "ui/TvApplication.h"

#include "ui/ErrorBox.h"

namespace tv::ui {

TvApplication::TvApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TvApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowErrorBox(CurrentExceptionText());
        return false;
    }
}

}  // namespace tv::ui
