/*
 * Answers Qt's size queries and places the row's items. heightForWidth and setGeometry share one
 * Arrange pass, which moves items only when apply is true, so the height reported follows the same
 * arithmetic as the placement. The layout owns the items in items_ until takeAt hands one out.
 */
#include "ui/qt/RowLayout.h"

#include <QWidget>

namespace tv::ui {

RowLayout::RowLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// takeAt gives null once the list is empty, which ends the loop.
RowLayout::~RowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void RowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int RowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* RowLayout::itemAt(int index) const { return items_.value(index); }
QLayoutItem* RowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int RowLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

QSize RowLayout::minimumSize() const {
    QSize size;
    // The largest width and height, not a sum: 50x20 and 80x10 give 80x20 before margins.
    for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize RowLayout::sizeHint() const { return minimumSize(); }

void RowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

// Places the items on one row, the elastic one narrowed by what the row
// lacks; the height used.
int RowLayout::Arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int needed = 0;
    int shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        needed += item->sizeHint().width();
        ++shown;
    }
    // Gaps lie only between shown items; qMax keeps an empty row from subtracting one.
    needed += spacing() * qMax(0, shown - 1);
    const int lacking = qMax(0, needed - area.width());
    int x = area.x();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        QSize size = item->sizeHint();
        // With 500 needed and 460 available, 40 is lacking: a hint of 120 becomes 80, or the
        // item's minimum if larger.
        if (lacking && elastic_ && item->widget() == elastic_)
            size.setWidth(qMax(item->minimumSize().width(), size.width() - lacking));
        if (apply) item->setGeometry(QRect(QPoint(x, area.y()), size));
        x += size.width() + spacing();
        rowHeight = qMax(rowHeight, size.height());
    }
    return rowHeight + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace tv::ui
