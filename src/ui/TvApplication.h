// The application object: the framework's error box for any error that an
// event handler lets through (the handlers guard themselves; this is the
// backstop, so an error never ends the program).
#pragma once

#include <QApplication>

namespace tv::ui {

class TvApplication : public QApplication {
    Q_OBJECT
public:
    TvApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tv::ui
