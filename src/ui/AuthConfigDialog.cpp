/*
 * Lets the user edit the account and password of the web access check. The constructor builds the
 * controls and fills the fields from the settings; showing the dialog only renews its captions.
 * The button stores both values in the shared context, saves them and applies them to Apache, in
 * that order, and closes the dialog only when all of it succeeded.
 */
#include "ui/AuthConfigDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/Settings.h"
#include "serverconfig/Auth.h"
#include "stack/Language.h"
#include "ui/ErrorBox.h"

namespace tv::ui {

TAuthConfigDialogForm::TAuthConfigDialogForm(Context& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("AuthConfigDialogForm"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("设置访问验证账号"));
    setFixedSize(320, 223);

    AccountLabel = new QLabel(QStringLiteral("用户名"), this);
    AccountLabel->setObjectName(QStringLiteral("AccountLabel"));
    AccountLabel->setGeometry(16, 8, 288, 24);
    authAccountInput = new QLineEdit(QStringLiteral("tarvo"), this);
    authAccountInput->setObjectName(QStringLiteral("authAccountInput"));
    authAccountInput->setGeometry(16, 40, 288, 32);
    PasswordLabel = new QLabel(QStringLiteral("密码"), this);
    PasswordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    PasswordLabel->setGeometry(16, 88, 288, 24);
    authPasswordInput = new QLineEdit(this);
    authPasswordInput->setObjectName(QStringLiteral("authPasswordInput"));
    authPasswordInput->setGeometry(16, 120, 288, 32);
    ConfirmButton = new QPushButton(QStringLiteral("保存"), this);
    ConfirmButton->setObjectName(QStringLiteral("ConfirmButton"));
    ConfirmButton->setGeometry(16, 168, 288, 40);
    ConfirmButton->setDefault(true);
    connect(ConfirmButton, &QPushButton::clicked, this, &TAuthConfigDialogForm::ConfirmButtonClick);

    setTabOrder(authAccountInput, authPasswordInput);
    setTabOrder(authPasswordInput, ConfirmButton);
    // Comes last because it writes into the two inputs created above; it also replaces the design
    // account name.
    FormCreate();
}

// Runs once per dialog object, so text typed and then abandoned is still there at the next show.
void TAuthConfigDialogForm::FormCreate() {
    authAccountInput->setText(QString::fromStdString(ctx_.UserConfiguration.ApacheAuthAccount));
    authPasswordInput->setText(QString::fromStdString(ctx_.UserConfiguration.ApacheAuthPassword));
}

void TAuthConfigDialogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TAuthConfigDialogForm::FormShow() {
    // The captions are looked up at each show, so a language changed in between is picked up. An
    // error while translating ends in the error box.
    Guarded([this] {
        setWindowTitle(QString::fromStdString(Translate(ctx_, "menu/configAuthAcount", "配置访问验证账号")));
        AccountLabel->setText(QString::fromStdString(Translate(ctx_, "ui/account", "用户名")));
        PasswordLabel->setText(QString::fromStdString(Translate(ctx_, "ui/password", "密码")));
        ConfirmButton->setText(QString::fromStdString(Translate(ctx_, "ui/confirm", "确定")));
    });
}

void TAuthConfigDialogForm::ConfirmButtonClick() {
    // Guarded's result would not do here: the early return for an empty field also counts as a
    // normal end. This flag is set only after the last step.
    bool saved = false;
    Guarded([this, &saved] {
        const std::string account = authAccountInput->text().toStdString();
        const std::string password = authPasswordInput->text().toStdString();
        if (account.empty() || password.empty()) {
            ctx_.prompts.ShowMessage(
                Translate(ctx_, "message/accountAndPasswordRequired", "用户名或密码不能为空。"));
            return;
        }
        // Taken exactly as typed: no trimming.
        ctx_.UserConfiguration.ApacheAuthAccount = account;
        ctx_.UserConfiguration.ApacheAuthPassword = password;
        SaveConfig(ctx_, false);
        ApplyApacheAuth(ctx_);
        saved = true;
    });
    // After an empty field or an error the dialog stays open, with the typed text still in it.
    if (saved) accept();
}

}  // namespace tv::ui
