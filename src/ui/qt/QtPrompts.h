// The user prompts of the core as Qt dialogs: message box, Yes/No box and the
// one-line input dialog (masked for passwords).
#pragma once

#include <functional>

#include "core/Seams.h"

class QMessageBox;
class QString;
class QWidget;

namespace tv::ui {

// The title of a prompt that belongs to owner (nullptr: none).
QString PromptTitleOf(QWidget* owner);
// The width a window needs for its whole title on its title bar.
int TitleBarWidth(const QWidget& window);

class QtPrompts : public IPrompts {
public:
    // mainWindow: the program's main window, nullptr while there is none.
    explicit QtPrompts(std::function<QWidget*()> mainWindow = {}) : mainWindow_(std::move(mainWindow)) {}

    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text, DefaultAnswer preset = DefaultAnswer::Yes) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                    const InputCheck& check) override;
    void WithdrawQuestion() override;

private:
    // The Yes/No box while it is open.
    QMessageBox* question_ = nullptr;
    QWidget* Owner() const;
    std::function<QWidget*()> mainWindow_;
};

}  // namespace tv::ui
