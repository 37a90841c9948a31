/*
 * Makes a QLabel clickable by mouse and keyboard and lets it shrink below the width of its text.
 * Shrinking has two halves that share shortenedMinWidth_ and keptEnd_: minimumSizeHint tells the
 * layout how narrow the label may get, and paintEvent draws a shortened text when the room is too
 * small. text() keeps the whole string throughout.
 */
#include "ui/qt/ClickableLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOption>

#include "app/model/Controls.h"
#include "ui/qt/Design.h"

namespace tv::ui {


ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ClickableLabel::SetLinkStyle() {
    const QColor kHotLight = Colour(design::kHotLight);
    QPalette palette = this->palette();
    // The disabled colour group is left alone, so a disabled link still looks disabled.
    palette.setColor(QPalette::Active, QPalette::WindowText, kHotLight);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, kHotLight);
    setPalette(palette);
    QFont font = this->font();
    font.setUnderline(true);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base call leaves the key event accepted, so it does not travel on
        // to the parent.
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickableLabel::SetShortened(int minWidth) {
    shortenedMinWidth_ = minWidth;
    updateGeometry();
}

void ClickableLabel::SetKeptEnd(std::size_t bytes) {
    if (keptEnd_ == bytes) return;
    keptEnd_ = bytes;
    // The kept end affects both the minimum width and the painted text, so a new layout and a
    // repaint are needed.
    updateGeometry();
    update();
}

QSize ClickableLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    if (shortenedMinWidth_ < 0) return hint;
    const QFontMetrics metrics = fontMetrics();
    const int kept = model::AuthLabelMinWidth(text().toStdString(), keptEnd_, [&metrics](const std::string& t) {
        return metrics.horizontalAdvance(QString::fromStdString(t));
    });
    const int margins = hint.width() - metrics.horizontalAdvance(text());
    // Never wider than the full hint. With a hint of 130 for a text of 120, margins is 10; a kept
    // part of 50 and a shortenedMinWidth_ of 40 then give min(130, max(40, 60)) = 60.
    return QSize(qMin(hint.width(), qMax(shortenedMinWidth_, kept + qMax(0, margins))), hint.height());
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
    const QRect room = contentsRect();
    if (shortenedMinWidth_ < 0 || fontMetrics().horizontalAdvance(text()) <= room.width()) {
        QLabel::paintEvent(event);
    } else {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const QString shown = QString::fromStdString(model::FitAuthLabel(
            text().toStdString(), keptEnd_, room.width(),
            [&metrics](const std::string& t) { return metrics.horizontalAdvance(QString::fromStdString(t)); }));
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }
    if (hasFocus()) {
        // Where the keyboard is, as on a button.
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Press and release must both happen on the label, so dragging off it before letting go
    // cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    // Emitted last, so slots run with the press state reset and QLabel's own handling done.
    if (click) emit clicked();
}

void ClickableLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

}  // namespace tv::ui
