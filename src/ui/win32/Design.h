// The model's design geometry and colours in Win32's types.
#pragma once

#include <windows.h>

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
// frame around a client area of the design size.
struct Placed {
    const Window* control;
    design::Rect rect;
};
inline void LayOutDialog(HWND dialog, std::initializer_list<Placed> places, int clientWidth, int clientHeight,
                         HFONT font, int dpi) {
    for (const Placed& place : places) {
        place.control->SetFont(font);
        place.control->Move(Scaled(place.rect, dpi));
    }
    const SIZE frame = FrameForClient(Scale(clientWidth, dpi), Scale(clientHeight, dpi),
                                      static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)),
                                      static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)), false, dpi);
    SetWindowPos(dialog, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace tv::win
