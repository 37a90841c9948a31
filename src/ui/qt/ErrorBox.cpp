#include "ui/qt/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace tv::ui {
namespace {

void StandardErrorBox(const std::string& text) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    QString title = parent ? parent->window()->windowTitle() : QApplication::applicationDisplayName();
    QMessageBox::critical(parent, title, QString::fromStdString(text));
}

}  // namespace

ErrorBox::ErrorBox(Function show) : show_(show ? std::move(show) : Function(StandardErrorBox)) {}

void ErrorBox::Show(const std::string& text) const { show_(text); }

bool ErrorBox::Guarded(const std::function<void()>& action) const {
    try {
        action();
        return true;
    } catch (...) {
        Show(CurrentExceptionText());
        return false;
    }
}

}  // namespace tv::ui
