#pragma once
// One time marker on a plot: a vertical line across the plot with its name in a small tag at the
// top. The user drags it sideways; only that drag announces a move.

#include <qcustomplot.h>

class MarkerItem : public QCPAbstractItem {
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
    void mousePressEvent(QMouseEvent* event, const QVariant& details) override;
    void mouseMoveEvent(QMouseEvent* event, const QPointF& startPos) override;
    void mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos) override;

private:
    QCPAxis* key_axis() const;

    QString _name;
    QColor _color;
    double _time = 0;
    bool _dragging = false;
};
