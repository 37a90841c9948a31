// The application object: the error box for any error that an event handler
// lets through (the models guard their commands; this is the backstop, so an
// error never ends the program).
#pragma once

#include <QApplication>

#include "ui/qt/ErrorBox.h"

namespace tv::ui {

class TvApplication : public QApplication {
    Q_OBJECT
public:
    TvApplication(int& argc, char** argv, ErrorBox& errorBox);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    ErrorBox& errorBox_;
};

}  // namespace tv::ui
