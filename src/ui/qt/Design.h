// The model's design geometry and colours in Qt's types.
#pragma once

#include <QColor>
#include <QWidget>

#include "app/model/WindowDesign.h"

namespace tv::ui {

namespace design = model::design;

inline void Place(QWidget* widget, const design::Rect& r) { widget->setGeometry(r.left, r.top, r.width, r.height); }

inline QColor Colour(const design::Rgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

}  // namespace tv::ui
