#include "ui/qt/UpDown.h"

#include <algorithm>

#include <QLineEdit>
#include <QToolButton>

namespace tv::ui {

UpDown::UpDown(QLineEdit* associate, int minimum, int maximum, int position, QWidget* parent)
    : QWidget(parent), associate_(associate), minimum_(minimum), maximum_(maximum), position_(position) {
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDown::Step(int delta) {
    // The step starts from the number in the edit (a typed value counts), held
    // within the range; text that is no number leaves the last position.
    bool ok = false;
    const long long typed = associate_->text().toLongLong(&ok);
    long long current = ok ? typed : position_;
    current = std::clamp<long long>(current, minimum_, maximum_);
    position_ = static_cast<int>(std::clamp<long long>(current + delta, minimum_, maximum_));
    associate_->setText(QString::number(position_));
}

void UpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace tv::ui
