// Up-down arrows attached to a one-line edit: each click moves the edit's
// number by one, stopping at the minimum and the maximum. Typing in the edit
// is not limited by the range.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tv::ui {

class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* associate, int minimum, int maximum, int position, QWidget* parent = nullptr);

    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    // One step: +1 (up arrow) or -1 (down arrow).
    void Step(int delta);
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* associate_;
    int minimum_;
    int maximum_;
    int position_;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace tv::ui
