/*
 * Shows error texts through the function given at construction or, without one, in a message box,
 * and turns exceptions into such texts.
 */
#include "ui/win32/ErrorBox.h"

#include "ui/win32/Prompts.h"
#include "ui/win32/Win.h"

namespace tv::win {

void ErrorBox::Show(const std::string& text) const {
    if (show_) {
        show_(text);
        return;
    }
    // Fetched once, so the box and its title go by the same window.
    HWND owner = PromptOwner();
    MessageBoxW(owner, Wide(text).c_str(), Wide(PromptTitle(owner)).c_str(), MB_OK | MB_ICONERROR);
}

bool ErrorBox::Guarded(const std::function<void()>& action) const {
    try {
        action();
        return true;
    } catch (...) {
        Show(model::CurrentExceptionText());
        return false;
    }
}

}  // namespace tv::win
