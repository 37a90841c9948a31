// A label that reports clicks and the pointer leaving it; styled as a link
// (hot-light colour, underlined, hand cursor) when asked.
#pragma once

#include <QLabel>

namespace tv::ui {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text = {}, QWidget* parent = nullptr);
    // Hot-light colour, underline and the hand cursor.
    void SetLinkStyle();

signals:
    void clicked();
    void mouseLeft();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace tv::ui
