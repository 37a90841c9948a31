#include "ui/win32/PortDialog.h"

#include <commctrl.h>

#include <charconv>
#include <stdexcept>
#include <string>

#include "app/Settings.h"
#include "stack/Language.h"
#include "ui/win32/ErrorBox.h"
#include "ui/win32/Ids.h"
#include "ui/win32/Prompts.h"

namespace tv::win {
namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME;
constexpr int kClientWidth = 241, kClientHeight = 254;

// TEMPORARY ADAPTER until the window model lands: the field conversion the
// Qt view uses (standard decimal conversion, leading zeros allowed).
int StrToInt(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last)
        throw std::invalid_argument("\"" + text + "\" is an invalid integer");
    return value;
}

}  // namespace

PortDialog::PortDialog(Context& ctx, HWND owner) : ctx_(ctx), owner_(owner) {
    CreateFrame(kPortDialogClass, "配置默认端口", kStyle, kExStyle, owner, nullptr);
    Label1 = Label(CreateControl(hwnd_, L"STATIC", "apache默认端口", SS_LEFT | SS_NOPREFIX, kIdLabel1));
    Edit1 = Edit(CreateControl(hwnd_, L"EDIT", "80", WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, kIdEdit1, WS_EX_CLIENTEDGE));
    Label2 = Label(CreateControl(hwnd_, L"STATIC", "mysql默认端口", SS_LEFT | SS_NOPREFIX, kIdLabel2));
    Edit2 = Edit(CreateControl(hwnd_, L"EDIT", "3306", WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, kIdEdit2, WS_EX_CLIENTEDGE));
    Button1 = Button(CreateControl(hwnd_, L"BUTTON", "确定", WS_TABSTOP | BS_DEFPUSHBUTTON, kIdButton1));
    // The arrows are not tab stops of their own here: the keyboard steps them
    // from their edit (arrow keys).
    const DWORD upDownStyle = UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS;
    UpDown1 = Window(CreateControl(hwnd_, UPDOWN_CLASSW, "", upDownStyle, kIdUpDown1));
    UpDown2 = Window(CreateControl(hwnd_, UPDOWN_CLASSW, "", upDownStyle, kIdUpDown2));
    CheckBox1 = CheckBox(CreateControl(hwnd_, L"BUTTON", "自动更改端口号", WS_TABSTOP | BS_AUTOCHECKBOX, kIdCheckBox1));
    // Tab order: Edit1, Edit2, Button1, then the check box (the z-order).
    SetWindowPos(CheckBox1.Handle(), Button1.Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The Apache arrows reach every TCP port; the MySQL ones stop at 9999.
    SendMessageW(UpDown1.Handle(), UDM_SETBUDDY, reinterpret_cast<WPARAM>(Edit1.Handle()), 0);
    SendMessageW(UpDown1.Handle(), UDM_SETRANGE32, 0, 65535);
    SendMessageW(UpDown1.Handle(), UDM_SETPOS32, 0, 80);
    SendMessageW(UpDown2.Handle(), UDM_SETBUDDY, reinterpret_cast<WPARAM>(Edit2.Handle()), 0);
    SendMessageW(UpDown2.Handle(), UDM_SETRANGE32, 1, 9999);
    SendMessageW(UpDown2.Handle(), UDM_SETPOS32, 0, 3306);
    ApplyDpi(DpiOf(hwnd_));
}

PortDialog::~PortDialog() {
    if (font_) DeleteObject(font_);
}

void PortDialog::ApplyDpi(int dpi) {
    if (font_) DeleteObject(font_);
    font_ = CreateMessageFont(dpi);
    struct Place {
        const Window* control;
        int left, top, width, height;
    };
    const Place places[] = {{&Label1, 24, 16, 176, 24}, {&Edit1, 24, 40, 176, 32},   {&UpDown1, 200, 40, 17, 32},
                            {&Label2, 24, 80, 174, 24}, {&Edit2, 24, 104, 174, 32},  {&UpDown2, 198, 104, 17, 32},
                            {&CheckBox1, 24, 152, 194, 28}, {&Button1, 23, 192, 192, 41}};
    for (const Place& p : places) {
        p.control->SetFont(font_);
        const int left = Scale(p.left, dpi), top = Scale(p.top, dpi);
        p.control->Move(RECT{left, top, left + Scale(p.width, dpi), top + Scale(p.height, dpi)});
    }
    const SIZE frame = FrameForClient(Scale(kClientWidth, dpi), Scale(kClientHeight, dpi), kStyle, kExStyle, false, dpi);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PortDialog::ShowModal() {
    FormShow();
    CentreOver(hwnd_, owner_);
    done_ = false;
    SetFocus(Edit1.Handle());
    PushModal(hwnd_);
    RunModal(hwnd_, owner_, [this] { return done_; });
    PopModal(hwnd_);
}

void PortDialog::FormShow() {
    const UserConfigurationRecord& user = ctx_.UserConfiguration;
    Edit1.SetText(std::to_string(user.ApachePort));
    Edit2.SetText(std::to_string(user.MysqlPort));
    CheckBox1.SetChecked(user.AutoChangePort);
    Guarded([this] {
        SetText(Translate(ctx_, "menu/configPort", "配置端口"));
        const std::string port = Translate(ctx_, "ui/port", "端口");
        Label1.SetText("apache " + port);
        Label2.SetText("mysql " + port);
        Button1.SetText(Translate(ctx_, "ui/confirm", "确定"));
        CheckBox1.SetText(Translate(ctx_, "ui/autoChangePort", "自动更改端口号"));
    });
}

void PortDialog::Button1Click() {
    const bool saved = Guarded([this] {
        // Both fields are converted before anything is stored, so a field that
        // is no number leaves every setting as it was.
        const int apachePort = StrToInt(Edit1.Text());
        const int mysqlPort = StrToInt(Edit2.Text());
        UserConfigurationRecord& user = ctx_.UserConfiguration;
        user.ApachePort = apachePort;
        user.MysqlPort = mysqlPort;
        ctx_.MysqlConfig.Port = mysqlPort;
        ctx_.ApacheConfig.Port = user.ApachePort;
        user.AutoChangePort = CheckBox1.Checked();
        SaveConfig(ctx_, false);
    });
    if (saved) done_ = true;
}

LRESULT PortDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kIdButton1 && HIWORD(wParam) == BN_CLICKED) {
            Button1Click();
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {  // Escape: like the close button
            done_ = true;
            return 0;
        }
        break;
    case WM_CLOSE:
        // The close button discards the edits.
        done_ = true;
        return 0;
    case WM_DPICHANGED: {
        ApplyDpi(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return 0;
    }
    default:
        break;
    }
    return Frame::HandleMessage(message, wParam, lParam);
}

}  // namespace tv::win
