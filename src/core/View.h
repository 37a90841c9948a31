// What the core asks of the main window, so that flows stay UI-independent and
// tests can record what the window would show.
#pragma once

#include <string>

namespace tv {

// The stack buttons (ButtonRun, ButtonStop, ButtonVisit) for one state, with
// their translated captions.
enum class StackState { Stopped, Starting, Running, Stopping };

struct StackButtons {
    bool runEnabled = true;
    std::string runCaption;
    bool stopEnabled = false;
    std::string stopCaption;
    bool visitEnabled = false;
};

// The bottom row: access authentication check box, account label, "修改" link.
struct AuthRow {
    bool enabled = true;       // apacheAuthToggle checked
    std::string labelText;     // apacheAuthLabel caption
    bool maroon = true;        // label colour: maroon (on) or grey (off)
    bool changeEnabled = true; // apacheAuthChangeBtn enabled
};

class IMainView {
public:
    virtual ~IMainView() = default;
    virtual void ApplyStackButtons(const StackButtons& buttons) = 0;
    virtual void ApplyAuthRow(const AuthRow& row) = 0;
    // The hourglass cursor around long handlers.
    virtual void SetBusy(bool busy) = 0;
    // Puts text on the clipboard.
    virtual void SetClipboardText(const std::string& text) = 0;
};

}  // namespace tv
