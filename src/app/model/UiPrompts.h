// The prompts the program's context uses: the view's own prompts, always
// shown by the user-interface thread (a long command on the worker waits
// there for the answer; no dialog is ever made on another thread), with the
// hourglass lifted while a question waits for the user. Once the window is
// gone, a question from the worker is not shown: it fails at once (a message
// is not shown, Confirm answers No, InputQuery is cancelled).
#pragma once

#include <atomic>
#include <string>

#include "core/Context.h"
#include "core/Seams.h"

namespace tv::model {

// The prompts' buttons in the window's language (Yes and No with their
// access keys marked by "&"), for a toolkit whose boxes would otherwise
// take them from elsewhere (Qt's own English ones).
struct PromptButtons {
    std::string ok, cancel, yes, no;
};
PromptButtons PromptButtonTexts(const Context& ctx);

class MainWindowModel;

class UiPrompts : public IPrompts {
public:
    // inner: the toolkit's prompts (message box, Yes/No box, input dialog).
    explicit UiPrompts(IPrompts& inner) : inner_(inner) {}

    // The main window's model attaches itself while it lives; before that
    // (the startup sequence) the questions go straight to inner.
    void Attach(MainWindowModel* model) { model_ = model; }

    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text, DefaultAnswer preset = DefaultAnswer::Yes) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                    const InputCheck& check) override;
    void WithdrawQuestion() override { inner_.WithdrawQuestion(); }

private:
    template <typename Question>
    bool Ask(Question question);

    IPrompts& inner_;
    std::atomic<MainWindowModel*> model_ = nullptr;
};

}  // namespace tv::model
