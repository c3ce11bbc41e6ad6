#pragma once
// A plot item that the user drags sideways along the time axis with the left button. The item says
// which of its parts a press grabs (none: the press goes on to the plot, which pans) and where a
// drag takes that part.

#include <qcustomplot.h>

class DraggableItem : public QCPAbstractItem {
    Q_OBJECT
public:
    using QCPAbstractItem::QCPAbstractItem;

protected:
    // The time axis of the item's axis rect, or null before it has one.
    QCPAxis* key_axis() const;
    // The part under a press at a pixel position; 0 for none.
    virtual int grab(const QPointF& pos) = 0;
    // The grabbed part follows the mouse from the time it was pressed at to the time it is at.
    virtual void drag(int part, double press_time, double time) = 0;

    void mousePressEvent(QMouseEvent* event, const QVariant& details) final;
    void mouseMoveEvent(QMouseEvent* event, const QPointF& startPos) final;
    void mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos) final;

private:
    int _grabbed = 0;
};
