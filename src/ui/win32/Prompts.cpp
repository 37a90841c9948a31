/*
 * Shows messages, Yes/No questions and one-line inputs as Win32 boxes over an owner window picked
 * at the moment of asking. The owner comes from shared state: the registered main window and the
 * stack of open modal frames, which ModalFrame::RunModalOver pushes and pops. An input runs in a
 * modal frame built for that one query, whose OK must pass the caller's check before the loop
 * ends. A question records its owner while open, so that WithdrawQuestion can find the box and
 * close it as a No.
 */
#include "ui/win32/Prompts.h"

#include <algorithm>
#include <vector>
#include <string>

#include "app/model/PromptOwner.h"
#include "ui/win32/Ids.h"

namespace tv::win {
namespace {

HWND g_mainWindow = nullptr;
std::vector<HWND> g_modals;

// The one-line input box: prompt, edit, OK and Cancel.
class InputBox : public ModalFrame {
public:
    // Creation order gives the tab order: edit, OK, Cancel. The controls start without a size, so
    // Layout runs once they all exist.
    InputBox(HWND owner, const std::string& caption, const std::string& prompt, const std::string& value, bool masked,
             const std::string& okText, const std::string& cancelText, const InputCheck& check)
        : owner_(owner), check_(check) {
        CreateFrame(kInputBoxClass, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, owner, nullptr);
        prompt_ = Label(CreateControl(hwnd_, L"STATIC", prompt, SS_LEFT, kIdInputPrompt));
        edit_ = Edit(CreateControl(hwnd_, L"EDIT", value, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | (masked ? ES_PASSWORD : 0),
                                   kIdInputEdit, WS_EX_CLIENTEDGE));
        ok_ = Button(CreateControl(hwnd_, L"BUTTON", okText, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK));
        cancel_ = Button(CreateControl(hwnd_, L"BUTTON", cancelText, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL));
        Layout();
    }
    ~InputBox() override {
        if (font_) DeleteObject(font_);
    }

    // value is written only after an accepted OK; Cancel, Escape, the close button or a WM_QUIT
    // leave the caller's string as it was. The edit can still be read after the loop because
    // closing only ends the loop and does not destroy the window.
    bool Run(std::string& value) {
        SendMessageW(edit_.Handle(), EM_SETSEL, 0, -1);
        RunModalOver(owner_, edit_.Handle());
        if (accepted_) value = edit_.Text();
        return accepted_;
    }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            if (Takes(edit_.Text())) {
                accepted_ = true;
                EndModal();
            } else {
                // The text stays for the user to mend.
                SetFocus(edit_.Handle());
                SendMessageW(edit_.Handle(), EM_SETSEL, 0, -1);
            }
            return 0;
        }
        return ModalFrame::HandleMessage(message, wParam, lParam);
    }
    void OnDpiChanged(int) override { Layout(); }

private:
    // Whether the check takes the text: a refusal or the question is shown
    // over the box (No is the default of the question: it warns).
    bool Takes(const std::string& text) const {
        if (!check_) return true;
        const InputVerdict verdict = check_(text);
        const std::wstring message = Wide(verdict.text), title = Wide(Window(hwnd_).Text());
        switch (verdict.kind) {
            case InputVerdict::Kind::Accept:
                return true;
            case InputVerdict::Kind::Refuse:
                MessageBoxW(hwnd_, message.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
                return false;
            case InputVerdict::Kind::Confirm:
                return MessageBoxW(hwnd_, message.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
                       IDYES;
        }
        return false;
    }

    void Layout() {
        const int dpi = DpiOf(hwnd_);
        if (font_) DeleteObject(font_);
        font_ = CreateMessageFont(dpi);
        for (const Window* control : {static_cast<const Window*>(&prompt_), static_cast<const Window*>(&edit_),
                                      static_cast<const Window*>(&ok_), static_cast<const Window*>(&cancel_)})
            control->SetFont(font_);
        const int margin = Scale(12, dpi);
        const int width = Scale(360, dpi);
        const int inner = width - 2 * margin;
        // The prompt wraps; its height follows its text.
        RECT text{0, 0, inner, 0};
        HDC dc = GetDC(hwnd_);
        HGDIOBJ old = SelectObject(dc, font_);
        const std::wstring promptText = Wide(prompt_.Text());
        // DT_CALCRECT draws nothing and sets text.bottom to the wrapped height; the minimum below
        // keeps a row for an empty prompt.
        DrawTextW(dc, promptText.c_str(), static_cast<int>(promptText.size()), &text, DT_CALCRECT | DT_WORDBREAK);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        const int promptHeight = std::max<int>(text.bottom, Scale(16, dpi));
        int y = margin;
        prompt_.Move(RECT{margin, y, margin + inner, y + promptHeight});
        y += promptHeight + Scale(8, dpi);
        const int editHeight = Scale(24, dpi);
        edit_.Move(RECT{margin, y, margin + inner, y + editHeight});
        y += editHeight + Scale(12, dpi);
        const int buttonWidth = Scale(88, dpi), buttonHeight = Scale(28, dpi), gap = Scale(8, dpi);
        // The buttons are placed from the right edge. At 96 DPI margin is 12 and inner 336, so
        // Cancel spans 260 to 348 and OK 164 to 252.
        cancel_.Move(RECT{margin + inner - buttonWidth, y, margin + inner, y + buttonHeight});
        ok_.Move(RECT{margin + inner - 2 * buttonWidth - gap, y, margin + inner - buttonWidth - gap, y + buttonHeight});
        y += buttonHeight + margin;
        // y has by now become the client height: for a prompt 16 high at 96 DPI,
        // 12+16+8+24+12+28+12 = 112.
        const SIZE frame = FrameForClient(width, y, GetWindowLongW(hwnd_, GWL_STYLE), GetWindowLongW(hwnd_, GWL_EXSTYLE),
                                          false, dpi);
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    HWND owner_;
    // A reference, not a copy: the caller's check must outlive the box, as it does in InputQuery,
    // where the box is a local.
    const InputCheck& check_;
    Label prompt_;
    Edit edit_;
    Button ok_, cancel_;
    HFONT font_ = nullptr;
    bool accepted_ = false;
};

}  // namespace

void SetMainWindow(HWND hwnd) { g_mainWindow = hwnd; }
void PushModal(HWND hwnd) { g_modals.push_back(hwnd); }
void PopModal(HWND hwnd) {
    // Searches from the top, so the newest entry of a handle goes first: popping A from {A, B, A}
    // leaves {A, B}. The base of the next reverse iterator is the forward iterator to the found
    // element. An unknown handle changes nothing.
    auto found = std::find(g_modals.rbegin(), g_modals.rend(), hwnd);
    if (found != g_modals.rend()) g_modals.erase(std::next(found).base());
}

HWND PromptOwner() {
    return model::PromptOwner<HWND>(g_modals.empty() ? nullptr : g_modals.back(), g_mainWindow,
                                    g_mainWindow && IsWindowVisible(g_mainWindow));
}

std::string PromptTitle(HWND owner) { return model::PromptTitle(owner ? Window(owner).Text() : std::string()); }

void Win32Prompts::ShowMessage(const std::string& text) {
    HWND owner = PromptOwner();
    MessageBoxW(owner, Wide(text).c_str(), Wide(PromptTitle(owner)).c_str(), MB_OK | MB_ICONINFORMATION);
}

bool Win32Prompts::Confirm(const std::string& text, DefaultAnswer preset) {
    HWND owner = PromptOwner();
    // MessageBoxW runs its own message loop, so another Confirm can start while this one is open.
    // The outer question's owner is kept here and put back afterwards; meanwhile WithdrawQuestion
    // acts on the inner one.
    const bool outer = questionOpen_;
    const HWND outerOwner = questionOwner_;
    questionOpen_ = true;
    questionOwner_ = owner;
    withdrawn_ = false;
    const int answer = MessageBoxW(owner, Wide(text).c_str(), Wide(PromptTitle(owner)).c_str(),
                                   MB_YESNO | MB_ICONQUESTION | (preset == DefaultAnswer::No ? MB_DEFBUTTON2 : MB_DEFBUTTON1));
    const bool yes = answer == IDYES && !withdrawn_;
    questionOpen_ = outer;
    questionOwner_ = outerOwner;
    withdrawn_ = false;
    return yes;
}

void Win32Prompts::WithdrawQuestion() {
    if (!questionOpen_ || !questionOwner_) return;
    // The box is the owner's last active popup, a dialog of this thread.
    HWND box = GetLastActivePopup(questionOwner_);
    wchar_t kind[16] = {};
    // GetLastActivePopup returns the owner itself when it has no popup. #32770 is the class of
    // system dialogs, message boxes among them; a window of another class is left open.
    if (box == questionOwner_ || !GetClassNameW(box, kind, 16) || std::wstring(kind) != L"#32770") return;
    withdrawn_ = true;
    EndDialog(box, IDNO);
}

bool Win32Prompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                              const InputCheck& check) {
    InputBox box(PromptOwner(), caption, prompt, value, masked, translate_("ui/confirm", "确定"),
                 translate_("ui/cancel", "取消"), check);
    return box.Run(value);
}

}  // namespace tv::win
