#include "ui/win32/ErrorBox.h"

#include <exception>

#include "ui/win32/Prompts.h"
#include "ui/win32/Win.h"

namespace tv::win {
namespace {

void StandardErrorBox(const std::string& text) {
    HWND owner = PromptOwner();
    MessageBoxW(owner, Widen(text).c_str(), Widen(PromptTitle(owner)).c_str(), MB_OK | MB_ICONERROR);
}

ErrorBoxFunction& CurrentFunction() {
    static ErrorBoxFunction function = StandardErrorBox;
    return function;
}

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace

ErrorBoxFunction SetErrorBoxFunction(ErrorBoxFunction function) {
    ErrorBoxFunction previous = CurrentFunction();
    CurrentFunction() = function ? std::move(function) : ErrorBoxFunction(StandardErrorBox);
    return previous;
}

void ShowErrorBox(const std::string& text) { CurrentFunction()(text); }

bool Guarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        ShowErrorBox(CurrentExceptionText());
        return false;
    }
}

}  // namespace tv::win
