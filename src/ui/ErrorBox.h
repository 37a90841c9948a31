// The one place where an error that reaches the windows is shown to the user:
// every handler runs inside Guarded, and TvApplication::notify catches what
// slips past. Tests replace the box to capture the texts.
#pragma once

#include <functional>
#include <string>

namespace tv::ui {

using ErrorBoxFunction = std::function<void(const std::string& text)>;

// Replaces the error box; an empty function restores the standard one.
// Returns the previous function.
ErrorBoxFunction SetErrorBoxFunction(ErrorBoxFunction function);

// Shows text in the error box (the standard one: a critical message box over
// the active window).
void ShowErrorBox(const std::string& text);

// The text of the exception being handled; call only inside a catch block.
std::string CurrentExceptionText();

// Runs action; an exception it raises is shown in the error box. True when the
// action returned normally.
bool Guarded(const std::function<void()>& action);

}  // namespace tv::ui
