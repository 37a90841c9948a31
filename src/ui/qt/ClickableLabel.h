// A label that reports clicks and the pointer leaving it; styled as a link
// (hot-light colour, underlined, hand cursor) when asked; shortened with an
// ellipsis when narrower than its text, when asked.
#pragma once

#include <QLabel>

namespace tv::ui {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text = {}, QWidget* parent = nullptr);
    // Hot-light colour, underline and the hand cursor; a tab stop that Space
    // and Enter click, as a link is.
    void SetLinkStyle();
    // Narrower than its text, it shows the text's start and an ellipsis (its
    // whole text in its tooltip); minWidth: the narrowest it gets.
    void SetShortened(int minWidth);
    QSize minimumSizeHint() const override;

signals:
    void clicked();
    void mouseLeft();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
    int shortenedMinWidth_ = -1;  // -1: never shortened
};

}  // namespace tv::ui
