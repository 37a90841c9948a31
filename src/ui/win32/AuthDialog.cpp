/*
 * Builds the access account dialog's window and passes input between its controls and the model.
 * The constructor creates the controls, lays them out and fills the fields once; each ShowModal
 * then only fetches fresh texts before the modal loop runs. Confirm hands the typed values to the
 * model, whose answer decides whether the dialog closes. The font belongs to the dialog and is
 * replaced at each DPI change.
 */
#include "ui/win32/AuthDialog.h"

#include "ui/win32/Design.h"
#include "ui/win32/Ids.h"

namespace tv::win {

AuthDialog::AuthDialog(model::AuthDialogModel& model, HWND owner) : model_(model), owner_(owner) {
    const model::AuthDialogTexts design = model::AuthDialogModel::DesignTexts();
    CreateFrame(kAuthDialogClass, design.caption, kDialogStyle, kDialogExStyle, owner, nullptr);
    // A label before its field: its access key reaches the field, and a
    // screen reader names the field by it.
    AccountLabel = Label(CreateControl(hwnd_, L"STATIC", "", SS_LEFT, kIdAccountLabel));
    authAccountInput =
        Edit(CreateControl(hwnd_, L"EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, kIdAuthAccountInput, WS_EX_CLIENTEDGE));
    PasswordLabel = Label(CreateControl(hwnd_, L"STATIC", "", SS_LEFT, kIdPasswordLabel));
    // Shown in the clear, as designed: the user reads the generated password here.
    authPasswordInput =
        Edit(CreateControl(hwnd_, L"EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, kIdAuthPasswordInput, WS_EX_CLIENTEDGE));
    ConfirmButton =
        Button(CreateControl(hwnd_, L"BUTTON", "", WS_TABSTOP | BS_DEFPUSHBUTTON, kIdConfirmButton));
    CancelButton = Button(CreateControl(hwnd_, L"BUTTON", "", WS_TABSTOP | BS_PUSHBUTTON, kIdAuthCancelButton));
    ShowTexts(design);
    // The first layout: font_ is still null, so nothing is deleted, and the controls get their
    // first font and places here.
    OnDpiChanged(DpiOf(hwnd_));
    // The fields are filled once, at creation; later shows keep what was typed.
    const model::AuthDialogFields fields = model_.OnCreate();
    authAccountInput.SetText(fields.account);
    authPasswordInput.SetText(fields.password);
}

AuthDialog::~AuthDialog() {
    if (font_) DeleteObject(font_);
}

void AuthDialog::OnDpiChanged(int dpi) {
    if (font_) DeleteObject(font_);
    font_ = CreateMessageFont(dpi);
    const auto& d = design::kAuthDialog;
    // The entries marked true are one-line edits, whose height LayOutDialog cuts to what the new
    // font needs; the others fill their design rectangles.
    LayOutDialog(hwnd_,
                 {{&AccountLabel, d.AccountLabel},
                  {&authAccountInput, d.authAccountInput, true},
                  {&PasswordLabel, d.PasswordLabel},
                  {&authPasswordInput, d.authPasswordInput, true},
                  {&ConfirmButton, d.ConfirmButton},
                  {&CancelButton, d.CancelButton}},
                 design::kAuthDialogWidth, design::kAuthDialogHeight, font_, dpi);
}

void AuthDialog::ShowTexts(const model::AuthDialogTexts& texts) {
    SetText(texts.caption);
    AccountLabel.SetText(model::WithAccessKey(texts.accountLabel, model::kAccountLabelKey, texts.accessKeys));
    PasswordLabel.SetText(model::WithAccessKey(texts.passwordLabel, model::kPasswordLabelKey, texts.accessKeys));
    ConfirmButton.SetText(texts.confirmButton);
    CancelButton.SetText(texts.cancelButton);
}

void AuthDialog::ShowModal() {
    ShowTexts(model_.OnShow());
    RunModalOver(owner_, authAccountInput.Handle());
}

void AuthDialog::ConfirmButtonClick() {
    // When the model returns false the dialog stays open with the typed text untouched, so the
    // user can correct it.
    if (model_.OnConfirm({authAccountInput.Text(), authPasswordInput.Text()})) EndModal();
}

LRESULT AuthDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The low word is the control id, the high word the notification code; other notifications
    // from this button go on to ModalFrame.
    if (message == WM_COMMAND && LOWORD(wParam) == kIdConfirmButton && HIWORD(wParam) == BN_CLICKED) {
        ConfirmButtonClick();
        return 0;
    }
    // Cancel, Escape and the close button close without saving.
    return ModalFrame::HandleMessage(message, wParam, lParam);
}

}  // namespace tv::win
