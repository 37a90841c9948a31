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
    QMessageBox box(QMessageBox::Question, PromptTitleOf(owner), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    QMessageBox* outer = question_;
    question_ = &box;
    const int answer = box.exec();
    question_ = outer;
    return answer == QMessageBox::Yes;
}

void QtPrompts::WithdrawQuestion() {
    if (question_) question_->done(QMessageBox::No);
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
