// The port settings dialog: the default ports of Apache and MySQL and the
// automatic port change.
#pragma once

#include "app/model/PortDialogModel.h"
#include "ui/win32/Win.h"

namespace tv::win {

class PortDialog : public ModalFrame {
public:
    PortDialog(model::PortDialogModel& model, HWND owner);
    ~PortDialog() override;
    // Shows the dialog modally; returns when it is closed.
    void ShowModal();

    Label Label1, Label2;
    Edit Edit1, Edit2;
    Window UpDown1, UpDown2;
    CheckBox CheckBox1;
    Button Button1, CancelButton;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Button1Click();
    void ShowTexts(const model::PortDialogState& state);
    void OnDpiChanged(int dpi) override;

    model::PortDialogModel& model_;
    HWND owner_;
    HFONT font_ = nullptr;
};

}  // namespace tv::win
