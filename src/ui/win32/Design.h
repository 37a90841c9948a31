// The model's design geometry and colours in Win32's types.
#pragma once

#include <windows.h>

#include <algorithm>
#include <initializer_list>

#include "app/model/WindowDesign.h"
#include "ui/win32/Win.h"

namespace tv::win {

namespace design = model::design;

// A design rectangle at dpi.
inline RECT Scaled(const design::Rect& r, int dpi) {
    const int left = Scale(r.left, dpi), top = Scale(r.top, dpi);
    return RECT{left, top, left + Scale(r.width, dpi), top + Scale(r.height, dpi)};
}

inline COLORREF Colour(const design::Rgb& rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

// A dialog laid out at dpi: each control in font at its design rectangle, the
// frame around a client area of the design size. A one-line edit (field) is
// as high as its text needs, at the top of its design rectangle (right under
// its label), so its text sits where a user expects to type.
struct Placed {
    const Window* control;
    design::Rect rect;
    bool field = false;
};
inline RECT FieldRect(HWND dialog, const design::Rect& rect, HFONT font, int dpi) {
    RECT r = Scaled(rect, dpi);
    r.bottom = r.top + std::min<int>(r.bottom - r.top, FieldHeight(dialog, font, dpi));
    return r;
}
inline void LayOutDialog(HWND dialog, std::initializer_list<Placed> places, int clientWidth, int clientHeight,
                         HFONT font, int dpi) {
    for (const Placed& place : places) {
        place.control->SetFont(font);
        place.control->Move(place.field ? FieldRect(dialog, place.rect, font, dpi) : Scaled(place.rect, dpi));
    }
    const SIZE frame = FrameForClient(Scale(clientWidth, dpi), Scale(clientHeight, dpi),
                                      static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)),
                                      static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)), false, dpi);
    SetWindowPos(dialog, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tv::win
