// The access account dialog without a toolkit: the fields filled once at
// creation, the texts at every show, and the save (validate, store, save,
// rewrite the access files; an error keeps it open).
// Controls: AccountLabel, authAccountInput, PasswordLabel, authPasswordInput, ConfirmButton.
#pragma once

#include <string>

#include "app/model/Controls.h"
#include "app/model/ErrorReporter.h"
#include "core/Context.h"

namespace tv::model {

struct AuthDialogTexts {
    std::string caption;        // the dialog's title
    std::string accountLabel;   // AccountLabel
    std::string passwordLabel;  // PasswordLabel
    std::string confirmButton;  // ConfirmButton (Enter)
    std::string cancelButton;   // close without saving (Esc), beside ConfirmButton
    // How the labels show their access keys (below).
    AccessKeyForm accessKeys = AccessKeyForm::After;
};
// The access keys: a label's key moves the keyboard to its field.
inline constexpr char kAccountLabelKey = 'U', kPasswordLabelKey = 'P';

struct AuthDialogFields {
    std::string account;   // authAccountInput
    std::string password;  // authPasswordInput
};

class AuthDialogModel {
public:
    AuthDialogModel(Context& ctx, IErrorReporter& errors) : ctx_(ctx), errors_(errors) {}

    // The design texts, before the first show.
    static AuthDialogTexts DesignTexts();
    // At creation only: the stored account and password. Later shows keep
    // whatever was typed, also after a close without saving.
    AuthDialogFields OnCreate() const;
    // Every show: the texts in the active language.
    AuthDialogTexts OnShow();
    // Save with the fields as typed. True: stored, saved and applied, close the
    // dialog. False: a message or an error was shown; it stays open.
    bool OnConfirm(const AuthDialogFields& fields);

private:
    Context& ctx_;
    IErrorReporter& errors_;
};

}  // namespace tv::model
