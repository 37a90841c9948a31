/*
 * Lays out the account dialog with fixed geometry and passes texts and field values between its
 * widgets and the model. The constructor creates the controls, shows the design-time texts and
 * fills both fields from OnCreate; each opening then asks OnShow for the captions again. A
 * confirmation sends both fields to OnConfirm, whose result decides whether the dialog closes.
 */
#include "ui/qt/AuthConfigDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "ui/qt/Design.h"

namespace tv::ui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TAuthConfigDialogForm::TAuthConfigDialogForm(model::AuthDialogModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("AuthConfigDialogForm"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const design::AuthDialogPlaces& places = design::kAuthDialog;
    setFixedSize(design::kAuthDialogWidth, design::kAuthDialogHeight);

    AccountLabel = new QLabel(this);
    AccountLabel->setObjectName(QStringLiteral("AccountLabel"));
    Place(AccountLabel, places.AccountLabel);
    authAccountInput = new QLineEdit(this);
    authAccountInput->setObjectName(QStringLiteral("authAccountInput"));
    Place(authAccountInput, places.authAccountInput);
    PasswordLabel = new QLabel(this);
    PasswordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    Place(PasswordLabel, places.PasswordLabel);
    authPasswordInput = new QLineEdit(this);
    authPasswordInput->setObjectName(QStringLiteral("authPasswordInput"));
    Place(authPasswordInput, places.authPasswordInput);
    ConfirmButton = new QPushButton(this);
    ConfirmButton->setObjectName(QStringLiteral("ConfirmButton"));
    Place(ConfirmButton, places.ConfirmButton);
    // Enter in either field presses this button, because it is the dialog's default.
    ConfirmButton->setDefault(true);
    connect(ConfirmButton, &QPushButton::clicked, this, &TAuthConfigDialogForm::ConfirmButtonClick);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    Place(CancelButton, places.CancelButton);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(authAccountInput, authPasswordInput);
    setTabOrder(authPasswordInput, ConfirmButton);
    setTabOrder(ConfirmButton, CancelButton);
    ShowTexts(model::AuthDialogModel::DesignTexts());
    // Asked once per dialog object, and only after the fields exist. Later openings refresh the
    // captions alone.
    const model::AuthDialogFields fields = model_.OnCreate();
    authAccountInput->setText(Q(fields.account));
    authPasswordInput->setText(Q(fields.password));
}

// Sets captions only and leaves the two input fields alone, so showEvent can call it without
// losing what they hold.
void TAuthConfigDialogForm::ShowTexts(const model::AuthDialogTexts& texts) {
    setWindowTitle(Q(texts.caption));
    AccountLabel->setText(Q(texts.accountLabel));
    PasswordLabel->setText(Q(texts.passwordLabel));
    ConfirmButton->setText(Q(texts.confirmButton));
    CancelButton->setText(Q(texts.cancelButton));
}

void TAuthConfigDialogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising. It is
    // not a new opening, so the focus and the selection stay as the user left them.
    if (event->spontaneous()) return;
    ShowTexts(model_.OnShow());
    // The keyboard in the first field, its text selected: typing replaces it.
    authAccountInput->setFocus(Qt::OtherFocusReason);
    authAccountInput->selectAll();
}

void TAuthConfigDialogForm::ConfirmButtonClick() {
    // When the model returns false, the dialog stays open and the user can go on editing.
    if (model_.OnConfirm({authAccountInput->text().toStdString(), authPasswordInput->text().toStdString()})) accept();
}

}  // namespace tv::ui
