#include "ui/win32/PortDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "ui/win32/Design.h"
#include "ui/win32/Ids.h"

namespace tv::win {
namespace {

void SetUpDown(const Window& upDown, const Edit& buddy, const model::UpDownRange& range) {
    SendMessageW(upDown.Handle(), UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy.Handle()), 0);
    SendMessageW(upDown.Handle(), UDM_SETRANGE32, static_cast<WPARAM>(range.minimum), range.maximum);
    SendMessageW(upDown.Handle(), UDM_SETPOS32, 0, range.position);
}

// A field and its arrows on one line: the arrows right beside the field, as
// high as it is (placed here rather than by UDS_ALIGNRIGHT, whose width does
// not grow with the DPI).
void PlaceWithArrows(HWND dialog, const Edit& field, const Window& upDown, const design::Rect& fieldRect,
                     const design::Rect& arrowsRect, HFONT font, int dpi) {
    const RECT r = FieldRect(dialog, fieldRect, font, dpi);
    field.Move(r);
    const int left = Scale(arrowsRect.left, dpi);
    upDown.Move(RECT{left, r.top, left + Scale(arrowsRect.width, dpi), r.bottom});
}

constexpr UINT_PTR kPortFieldSubclassId = 1;

std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// The port fields take what the model's rule takes: a character typed or
// text pasted that would leave anything else is refused.
LRESULT CALLBACK PortFieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    const bool typed = message == WM_CHAR && wParam >= L' ';
    if (typed || message == WM_PASTE) {
        const std::wstring inserted = typed ? std::wstring(1, static_cast<wchar_t>(wParam)) : ClipboardText(hwnd);
        DWORD start = 0, end = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        std::wstring after = Wide(Window(hwnd).Text());
        const std::size_t from = std::min<std::size_t>(std::min(start, end), after.size());
        const std::size_t to = std::min<std::size_t>(std::max(start, end), after.size());
        after.replace(from, to - from, inserted);
        if (!model::PortDialogModel::FieldAccepts(Narrow(after))) {
            MessageBeep(MB_OK);
            return 0;
        }
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

PortDialog::PortDialog(model::PortDialogModel& model, HWND owner) : model_(model), owner_(owner) {
    const model::PortDialogState design = model::PortDialogModel::DesignState();
    CreateFrame(kPortDialogClass, design.caption, kDialogStyle, kDialogExStyle, owner, nullptr);
    // In tab order (the z-order): a label before its field, so that the
    // label's access key reaches the field and a screen reader names it.
    Label1 = Label(CreateControl(hwnd_, L"STATIC", "", SS_LEFT, kIdLabel1));
    Edit1 = Edit(CreateControl(hwnd_, L"EDIT", design.edit1, WS_TABSTOP | ES_AUTOHSCROLL, kIdEdit1, WS_EX_CLIENTEDGE));
    // The arrows step their field by 1 and stop at their limits; the keyboard
    // steps them from the field (arrow keys).
    const DWORD upDownStyle = UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS;
    UpDown1 = Window(CreateControl(hwnd_, UPDOWN_CLASSW, "", upDownStyle, kIdUpDown1));
    Label2 = Label(CreateControl(hwnd_, L"STATIC", "", SS_LEFT, kIdLabel2));
    Edit2 = Edit(CreateControl(hwnd_, L"EDIT", design.edit2, WS_TABSTOP | ES_AUTOHSCROLL, kIdEdit2, WS_EX_CLIENTEDGE));
    UpDown2 = Window(CreateControl(hwnd_, UPDOWN_CLASSW, "", upDownStyle, kIdUpDown2));
    for (const Edit* field : {&Edit1, &Edit2})
        SetWindowSubclass(field->Handle(), &PortFieldProc, kPortFieldSubclassId, 0);
    // Tab order as laid out: Edit1, Edit2, the check box under them, OK, Cancel.
    CheckBox1 = CheckBox(CreateControl(hwnd_, L"BUTTON", "", WS_TABSTOP | BS_AUTOCHECKBOX, kIdCheckBox1));
    Button1 = Button(CreateControl(hwnd_, L"BUTTON", design.button1, WS_TABSTOP | BS_DEFPUSHBUTTON, kIdButton1));
    CancelButton =
        Button(CreateControl(hwnd_, L"BUTTON", design.cancelButton, WS_TABSTOP | BS_PUSHBUTTON, kIdPortCancelButton));
    SetUpDown(UpDown1, Edit1, model::kUpDown1);
    SetUpDown(UpDown2, Edit2, model::kUpDown2);
    ShowTexts(design);
    OnDpiChanged(DpiOf(hwnd_));
}

PortDialog::~PortDialog() {
    if (font_) DeleteObject(font_);
}

void PortDialog::OnDpiChanged(int dpi) {
    if (font_) DeleteObject(font_);
    font_ = CreateMessageFont(dpi);
    const auto& d = design::kPortDialog;
    LayOutDialog(hwnd_,
                 {{&Label1, d.Label1},
                  {&UpDown1, d.UpDown1},
                  {&Label2, d.Label2},
                  {&UpDown2, d.UpDown2},
                  {&CheckBox1, d.CheckBox1},
                  {&Button1, d.Button1},
                  {&CancelButton, d.CancelButton}},
                 design::kPortDialogWidth, design::kPortDialogHeight, font_, dpi);
    for (const Edit* field : {&Edit1, &Edit2}) field->SetFont(font_);
    PlaceWithArrows(hwnd_, Edit1, UpDown1, d.Edit1, d.UpDown1, font_, dpi);
    PlaceWithArrows(hwnd_, Edit2, UpDown2, d.Edit2, d.UpDown2, font_, dpi);
}

void PortDialog::ShowTexts(const model::PortDialogState& state) {
    SetText(state.caption);
    Label1.SetText(model::WithAccessKey(state.label1, model::kLabel1Key, state.accessKeys));
    Label2.SetText(model::WithAccessKey(state.label2, model::kLabel2Key, state.accessKeys));
    // The arrows are named as their fields are, for a screen reader.
    UpDown1.SetText(state.label1);
    UpDown2.SetText(state.label2);
    CheckBox1.SetText(model::WithAccessKey(state.checkBox1, model::kCheckBox1Key, state.accessKeys));
    Button1.SetText(state.button1);
    CancelButton.SetText(state.cancelButton);
}

void PortDialog::ShowModal() {
    const model::PortDialogState state = model_.OnShow();
    ShowTexts(state);
    Edit1.SetText(state.edit1);
    Edit2.SetText(state.edit2);
    CheckBox1.SetChecked(state.autoChangePort);
    RunModalOver(owner_, Edit1.Handle());
}

void PortDialog::Button1Click() {
    if (model_.OnConfirm(Edit1.Text(), Edit2.Text(), CheckBox1.Checked())) EndModal();
}

LRESULT PortDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kIdButton1 && HIWORD(wParam) == BN_CLICKED) {
        Button1Click();
        return 0;
    }
    // The fields are text to type in, in the system's colours.
    if (message == WM_CTLCOLOREDIT) return TextBoxColours(reinterpret_cast<HDC>(wParam));
    // Cancel, Escape and the close button close without saving.
    return ModalFrame::HandleMessage(message, wParam, lParam);
}

}  // namespace tv::win
