// The access account dialog: account and password of the web access
// authentication, saved and applied at once.
#pragma once

#include "core/Context.h"
#include "ui/win32/Win.h"

namespace tv::win {

class AuthDialog : public Frame {
public:
    AuthDialog(Context& ctx, HWND owner);
    ~AuthDialog() override;
    void ShowModal();

    Label AccountLabel, PasswordLabel;
    Edit authAccountInput, authPasswordInput;
    Button ConfirmButton;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FormCreate();
    void FormShow();
    void ConfirmButtonClick();
    void ApplyDpi(int dpi);

    Context& ctx_;
    HWND owner_;
    HFONT font_ = nullptr;
    bool done_ = true;
};

}  // namespace tv::win
