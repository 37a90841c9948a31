#include "ui/qt/QtPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QWidget>

#include "app/model/PromptOwner.h"

namespace tv::ui {

QString PromptTitleOf(QWidget* owner) {
    return QString::fromStdString(
        model::PromptTitle(owner ? owner->window()->windowTitle().toStdString() : std::string()));
}

int TitleBarWidth(const QWidget& window) {
    // The title in a bold face (as title bars draw it) and room for the
    // window's icon and its buttons on the bar.
    QFont font = window.font();
    font.setBold(true);
    const int bar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + 5 * qMax(bar, QFontMetrics(font).height());
}

void NameButtons(QMessageBox& box, const ButtonTexts& texts) {
    if (!texts) return;
    const model::PromptButtons names = texts();
    for (auto [which, text] : {std::pair{QMessageBox::Ok, &names.ok}, std::pair{QMessageBox::Cancel, &names.cancel},
                               std::pair{QMessageBox::Yes, &names.yes}, std::pair{QMessageBox::No, &names.no}})
        if (QAbstractButton* button = box.button(which)) button->setText(QString::fromStdString(*text));
}

namespace {

// A box of its kind with the buttons named; its answer.
int Ask(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton preset, const ButtonTexts& texts) {
    QMessageBox box(icon, title, text, buttons, owner);
    if (preset != QMessageBox::NoButton) box.setDefaultButton(preset);
    NameButtons(box, texts);
    return box.exec();
}

// The input dialog that asks its check at each OK and closes only on a text
// the check takes; a refusal or the question is shown over it, and the text
// stays for the user to mend.
class CheckedInputDialog : public QInputDialog {
public:
    CheckedInputDialog(QWidget* owner, const InputCheck& check, const ButtonTexts& texts)
        : QInputDialog(owner), check_(check), texts_(texts) {}

    void done(int result) override {
        if (result == QDialog::Accepted && check_) {
            const InputVerdict verdict = check_(textValue().toStdString());
            const QString text = QString::fromStdString(verdict.text);
            if (verdict.kind == InputVerdict::Kind::Refuse) {
                Ask(this, QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, QMessageBox::NoButton,
                    texts_);
                return;
            }
            // No is the default: the question warns.
            if (verdict.kind == InputVerdict::Kind::Confirm &&
                Ask(this, QMessageBox::Question, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No, texts_) != QMessageBox::Yes)
                return;
        }
        QInputDialog::done(result);
    }

private:
    const InputCheck& check_;
    const ButtonTexts& texts_;
};

}  // namespace

QWidget* QtPrompts::Owner() const {
    QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
    return model::PromptOwner<QWidget*>(QApplication::activeModalWidget(), main, main && main->isVisible());
}

void QtPrompts::ShowMessage(const std::string& text) {
    QWidget* owner = Owner();
    Ask(owner, QMessageBox::Information, PromptTitleOf(owner), QString::fromStdString(text), QMessageBox::Ok,
        QMessageBox::NoButton, buttons_);
}

bool QtPrompts::Confirm(const std::string& text, DefaultAnswer preset) {
    QWidget* owner = Owner();
    QMessageBox box(QMessageBox::Question, PromptTitleOf(owner), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(preset == DefaultAnswer::No ? QMessageBox::No : QMessageBox::Yes);
    NameButtons(box, buttons_);
    QMessageBox* outer = question_;
    question_ = &box;
    const int answer = box.exec();
    question_ = outer;
    return answer == QMessageBox::Yes;
}

void QtPrompts::WithdrawQuestion() {
    if (question_) question_->done(QMessageBox::No);
}

bool QtPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                           const InputCheck& check) {
    CheckedInputDialog dialog(Owner(), check, buttons_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QString::fromStdString(caption));
    dialog.setLabelText(QString::fromStdString(prompt));
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(QString::fromStdString(value));
    if (buttons_) {
        const model::PromptButtons names = buttons_();
        dialog.setOkButtonText(QString::fromStdString(names.ok));
        dialog.setCancelButtonText(QString::fromStdString(names.cancel));
    }
    // Wide enough for its whole title: a short prompt would leave the title
    // bar too narrow for a long caption ("Databa…sword").
    // (Its layout sets the dialog's own minimum: the field gets the width.)
    if (auto* field = dialog.findChild<QLineEdit*>()) {
        const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        field->setMinimumWidth(TitleBarWidth(dialog) - margins.left() - margins.right());
        // Typing replaces the proposal, as in every Windows dialog.
        field->selectAll();
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue().toStdString();
    return true;
}

}  // namespace tv::ui
