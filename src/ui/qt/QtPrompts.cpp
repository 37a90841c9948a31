#include "ui/qt/QtPrompts.h"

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

namespace {

// The input dialog that asks its check at each OK and closes only on a text
// the check takes; a refusal or the question is shown over it, and the text
// stays for the user to mend.
class CheckedInputDialog : public QInputDialog {
public:
    CheckedInputDialog(QWidget* owner, const InputCheck& check) : QInputDialog(owner), check_(check) {}

    void done(int result) override {
        if (result == QDialog::Accepted && check_) {
            const InputVerdict verdict = check_(textValue().toStdString());
            const QString text = QString::fromStdString(verdict.text);
            if (verdict.kind == InputVerdict::Kind::Refuse) {
                QMessageBox::information(this, windowTitle(), text);
                return;
            }
            // No is the default: the question warns.
            if (verdict.kind == InputVerdict::Kind::Confirm &&
                QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        QInputDialog::done(result);
    }

private:
    const InputCheck& check_;
};

}  // namespace

QWidget* QtPrompts::Owner() const {
    QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
    return model::PromptOwner<QWidget*>(QApplication::activeModalWidget(), main, main && main->isVisible());
}

void QtPrompts::ShowMessage(const std::string& text) {
    QWidget* owner = Owner();
    QMessageBox::information(owner, PromptTitleOf(owner), QString::fromStdString(text));
}

bool QtPrompts::Confirm(const std::string& text, DefaultAnswer preset) {
    QWidget* owner = Owner();
    QMessageBox box(QMessageBox::Question, PromptTitleOf(owner), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(preset == DefaultAnswer::No ? QMessageBox::No : QMessageBox::Yes);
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
    CheckedInputDialog dialog(Owner(), check);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(QString::fromStdString(caption));
    dialog.setLabelText(QString::fromStdString(prompt));
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(QString::fromStdString(value));
    // Wide enough for its whole title: a short prompt would leave the title
    // bar too narrow for a long caption ("Databa…sword").
    // (Its layout sets the dialog's own minimum: the field gets the width.)
    if (auto* field = dialog.findChild<QLineEdit*>()) {
        const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        field->setMinimumWidth(TitleBarWidth(dialog) - margins.left() - margins.right());
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue().toStdString();
    return true;
}

}  // namespace tv::ui
