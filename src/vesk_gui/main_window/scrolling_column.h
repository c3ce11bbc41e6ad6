#pragma once
// A column of controls beside the chart that scrolls when the window is shorter than the column
// (a 1280 x 720 screen), instead of raising the window's minimum height above the screen. It is
// always as wide as its contents, so nothing in it is squeezed or cut at the side. Its footer (the
// connection and the output) stays below it, in sight however short the window.

#include <QScrollArea>

class QBoxLayout;
class QLayout;
class QWidget;

class ScrollingColumn : public QScrollArea {
    Q_OBJECT
public:
    // Moves `column`, an item of `row`, into this scroll area, which takes its place in `row` with
    // `footer` (taken out of the column) under it.
    ScrollingColumn(QBoxLayout* row, QLayout* column, QWidget* footer);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    // The contents' minimum width changes with their texts (a language switch): the column follows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int _width() const;
};
