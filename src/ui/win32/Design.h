// The model's design geometry and colours in Win32's types.
#pragma once

#include <windows.h>

#include "app/model/WindowDesign.h"

namespace tv::win {

namespace design = model::design;

// A design rectangle at dpi.
inline RECT Scaled(const design::Rect& r, int dpi) {
    const int left = MulDiv(r.left, dpi, 96), top = MulDiv(r.top, dpi, 96);
    return RECT{left, top, left + MulDiv(r.width, dpi, 96), top + MulDiv(r.height, dpi, 96)};
}

inline COLORREF Colour(const design::Rgb& rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

}  // namespace tv::win
