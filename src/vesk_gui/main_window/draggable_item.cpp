/*
 * Routes QCustomPlot's mouse events to grab and drag: a left press on a grabbable part is
 * accepted, so the item receives the moves that follow, and those are turned into times on the
 * bottom axis.
 */
#include "vesk_gui/main_window/draggable_item.h"

QCPAxis* DraggableItem::key_axis() const {
    return clipAxisRect() ? clipAxisRect()->axis(QCPAxis::atBottom) : nullptr;
}

void DraggableItem::mousePressEvent(QMouseEvent* event, const QVariant&) {
    // Another button, or a press on no part, resets _grabbed to 0.
    _grabbed = event->button() == Qt::LeftButton ? grab(event->position()) : 0;
    if (!_grabbed) {
        event->ignore();  // the plot's own panning takes it
        return;
    }
    event->accept();
}

void DraggableItem::mouseMoveEvent(QMouseEvent* event, const QPointF& startPos) {
    const QCPAxis* axis = key_axis();
    if (!_grabbed || !axis) return;
    // startPos is the press position, so each move passes the whole displacement since the press,
    // not the step since the last move.
    drag(_grabbed, axis->pixelToCoord(startPos.x()), axis->pixelToCoord(event->position().x()));
}

void DraggableItem::mouseReleaseEvent(QMouseEvent*, const QPointF&) { _grabbed = 0; }
