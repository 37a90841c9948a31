#include "ui/qt/QtPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>

#include "app/model/PromptOwner.h"

namespace tv::ui {

QString PromptTitleOf(QWidget* owner) {
    return QString::fromStdString(
        model::PromptTitle(owner ? owner->window()->windowTitle().toStdString() : std::string()));
}

QWidget* QtPrompts::Owner() const {
    QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
    return model::PromptOwner<QWidget*>(QApplication::activeModalWidget(), main, main && main->isVisible());
}

void QtPrompts::ShowMessage(const std::string& text) {
    QWidget* owner = Owner();
    QMessageBox::information(owner, PromptTitleOf(owner), QString::fromStdString(text));
}

bool QtPrompts::Confirm(const std::string& text) {
    QWidget* owner = Owner();
    return QMessageBox::question(owner, PromptTitleOf(owner), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked) {
    bool ok = false;
    QString answer = QInputDialog::getText(Owner(), QString::fromStdString(caption), QString::fromStdString(prompt),
                                           masked ? QLineEdit::Password : QLineEdit::Normal,
                                           QString::fromStdString(value), &ok);
    if (ok) value = answer.toStdString();
    return ok;
}

}  // namespace tv::ui
