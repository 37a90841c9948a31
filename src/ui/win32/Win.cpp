/*
 * Wraps Win32 windows, controls and fonts, and gives the program's own frames their message
 * handling and dialog behaviour. CreateFrame hands the object to the window it creates, Proc
 * stores it there and from then on passes the messages to the virtual HandleMessage. A ModalFrame
 * adds a loop that runs until its done_ flag is set, and it enters itself in the prompt owner
 * stack of Prompts.cpp meanwhile. Sizes and fonts are worked out for a given DPI, through newer
 * system functions where they exist and older ones otherwise.
 */
#include "ui/win32/Win.h"

#include <algorithm>
#include <stdexcept>

#include "ui/win32/Prompts.h"

namespace tv::win {
namespace {

// Functions of Windows 10 (1607) and later, looked up at run time so the
// program still starts on older systems (it then scales by the system DPI).
template <typename F>
F User32Function(const char* name) {
    // Each caller must name the exact signature as F, since nothing checks it against the export.
    // A null result means that the system lacks the function, and callers then take their older
    // path.
    static HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

// A null or invalid window gives the screen's DPI, with 96 as the last resort. CreateMessageFont
// relies on the null case to learn the DPI that the system's metrics are in.
int DpiOf(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (hwnd && getDpiForWindow) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

SIZE FrameForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, bool menu, int dpi) {
    using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static auto adjustForDpi = User32Function<AdjustFn>("AdjustWindowRectExForDpi");
    // The adjustment grows the rectangle outwards, so left and top turn negative and the size is a
    // difference. With borders of 8 on both sides, a client width of 360 becomes -8 to 368, a
    // frame width of 376.
    RECT r{0, 0, clientWidth, clientHeight};
    if (adjustForDpi)
        adjustForDpi(&r, style, menu, exStyle, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&r, style, menu, exStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

HFONT CreateMessageFont(int dpi, const FontOptions& options) {
    using SpiForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static auto spiForDpi = User32Function<SpiForDpiFn>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    LOGFONTW font{};
    if (spiForDpi && spiForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi))) {
        font = metrics.lfMessageFont;
    } else if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        font = metrics.lfMessageFont;
        // These metrics are for the system DPI, so the height is converted: -12 at 96 becomes -18
        // at 144. A negative lfHeight asks for a character height rather than a cell height, and
        // the conversion keeps the sign.
        font.lfHeight = MulDiv(font.lfHeight, dpi, DpiOf(nullptr));
    } else {
        font.lfHeight = -Scale(12, dpi);
        lstrcpynW(font.lfFaceName, L"Segoe UI", LF_FACESIZE);
    }
    if (options.pixelHeight) font.lfHeight = -Scale(options.pixelHeight, dpi);
    if (options.bold) font.lfWeight = FW_BOLD;
    font.lfUnderline = options.underline;
    if (options.charset != DEFAULT_CHARSET) font.lfCharSet = options.charset;
    if (options.quality != DEFAULT_QUALITY) font.lfQuality = options.quality;
    return CreateFontIndirectW(&font);
}

void Window::SetText(std::string_view utf8) const { SetWindowTextW(hwnd_, Wide(utf8).c_str()); }

std::string Window::Text() const {
    const int length = GetWindowTextLengthW(hwnd_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(hwnd_, text.data(), length + 1);
    // The length asked for beforehand may exceed what is copied, so the buffer is cut to the count
    // returned, which also drops the terminator. An empty text or a failure gives an empty string.
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return Narrow(text);
}

HWND CreateControl(HWND parent, const wchar_t* className, std::string_view text, DWORD style, int id,
                   DWORD exStyle) {
    HWND hwnd = CreateWindowExW(exStyle, className, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                nullptr);
    if (!hwnd)
        throw std::runtime_error("Cannot create a window of class " + Narrow(className) + " (system error " +
                                 std::to_string(GetLastError()) + ")");
    return hwnd;
}

void Edit::Append(std::wstring_view utf16) const {
    if (utf16.empty()) return;
    // GetWindowTextLength is answered from the control's length, not a copy.
    const int length = GetWindowTextLengthW(hwnd_);
    // An empty selection at the end makes EM_REPLACESEL insert there instead of replacing what the
    // user has selected.
    SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    // A view need not end in a null, which the message needs, hence the copy.
    const std::wstring text(utf16);
    SendMessageW(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

Frame::~Frame() {
    if (hwnd_) {
        // By now the derived part of the object is gone. With the link cleared first, the messages
        // sent during destruction go to DefWindowProcW instead of this object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void Frame::CreateFrame(const wchar_t* className, std::string_view caption, DWORD style, DWORD exStyle,
                        HWND owner, HMENU menu) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    if (!GetClassInfoExW(instance, className, &wc)) {
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &Frame::Proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = className;
        wc.hIcon = LoadIconW(instance, L"IDI_ICON1");
        wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"IDI_ICON1", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), 0));
        if (!RegisterClassExW(&wc))
            throw std::runtime_error("Cannot register the window class " + Narrow(className) + " (system error " +
                                     std::to_string(GetLastError()) + ")");
    }
    // Passing this lets Proc set hwnd_ at WM_NCCREATE, so HandleMessage already runs during this
    // call, before a derived constructor has made its controls.
    hwnd_ = CreateWindowExW(exStyle, className, Wide(caption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, owner, menu, instance, this);
    if (!hwnd_)
        throw std::runtime_error("Cannot create the window " + Narrow(className) + " (system error " +
                                 std::to_string(GetLastError()) + ")");
}

LRESULT Frame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void ModalFrame::RunModalOver(HWND owner, HWND focus) {
    CentreOver(hwnd_, owner);
    SetFocus(focus);
    // The first field's text selected, as a dialog opens: typing replaces it.
    if (focus && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) SendMessageW(focus, EM_SETSEL, 0, -1);
    PushModal(hwnd_);
    // done_ is true between runs; without this reset the loop would end at once.
    done_ = false;
    RunModal(hwnd_, owner, [this] { return done_; });
    PopModal(hwnd_);
}

LRESULT ModalFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NEXTDLGCTL:
        NextDialogControl(hwnd_, wParam, lParam);
        return 0;
    case DM_GETDEFID:
        return DefaultButton(hwnd_, IDOK);
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {  // Escape: as the close button
            done_ = true;
            return 0;
        }
        break;
    case WM_CLOSE:
        // DefWindowProcW would destroy the window here. Only ending the loop keeps the controls
        // alive, so InputBox::Run can read its edit afterwards.
        done_ = true;
        return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        // Only the suggested position is used; the size is left to the frame's own layout in
        // OnDpiChanged.
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        OnDpiChanged(HIWORD(wParam));
        return 0;
    }
    default:
        break;
    }
    return Frame::HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK Frame::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* frame = static_cast<Frame*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        frame->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* frame = reinterpret_cast<Frame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE and have no frame yet.
    if (!frame) return DefWindowProcW(hwnd, message, wParam, lParam);
    const LRESULT result = frame->HandleMessage(message, wParam, lParam);
    // This is a window's last message. Clearing hwnd_ keeps the destructor from destroying the
    // window a second time; the frame object must still exist when HandleMessage returns from it.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        frame->hwnd_ = nullptr;
    }
    return result;
}

void NextDialogControl(HWND frame, WPARAM wParam, LPARAM lParam) {
    HWND target = nullptr;
    if (LOWORD(lParam)) {
        target = reinterpret_cast<HWND>(wParam);
    } else {
        HWND focus = GetFocus();
        // With the focus outside the frame, the search starts from no control and so takes the
        // first tab stop, or the last when going backwards.
        target = GetNextDlgTabItem(frame, focus && IsChild(frame, focus) ? focus : nullptr, wParam != 0);
    }
    if (!target || !IsChild(frame, target)) return;
    SetFocus(target);
    // A field reached with the keyboard has its text selected, so typing replaces it.
    if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
}

LRESULT DefaultButton(HWND frame, int fallback) {
    HWND focus = GetFocus();
    if (focus && IsChild(frame, focus)) {
        wchar_t name[16] = {};
        GetClassNameW(focus, name, 16);
        const LONG type = GetWindowLongW(focus, GWL_STYLE) & BS_TYPEMASK;
        // The class is checked because the type bits mean something else in other controls. In the
        // input box, Enter gives IDCANCEL while Cancel has the focus, and the fallback IDOK while
        // the edit has it.
        if (lstrcmpiW(name, L"Button") == 0 &&
            (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW))
            return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
    }
    return fallback ? MAKELRESULT(fallback, DC_HASDEFID) : 0;
}

int FieldHeight(HWND hwnd, HFONT font, int dpi) { return TextExtent(hwnd, font, L"0").cy + Scale(8, dpi); }

void CentreOver(HWND hwnd, HWND owner) {
    RECT window{};
    GetWindowRect(hwnd, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT area = monitor.rcWork;
    // A minimized or hidden owner has no useful place on screen, so the work area stays the
    // reference.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
    int left = area.left + (area.right - area.left - width) / 2;
    int top = area.top + (area.bottom - area.top - height) / 2;
    // Keep the whole window on the monitor's work area.
    left = std::max<int>(monitor.rcWork.left, std::min<int>(left, monitor.rcWork.right - width));
    // The outer max wins when the window is larger than the work area: with an area from 0 to 1040
    // and a height of 1200, the min gives at most -160 and the max 0, so the title bar stays
    // visible.
    top = std::max<int>(monitor.rcWork.top, std::min<int>(top, monitor.rcWork.bottom - height));
    SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TextBoxColours(HDC dc) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    // The system owns this brush, so callers must not delete it.
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

SIZE TextExtent(HWND hwnd, HFONT font, std::wstring_view utf16, bool accessKeys) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    // An empty text still gets the height of a line, with width 0, which DrawTextW would not give.
    if (utf16.empty()) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        size.cy = metrics.tmHeight;
    } else {
        // As a control draws it: on one line, "&" marks taken as such.
        RECT r{0, 0, 0, 0};
        const std::wstring text(utf16);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_CALCRECT | DT_SINGLELINE | (accessKeys ? 0 : DT_NOPREFIX));
        size = SIZE{r.right - r.left, r.bottom - r.top};
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size;
}

}  // namespace tv::win
