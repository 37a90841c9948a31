#include "ui/qt/QtPrompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>

namespace tv::ui {
namespace {

QString TitleOf(QWidget* owner) {
    QString title = owner ? owner->window()->windowTitle() : QString();
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

}  // namespace

QWidget* QtPrompts::Owner() const {
    // A modal dialog that is open owns the prompt, so the prompt stays above it.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return owner_ ? owner_() : nullptr;
}

void QtPrompts::ShowMessage(const std::string& text) {
    QWidget* owner = Owner();
    QMessageBox::information(owner, TitleOf(owner), QString::fromStdString(text));
}

bool QtPrompts::Confirm(const std::string& text) {
    QWidget* owner = Owner();
    return QMessageBox::question(owner, TitleOf(owner), QString::fromStdString(text),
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
