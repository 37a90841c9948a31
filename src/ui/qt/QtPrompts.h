// The user prompts of the core as Qt dialogs: message box, Yes/No box and the
// one-line input dialog (masked for passwords).
#pragma once

#include <functional>

#include "app/model/UiPrompts.h"
#include "core/Seams.h"

class QMessageBox;
class QString;
class QWidget;

namespace tv::ui {

// The title of a prompt that belongs to owner (nullptr: none).
QString PromptTitleOf(QWidget* owner);
// The width a window needs for its whole title on its title bar.
int TitleBarWidth(const QWidget& window);
// Where the boxes' button texts come from (the window's language); none: Qt's.
using ButtonTexts = std::function<model::PromptButtons()>;
// A box's buttons named in the window's language.
void NameButtons(QMessageBox& box, const ButtonTexts& texts);

class QtPrompts : public IPrompts {
public:
    // mainWindow: the program's main window, nullptr while there is none.
    explicit QtPrompts(std::function<QWidget*()> mainWindow = {}) : mainWindow_(std::move(mainWindow)) {}

    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& text, DefaultAnswer preset = DefaultAnswer::Yes) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                    const InputCheck& check) override;
    void WithdrawQuestion() override;
    void SetButtonTexts(ButtonTexts texts) { buttons_ = std::move(texts); }

private:
    ButtonTexts buttons_;
    // The Yes/No box while it is open.
    QMessageBox* question_ = nullptr;
    QWidget* Owner() const;
    std::function<QWidget*()> mainWindow_;
};

}  // namespace tv::ui
