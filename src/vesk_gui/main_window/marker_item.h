#pragma once
// One time marker on a plot: a vertical line across the plot with its name in a small tag at the
// top. The user drags it sideways; only that drag announces a move.

#include "vesk_gui/main_window/draggable_item.h"

class MarkerItem : public DraggableItem {
    Q_OBJECT
public:
    MarkerItem(QCustomPlot* plot, const QString& name, const QColor& color);

    double time() const { return _time; }
    // Moves the marker without announcing it.
    void set_time(double time) { _time = time; }
    QString name() const { return _name; }
    QColor color() const { return _color; }

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

signals:
    void moved(double time);

protected:
    void draw(QCPPainter* painter) override;
    // A press that reached the marker grabs it (selectTest chose it); a drag moves it to the mouse.
    int grab(const QPointF&) override { return 1; }
    void drag(int part, double press_time, double time) override;

private:
    QString _name;
    QColor _color;
    double _time = 0;
};
