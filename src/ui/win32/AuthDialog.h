// The access account dialog: account and password of the web access
// authentication, saved and applied at once.
#pragma once

#include "app/model/AuthDialogModel.h"
#include "ui/win32/Win.h"

namespace tv::win {

class AuthDialog : public ModalFrame {
public:
    AuthDialog(model::AuthDialogModel& model, HWND owner);
    ~AuthDialog() override;
    void ShowModal();

    Label AccountLabel, PasswordLabel;
    Edit authAccountInput, authPasswordInput;
    Button ConfirmButton, CancelButton;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ConfirmButtonClick();
    void ShowTexts(const model::AuthDialogTexts& texts);
    void OnDpiChanged(int dpi) override;

    model::AuthDialogModel& model_;
    HWND owner_;
    HFONT font_ = nullptr;
};

}  // namespace tv::win
