#include "ui/win32/AuthDialog.h"

#include "ui/win32/Design.h"
#include "ui/win32/Ids.h"
#include "ui/win32/Prompts.h"

namespace tv::win {
namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;

}  // namespace

AuthDialog::AuthDialog(model::AuthDialogModel& model, HWND owner) : model_(model), owner_(owner) {
    const model::AuthDialogTexts design = model::AuthDialogModel::DesignTexts();
    CreateFrame(kAuthDialogClass, design.caption, kStyle, kExStyle, owner, nullptr);
    AccountLabel = Label(CreateControl(hwnd_, L"STATIC", design.accountLabel, SS_LEFT | SS_NOPREFIX, kIdAccountLabel));
    authAccountInput =
        Edit(CreateControl(hwnd_, L"EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, kIdAuthAccountInput, WS_EX_CLIENTEDGE));
    PasswordLabel =
        Label(CreateControl(hwnd_, L"STATIC", design.passwordLabel, SS_LEFT | SS_NOPREFIX, kIdPasswordLabel));
    // Shown in the clear, as designed: the user reads the generated password here.
    authPasswordInput =
        Edit(CreateControl(hwnd_, L"EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, kIdAuthPasswordInput, WS_EX_CLIENTEDGE));
    ConfirmButton =
        Button(CreateControl(hwnd_, L"BUTTON", design.confirmButton, WS_TABSTOP | BS_DEFPUSHBUTTON, kIdConfirmButton));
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
    LayOutDialog(hwnd_,
                 {{&AccountLabel, d.AccountLabel},
                  {&authAccountInput, d.authAccountInput},
                  {&PasswordLabel, d.PasswordLabel},
                  {&authPasswordInput, d.authPasswordInput},
                  {&ConfirmButton, d.ConfirmButton}},
                 design::kAuthDialogWidth, design::kAuthDialogHeight, font_, dpi);
}

void AuthDialog::ShowModal() {
    const model::AuthDialogTexts texts = model_.OnShow();
    SetText(texts.caption);
    AccountLabel.SetText(texts.accountLabel);
    PasswordLabel.SetText(texts.passwordLabel);
    ConfirmButton.SetText(texts.confirmButton);
    CentreOver(hwnd_, owner_);
    SetFocus(authAccountInput.Handle());
    PushModal(hwnd_);
    RunModalOver(owner_);
    PopModal(hwnd_);
}

void AuthDialog::ConfirmButtonClick() {
    if (model_.OnConfirm({authAccountInput.Text(), authPasswordInput.Text()})) EndModal();
}

LRESULT AuthDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kIdConfirmButton && HIWORD(wParam) == BN_CLICKED) {
        ConfirmButtonClick();
        return 0;
    }
    // Escape and the close button close without saving.
    return ModalFrame::HandleMessage(message, wParam, lParam);
}

}  // namespace tv::win
