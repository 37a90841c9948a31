// Which window a prompt (message box, Yes/No box, input box) belongs to, so
// it stays above the window the user works in, and its title. The views
// supply what only their toolkit knows (the modal dialog that is open, the
// main window and whether it is shown).
#pragma once

#include <string>

namespace tv::model {

// The program's name: the title of a prompt that belongs to no window.
inline constexpr const char* kProgramName = "tvpanel";

// The innermost open modal dialog, else the main window while it is shown,
// else none (the prompt then stands alone, centred on the screen).
template <typename Window>
Window PromptOwner(Window innermostModal, Window mainWindow, bool mainWindowShown) {
    if (innermostModal) return innermostModal;
    return mainWindowShown ? mainWindow : Window{};
}

// The owner's caption, or the program's name when there is none.
inline std::string PromptTitle(const std::string& ownerCaption) {
    return ownerCaption.empty() ? kProgramName : ownerCaption;
}

}  // namespace tv::model
