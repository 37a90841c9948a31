#include "ui/qt/AuthConfigDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace tv::ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TAuthConfigDialogForm::TAuthConfigDialogForm(model::AuthDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("AuthConfigDialogForm"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(320, 223);

    AccountLabel = new QLabel(this);
    AccountLabel->setObjectName(QStringLiteral("AccountLabel"));
    AccountLabel->setGeometry(16, 8, 288, 24);
    authAccountInput = new QLineEdit(this);
    authAccountInput->setObjectName(QStringLiteral("authAccountInput"));
    authAccountInput->setGeometry(16, 40, 288, 32);
    PasswordLabel = new QLabel(this);
    PasswordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    PasswordLabel->setGeometry(16, 88, 288, 24);
    authPasswordInput = new QLineEdit(this);
    authPasswordInput->setObjectName(QStringLiteral("authPasswordInput"));
    authPasswordInput->setGeometry(16, 120, 288, 32);
    ConfirmButton = new QPushButton(this);
    ConfirmButton->setObjectName(QStringLiteral("ConfirmButton"));
    ConfirmButton->setGeometry(16, 168, 288, 40);
    ConfirmButton->setDefault(true);
    connect(ConfirmButton, &QPushButton::clicked, this, &TAuthConfigDialogForm::ConfirmButtonClick);

    setTabOrder(authAccountInput, authPasswordInput);
    setTabOrder(authPasswordInput, ConfirmButton);
    ShowTexts(model::AuthDialogModel::DesignTexts());
    const model::AuthDialogFields fields = model_.OnCreate();
    authAccountInput->setText(Q(fields.account));
    authPasswordInput->setText(Q(fields.password));
}

void TAuthConfigDialogForm::ShowTexts(const model::AuthDialogTexts& texts) {
    setWindowTitle(Q(texts.caption));
    AccountLabel->setText(Q(texts.accountLabel));
    PasswordLabel->setText(Q(texts.passwordLabel));
    ConfirmButton->setText(Q(texts.confirmButton));
}

void TAuthConfigDialogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) ShowTexts(model_.OnShow());
}

void TAuthConfigDialogForm::ConfirmButtonClick() {
    if (model_.OnConfirm({authAccountInput->text().toStdString(), authPasswordInput->text().toStdString()})) accept();
}

}  // namespace tv::ui
