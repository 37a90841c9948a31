// The error box: where an error that ended a command is shown to the user
// (a message box with the error icon over the window the user works in). The
// program makes one in main and hands it to the windows and the dialog
// models; tests make one that records the texts.
#pragma once

#include <functional>
#include <string>

#include "app/model/ErrorReporter.h"

namespace tv::win {

class ErrorBox : public model::IErrorReporter {
public:
    using Function = std::function<void(const std::string& text)>;
    // show: how to show a text; empty: the standard box.
    explicit ErrorBox(Function show = {}) : show_(std::move(show)) {}

    void Show(const std::string& text) const;
    void ShowError(const std::string& text) override { Show(text); }
    // Runs action; an exception it raises is shown. True when it returned normally.
    bool Guarded(const std::function<void()>& action) const;

private:
    Function show_;
};

}  // namespace tv::win
