// Opening addresses and folders. The panel runs elevated; a browser started by
// it would run elevated too, with the login of the address on its command
// line. The desktop's shell (Explorer, running with the user's normal rights)
// is asked to open it instead.
#include <windows.h>
#include <exdisp.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "platform/Platform.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

using namespace win32;

namespace {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    T** out() { return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

struct Bstr {
    BSTR text;
    explicit Bstr(const std::wstring& value) : text(::SysAllocStringLen(value.data(), static_cast<UINT>(value.size()))) {}
    ~Bstr() { ::SysFreeString(text); }
};

bool Elevated() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return true;  // unknown: assume the worst
    Handle tokenHandle(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) return true;
    return elevation.TokenIsElevated != 0;
}

// ShellExecute in Explorer's process, through the desktop window's folder view.
HRESULT OpenThroughDesktop(const std::wstring& target) {
    ComPtr<IShellWindows> windows;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.outVoid());
    if (FAILED(hr)) return hr;
    VARIANT location{};
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT empty{};
    long window = 0;
    ComPtr<IDispatch> desktop;
    hr = windows->FindWindowSW(&location, &empty, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, desktop.out());
    if (hr != S_OK) return FAILED(hr) ? hr : E_NOINTERFACE;
    ComPtr<IServiceProvider> provider;
    if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, provider.outVoid()))) return hr;
    ComPtr<IShellBrowser> browser;
    if (FAILED(hr = provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.outVoid()))) return hr;
    ComPtr<IShellView> view;
    if (FAILED(hr = browser->QueryActiveShellView(view.out()))) return hr;
    ComPtr<IDispatch> background;
    if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.outVoid()))) return hr;
    ComPtr<IShellFolderViewDual> folderView;
    if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folderView.outVoid()))) return hr;
    ComPtr<IDispatch> application;
    if (FAILED(hr = folderView->get_Application(application.out()))) return hr;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(hr = application->QueryInterface(IID_IShellDispatch2, shell.outVoid()))) return hr;
    Bstr file(target), operation(L"open");
    VARIANT args{}, directory{}, verb{}, show{};
    verb.vt = VT_BSTR;
    verb.bstrVal = operation.text;
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    return shell->ShellExecute(file.text, args, directory, verb, show);
}

// The address without the login before "@", for error texts.
std::string WithoutLogin(const std::string& target) {
    std::size_t scheme = target.find("://");
    if (scheme == std::string::npos) return target;
    std::size_t hostEnd = target.find_first_of("/?#", scheme + 3);
    std::size_t at = target.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
    if (at == std::string::npos || at < scheme + 3) return target;
    return target.substr(0, scheme + 3) + target.substr(at + 1);
}

// The scheme of an address ("http"), or empty for a path.
std::wstring Scheme(const std::wstring& target) {
    std::size_t colon = target.find(L':');
    if (colon == std::wstring::npos || colon < 2) return {};  // "C:\..." is a path
    for (std::size_t i = 0; i < colon; ++i)
        if (!iswalnum(target[i]) && target[i] != L'+' && target[i] != L'-' && target[i] != L'.') return {};
    return target.substr(0, colon);
}

}  // namespace

void ShellOpen(const std::string& target) {
    std::wstring wide = Wide(target);
    auto fail = [&](DWORD code) {
        const std::string subject = WithoutLogin(target);
        const std::string reason = NumberedErrorText(code);
        return SystemError("Cannot open \"" + subject + "\": " + reason, static_cast<int>(code),
                           {"open", subject, reason});
    };
    // No browser for the address: say so, rather than let the shell fail quietly.
    std::wstring scheme = Scheme(wide);
    if (!scheme.empty()) {
        DWORD size = 0;
        if (FAILED(::AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_COMMAND, scheme.c_str(), L"open", nullptr,
                                       &size)))
            throw fail(ERROR_NO_ASSOCIATION);
    }
    if (!Elevated()) {
        // Our rights are the user's own: the shell may start the handler here.
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
        info.lpVerb = L"open";
        info.lpFile = wide.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!::ShellExecuteExW(&info)) throw fail(::GetLastError());
        return;
    }
    HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HRESULT hr = OpenThroughDesktop(wide);
    if (SUCCEEDED(init)) ::CoUninitialize();
    // Without a desktop shell (none running, another user's desktop) nothing
    // is opened elevated: the user is told instead.
    if (FAILED(hr)) throw fail(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr));
}

}  // namespace tv::platform
