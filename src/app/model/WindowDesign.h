// The windows' design geometry and colours, the same for every view: sizes in
// pixels at 96 dots per inch (a view scales them to its monitor), positions
// relative to the client area. A view takes its numbers from here.
#pragma once

#include <vector>

#include "app/model/Controls.h"

namespace tv::model::design {

struct Rect {
    int left, top, width, height;
};

struct Rgb {
    int red, green, blue;
};

// ---- The main window

// The client area below the menu bar.
inline constexpr int kClientWidth = 551, kClientHeight = 365;
// The smallest window, menu bar counted in the height.
inline constexpr int kMinWidth = 550, kMinHeight = 130;

// The four stack buttons stay where they are when the window grows.
inline constexpr int kButtonTop = 11, kButtonWidth = 112, kButtonHeight = 40;
// Their left edges, in the order of Control (ButtonRun, ButtonVisit, ButtonStop, ButtonTvOffical).
inline constexpr int kButtonLefts[] = {15, 151, 287, 423};
constexpr Rect StackButton(Control control) {
    return {kButtonLefts[static_cast<int>(control)], kButtonTop, kButtonWidth, kButtonHeight};
}

// The memo grows both ways; the bottom row stays at the bottom and
// stretches in width (it grows upwards when its texts need a second row).
inline constexpr int kMemoLeft = 8, kMemoTop = 64, kMemoRightGap = 12, kMemoToFlowGap = 8;
inline constexpr int kFlowLeft = 8, kFlowRightGap = 14, kFlowBottomGap = 3, kFlowHeight = 32;
// The memo's font height.
inline constexpr int kMemoFontPixels = 15;
// The space around each of the bottom row's three labels.
inline constexpr int kLabelLeft = 5, kLabelTop = 4, kLabelRight = 5, kLabelBottom = 2;
// The bottom row is one line in every language and at every size: the check
// box and the two links keep their whole texts, and the access label gives
// way, shortened with an ellipsis (its whole text in its tooltip) but never
// narrower than this.
inline constexpr int kAuthLabelMinWidth = 40;

// apacheAuthLabel: maroon while web access needs the login, grey while not.
inline constexpr Rgb kAuthOn{128, 0, 0};
inline constexpr Rgb kAuthOff{128, 128, 128};
// The links' colour: the system's hot-light colour; where a toolkit has no
// such system colour, Windows' default of it.
inline constexpr Rgb kHotLight{0, 102, 204};

// A text colour: the design's, or one of the system's.
enum class SystemColour { None, WindowText, GrayText, HotLight };
struct TextColour {
    SystemColour system;
    Rgb rgb;  // when system is None
};
// Under high contrast the design's colours give way to the system's, which
// the user chose to be readable: the access label in the text colour while
// the login is on and in the grey-text colour while it is off.
constexpr TextColour AuthLabelColour(bool on, bool highContrast) {
    if (highContrast) return {on ? SystemColour::WindowText : SystemColour::GrayText, {}};
    return {SystemColour::None, on ? kAuthOn : kAuthOff};
}

// Two bundles' panels would open exactly on top of each other, with the same
// title: a panel whose place another panel's window has (its top-left
// corner) moves down and right by the step until its place is free.
inline constexpr int kCascadeStep = 30;
struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};
inline Point CascadedPlace(Point place, const std::vector<Point>& others, int step) {
    for (std::size_t tries = 0; tries <= others.size(); ++tries) {
        bool taken = false;
        for (const Point& other : others) taken = taken || other == place;
        if (!taken) break;
        place = {place.x + step, place.y + step};
    }
    return place;
}

// ---- The port settings dialog

inline constexpr int kPortDialogWidth = 241, kPortDialogHeight = 254;
// The arrows are their field's buddies: they sit at its right edge, inside
// its border, and step it.
struct PortDialogPlaces {
    Rect Label1, Edit1, UpDown1, Label2, Edit2, UpDown2, CheckBox1, Button1, CancelButton;
};
inline constexpr PortDialogPlaces kPortDialog{
    .Label1 = {24, 16, 176, 24},
    .Edit1 = {24, 40, 176, 32},
    .UpDown1 = {200, 40, 17, 32},
    .Label2 = {24, 80, 174, 24},
    .Edit2 = {24, 104, 174, 32},
    .UpDown2 = {198, 104, 17, 32},
    .CheckBox1 = {24, 152, 194, 28},
    // OK and Cancel side by side where the OK button alone was.
    .Button1 = {23, 192, 94, 41},
    .CancelButton = {121, 192, 94, 41},
};

// ---- The access account dialog

inline constexpr int kAuthDialogWidth = 320, kAuthDialogHeight = 223;
struct AuthDialogPlaces {
    Rect AccountLabel, authAccountInput, PasswordLabel, authPasswordInput, ConfirmButton, CancelButton;
};
inline constexpr AuthDialogPlaces kAuthDialog{
    .AccountLabel = {16, 8, 288, 24},
    .authAccountInput = {16, 40, 288, 32},
    .PasswordLabel = {16, 88, 288, 24},
    .authPasswordInput = {16, 120, 288, 32},
    // OK and Cancel side by side where the OK button alone was.
    .ConfirmButton = {16, 168, 140, 40},
    .CancelButton = {164, 168, 140, 40},
};

}  // namespace tv::model::design
