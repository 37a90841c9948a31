// The user prompts of the core as Qt dialogs: message box, Yes/No box and the
// one-line input dialog (masked for passwords).
#pragma once

#include <functional>

#include "core/Seams.h"

class QWidget;

namespace tv::ui {

class QtPrompts : public IPrompts {
public:
    // owner: the window the dialogs belong to (its caption titles them); it may
    // give nullptr while no window exists yet.
    explicit QtPrompts(std::function<QWidget*()> owner = {}) : owner_(std::move(owner)) {}

    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                    const InputCheck& check) override;

private:
    QWidget* Owner() const;
    std::function<QWidget*()> owner_;
};

}  // namespace tv::ui
