#include "ui/qt/ClickableLabel.h"

#include <QMouseEvent>

#include "ui/qt/Design.h"

namespace tv::ui {


ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ClickableLabel::SetLinkStyle() {
    const QColor kHotLight = Colour(design::kHotLight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, kHotLight);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, kHotLight);
    setPalette(palette);
    QFont font = this->font();
    font.setUnderline(true);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click) emit clicked();
}

void ClickableLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

}  // namespace tv::ui
