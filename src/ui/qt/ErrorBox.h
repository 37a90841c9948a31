// The error box: where an error that ended a command is shown to the user.
// The program makes one in main and hands it to the application object (the
// backstop for errors that slip past a handler), the windows and the dialog
// models; tests make one that records the texts.
#pragma once

#include <functional>
#include <string>

#include "app/model/ErrorReporter.h"
#include "app/model/UiPrompts.h"

namespace tv::ui {

class ErrorBox : public model::IErrorReporter {
public:
    using Function = std::function<void(const std::string& text)>;
    // show: how to show a text; empty: the standard box (a critical message
    // box over the active window).
    explicit ErrorBox(Function show = {});

    void Show(const std::string& text) const;
    // The standard box's button in the window's language, once it is known.
    void SetButtonTexts(std::function<model::PromptButtons()> texts) { buttons_ = std::move(texts); }
    void ShowError(const std::string& text) override { Show(text); }
    // Runs action; an exception it raises is shown. True when the action returned normally.
    bool Guarded(const std::function<void()>& action) const;

private:
    Function show_;
    std::function<model::PromptButtons()> buttons_;
};

// The text of the exception being handled; call only inside a catch block.
using model::CurrentExceptionText;

}  // namespace tv::ui
