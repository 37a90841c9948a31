// A thin layer over Win32 windows: each class is a few lines around an HWND.
// UTF-16 lives only here and in the callers' Win32 calls; the model and the
// core speak UTF-8.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/Win32Util.h"

namespace tv::win {

using platform::win32::Narrow;
using platform::win32::Wide;

// Design sizes are at 96 dots per inch; the windows scale them to the DPI
// of the monitor they are on.
int DpiOf(HWND hwnd);
inline int Scale(int value, int dpi) { return MulDiv(value, dpi, 96); }
// The frame size that gives a client area of the given size at dpi.
SIZE FrameForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool menu, int dpi);

// The system's message font at dpi (the caller owns it), optionally bold,
// underlined, of another pixel height or character set.
struct FontOptions {
    bool bold = false;
    bool underline = false;
    int pixelHeight = 0;  // design pixels; 0: the message font's own height
    BYTE charset = DEFAULT_CHARSET;
    BYTE quality = DEFAULT_QUALITY;
};
HFONT CreateMessageFont(int dpi, const FontOptions& options = {});

// A window handle with the common calls.
class Window {
public:
    Window() = default;
    explicit Window(HWND hwnd) : hwnd_(hwnd) {}
    HWND Handle() const { return hwnd_; }
    explicit operator bool() const { return hwnd_ != nullptr; }

    void SetText(std::string_view utf8) const;
    std::string Text() const;
    void Enable(bool enabled) const { EnableWindow(hwnd_, enabled); }
    bool IsEnabled() const { return IsWindowEnabled(hwnd_); }
    void Show(bool shown) const { ShowWindow(hwnd_, shown ? SW_SHOW : SW_HIDE); }
    bool IsVisible() const { return IsWindowVisible(hwnd_); }
    void Move(const RECT& r) const { MoveWindow(hwnd_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE); }
    void SetFont(HFONT font) const { SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }
    int Id() const { return GetDlgCtrlID(hwnd_); }

protected:
    HWND hwnd_ = nullptr;
};

// A child control of a standard class, created with its design rectangle
// (scaled by the parent's layout).
HWND CreateControl(HWND parent, const wchar_t* className, std::string_view text, DWORD style, int id,
                   DWORD exStyle = 0);

class Button : public Window {
public:
    using Window::Window;
};

class CheckBox : public Window {
public:
    using Window::Window;
    bool Checked() const { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void SetChecked(bool checked) const {
        SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
};

class Edit : public Window {
public:
    using Window::Window;
    // Appends at the end without touching the text before it: the cost does not
    // grow with the length of what is already there.
    void Append(std::wstring_view utf16) const;
    void ScrollToEnd() const { SendMessageW(hwnd_, EM_SCROLLCARET, 0, 0); }
};

class Label : public Window {
public:
    using Window::Window;
};

// A top-level window of our own class; messages go to HandleMessage.
class Frame : public Window {
public:
    virtual ~Frame();
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

protected:
    // Registers the class once and creates the window (hidden).
    void CreateFrame(const wchar_t* className, std::string_view caption, DWORD style, DWORD exStyle, HWND owner,
                     HMENU menu);
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// The style of the panel's dialogs: a dialog frame, whose title bar scales
// with the DPI as the main window's does (a tool window's small one does not
// everywhere).
inline constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
inline constexpr DWORD kDialogExStyle = WS_EX_DLGMODALFRAME;

// A frame shown modally over its owner. Escape and the close button end it
// without saving; a DPI change moves it where the system suggests, then the
// frame lays itself out again.
class ModalFrame : public Frame {
protected:
    // Shows the frame centred over owner, the keyboard on focus, as the
    // window prompts belong to while it is open; returns once EndModal was
    // called.
    void RunModalOver(HWND owner, HWND focus);
    void EndModal() { done_ = true; }
    virtual void OnDpiChanged(int dpi) = 0;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool done_ = true;
};

// Runs a modal loop for dialog until done() is true: the owner is disabled
// meanwhile, and tab, Enter and Escape work through IsDialogMessage.
template <typename Done>
void RunModal(HWND dialog, HWND owner, Done done) {
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    MSG msg;
    while (!done()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT belongs to the outer loop: hand it on.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (IsDialogMessageW(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (owner && ownerWasEnabled) EnableWindow(owner, TRUE);
    ShowWindow(dialog, SW_HIDE);
    if (owner) SetActiveWindow(owner);
}

// The keyboard as in Windows' own dialogs, for the frames that run
// IsDialogMessage: WM_NEXTDLGCTL moves to the next or previous control (lParam
// 0, wParam: previous) or to the one given (lParam 1, wParam: the control);
// DM_GETDEFID names the button Enter clicks: the push button (or button drawn
// by its owner) that has the keyboard, else fallback (0: none).
void NextDialogControl(HWND frame, WPARAM wParam, LPARAM lParam);
LRESULT DefaultButton(HWND frame, int fallback);

// The height of a one-line edit in font: its text and a little room around it.
int FieldHeight(HWND hwnd, HFONT font, int dpi);

// Centres rect (a window rectangle) over the owner's window, or on the
// work area of the owner's monitor when there is no owner.
void CentreOver(HWND hwnd, HWND owner);

// A text box's colours (WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC of a read-only
// edit): the system's text on the system's window colour; returns the brush.
LRESULT TextBoxColours(HDC dc);

// Text width and height of utf16 in font on one line, in pixels; accessKeys:
// "&" marks an access key ("&&" an "&"), as in a control's caption.
SIZE TextExtent(HWND hwnd, HFONT font, std::wstring_view utf16, bool accessKeys = false);

}  // namespace tv::win
