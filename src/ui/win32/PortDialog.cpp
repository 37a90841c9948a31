#include "ui/win32/PortDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "ui/win32/Design.h"
#include "ui/win32/Ids.h"
#include "ui/win32/Prompts.h"

namespace tv::win {
namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;

void SetUpDown(const Window& upDown, const Edit& buddy, const model::UpDownRange& range) {
    SendMessageW(upDown.Handle(), UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy.Handle()), 0);
    SendMessageW(upDown.Handle(), UDM_SETRANGE32, static_cast<WPARAM>(range.minimum), range.maximum);
    SendMessageW(upDown.Handle(), UDM_SETPOS32, 0, range.position);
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
    CreateFrame(kPortDialogClass, design.caption, kStyle, kExStyle, owner, nullptr);
    Label1 = Label(CreateControl(hwnd_, L"STATIC", design.label1, SS_LEFT | SS_NOPREFIX, kIdLabel1));
    Edit1 = Edit(CreateControl(hwnd_, L"EDIT", design.edit1, WS_TABSTOP | ES_AUTOHSCROLL, kIdEdit1, WS_EX_CLIENTEDGE));
    Label2 = Label(CreateControl(hwnd_, L"STATIC", design.label2, SS_LEFT | SS_NOPREFIX, kIdLabel2));
    Edit2 = Edit(CreateControl(hwnd_, L"EDIT", design.edit2, WS_TABSTOP | ES_AUTOHSCROLL, kIdEdit2, WS_EX_CLIENTEDGE));
    for (const Edit* field : {&Edit1, &Edit2})
        SetWindowSubclass(field->Handle(), &PortFieldProc, kPortFieldSubclassId, 0);
    Button1 = Button(CreateControl(hwnd_, L"BUTTON", design.button1, WS_TABSTOP | BS_DEFPUSHBUTTON, kIdButton1));
    // The arrows step their edit by 1 and stop at their limits; the keyboard
    // steps them from the edit (arrow keys).
    const DWORD upDownStyle = UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS;
    UpDown1 = Window(CreateControl(hwnd_, UPDOWN_CLASSW, "", upDownStyle, kIdUpDown1));
    UpDown2 = Window(CreateControl(hwnd_, UPDOWN_CLASSW, "", upDownStyle, kIdUpDown2));
    CheckBox1 = CheckBox(
        CreateControl(hwnd_, L"BUTTON", design.checkBox1, WS_TABSTOP | BS_AUTOCHECKBOX, kIdCheckBox1));
    // Tab order: Edit1, Edit2, Button1, then the check box (the z-order).
    SetWindowPos(CheckBox1.Handle(), Button1.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetUpDown(UpDown1, Edit1, model::kUpDown1);
    SetUpDown(UpDown2, Edit2, model::kUpDown2);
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
                  {&Edit1, d.Edit1},
                  {&UpDown1, d.UpDown1},
                  {&Label2, d.Label2},
                  {&Edit2, d.Edit2},
                  {&UpDown2, d.UpDown2},
                  {&CheckBox1, d.CheckBox1},
                  {&Button1, d.Button1}},
                 design::kPortDialogWidth, design::kPortDialogHeight, font_, dpi);
}

void PortDialog::ShowModal() {
    const model::PortDialogState state = model_.OnShow();
    SetText(state.caption);
    Label1.SetText(state.label1);
    Label2.SetText(state.label2);
    CheckBox1.SetText(state.checkBox1);
    Button1.SetText(state.button1);
    Edit1.SetText(state.edit1);
    Edit2.SetText(state.edit2);
    CheckBox1.SetChecked(state.autoChangePort);
    CentreOver(hwnd_, owner_);
    SetFocus(Edit1.Handle());
    PushModal(hwnd_);
    RunModalOver(owner_);
    PopModal(hwnd_);
}

void PortDialog::Button1Click() {
    if (model_.OnConfirm(Edit1.Text(), Edit2.Text(), CheckBox1.Checked())) EndModal();
}

LRESULT PortDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kIdButton1 && HIWORD(wParam) == BN_CLICKED) {
        Button1Click();
        return 0;
    }
    // Escape and the close button close without saving.
    return ModalFrame::HandleMessage(message, wParam, lParam);
}

}  // namespace tv::win
