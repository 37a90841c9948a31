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
    // The bytes at the end of the (UTF-8) text that a shortened label still
    // shows whole: it cuts the text before them instead.
    void SetKeptEnd(std::size_t bytes);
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
    std::size_t keptEnd_ = 0;
};

}  // namespace tv::ui
