/*
 * Shows errors to the user through one replaceable function. Guarded runs an action, turns
 * whatever it throws into text and passes that to the current box, which is a Qt message box
 * unless SetErrorBoxFunction put another in place.
 */
#include "ui/ErrorBox.h"

#include <exception>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace tv::ui {
namespace {

void StandardErrorBox(const std::string& text) {
    // A modal dialog comes first as parent, so the box opens over the window the user is working
    // in.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QString title = parent ? parent->window()->windowTitle() : QApplication::applicationDisplayName();
    QMessageBox::critical(parent, title, QString::fromStdString(text));
}

ErrorBoxFunction& CurrentFunction() {
    static ErrorBoxFunction function = StandardErrorBox;
    return function;
}

}  // namespace

ErrorBoxFunction SetErrorBoxFunction(ErrorBoxFunction function) {
    ErrorBoxFunction previous = CurrentFunction();
    CurrentFunction() = function ? std::move(function) : ErrorBoxFunction(StandardErrorBox);
    return previous;
}

void ShowErrorBox(const std::string& text) { CurrentFunction()(text); }

std::string CurrentExceptionText() {
    try {
        // Rethrows the exception in flight to learn its type; with none in flight this would
        // terminate the program.
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

bool Guarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        ShowErrorBox(CurrentExceptionText());
        return false;
    }
}

}  // namespace tv::ui
