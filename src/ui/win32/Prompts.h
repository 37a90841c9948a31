// The user prompts as Win32 boxes: the message box, the Yes/No box and a
// one-line input box (masked for passwords), owned by the window the user
// is working in so they stay above it.
#pragma once

#include <functional>
#include <string>

#include "core/Seams.h"
#include "ui/win32/Win.h"

namespace tv::win {

// The main window registers itself; modal dialogs push themselves while open.
void SetMainWindow(HWND hwnd);
void PushModal(HWND hwnd);
void PopModal(HWND hwnd);
// The window a prompt belongs to, by the model's rule (PromptOwner.h), and
// the prompt's title.
HWND PromptOwner();
std::string PromptTitle(HWND owner);

class Win32Prompts : public IPrompts {
public:
    // translate: the texts of the input box's buttons in the active language.
    using Translator = std::function<std::string(const std::string& key, const std::string& defaultText)>;
    explicit Win32Prompts(Translator translate) : translate_(std::move(translate)) {}

    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text, DefaultAnswer preset = DefaultAnswer::Yes) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                    const InputCheck& check) override;
    void WithdrawQuestion() override;

private:
    Translator translate_;
    // The Yes/No box's owner while it is open.
    HWND questionOwner_ = nullptr;
    bool questionOpen_ = false;
    bool withdrawn_ = false;
};

}  // namespace tv::win
