#include "ui/qt/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "app/model/PromptOwner.h"
#include "ui/qt/QtPrompts.h"

namespace tv::ui {
namespace {

void StandardErrorBox(const std::string& text, const ButtonTexts& buttons) {
    // The error box has no main window of its own: the window the user works in stands for it.
    QWidget* active = QApplication::activeWindow();
    QWidget* parent = model::PromptOwner<QWidget*>(QApplication::activeModalWidget(), active, active != nullptr);
    QMessageBox box(QMessageBox::Critical, PromptTitleOf(parent), QString::fromStdString(text), QMessageBox::Ok,
                    parent);
    NameButtons(box, buttons);
    box.exec();
}

}  // namespace

ErrorBox::ErrorBox(Function show) : show_(std::move(show)) {}

void ErrorBox::Show(const std::string& text) const {
    if (show_)
        show_(text);
    else
        StandardErrorBox(text, buttons_);
}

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
