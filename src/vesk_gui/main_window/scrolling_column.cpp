#include "vesk_gui/main_window/scrolling_column.h"

#include <QBoxLayout>
#include <QEvent>
#include <QScrollBar>

namespace {

// Enough of the column to show it is one: the rest scrolls.
constexpr int MINIMUM_HEIGHT = 120;

}  // namespace

ScrollingColumn::ScrollingColumn(QBoxLayout* row, QLayout* column, QWidget* footer) {
    setObjectName("sideColumn");
    setAccessibleName(tr("状态与设置"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);

    const int index = row->indexOf(column);
    const int stretch = row->stretch(index);
    row->removeItem(column);
    column->setParent(nullptr);
    auto* contents = new QWidget;
    contents->setObjectName("sideColumnContents");
    contents->setAutoFillBackground(false);
    contents->setLayout(column);
    setWidget(contents);
    contents->installEventFilter(this);

    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(this, 1);
    stack->addWidget(footer);  // taken out of the column's layout
    row->insertLayout(index, stack, stretch);
}

int ScrollingColumn::_width() const {
    // Room for the scroll bar is kept whether it shows or not: its appearing must not squeeze the
    // contents.
    return widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

QSize ScrollingColumn::minimumSizeHint() const { return {_width(), MINIMUM_HEIGHT}; }

QSize ScrollingColumn::sizeHint() const { return {_width(), widget()->sizeHint().height()}; }

bool ScrollingColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
