// A layout that places its items left to right on one row (the main
// window's bottom row). When the width runs short, the elastic item gives
// way down to its minimum width (a label that shortens its text); the others
// keep theirs, so that their texts are never cut or moved to a second row.
#pragma once

#include <QLayout>
#include <QList>

namespace tv::ui {

class RowLayout : public QLayout {
public:
    explicit RowLayout(QWidget* parent = nullptr);
    ~RowLayout() override;

    // The widget that gives way when the row is short of width.
    void SetElastic(QWidget* widget) { elastic_ = widget; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int Arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items_;
    QWidget* elastic_ = nullptr;
};

}  // namespace tv::ui
