// The one place where an error that reaches the windows is shown: every
// handler runs inside Guarded. Tests replace the box to capture the texts.
#pragma once

#include <functional>
#include <string>

namespace tv::win {

using ErrorBoxFunction = std::function<void(const std::string& text)>;

// Replaces the error box; an empty function restores the standard one.
ErrorBoxFunction SetErrorBoxFunction(ErrorBoxFunction function);
void ShowErrorBox(const std::string& text);

// Runs action; an exception it raises is shown in the error box. True when the
// action returned normally.
bool Guarded(const std::function<void()>& action);

}  // namespace tv::win
