#pragma once
// A time span marked on a plot: a shaded band across the full height between two vertical edges.
// The user drags the band to move it and an edge to resize it; only those drags announce a change.

#include "vesk_gui/main_window/draggable_item.h"

class RegionItem : public DraggableItem {
    Q_OBJECT
public:
    explicit RegionItem(QCustomPlot* plot);

    double lower() const { return _lower; }
    double upper() const { return _upper; }
    // Moves the region without announcing it (the caller already knows).
    void set_region(double lower, double upper);

    void set_brush(const QBrush& brush) { _brush = brush; }
    void set_edge_pen(const QPen& pen) { _edge_pen = pen; }

    // What lies under a pixel position: the edges take a few pixels either side.
    enum class Part { None, Band, LowerEdge, UpperEdge };
    Part part_at(const QPointF& pos) const;

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

signals:
    // The user moved or resized the region.
    void region_changed(double lower, double upper);

protected:
    void draw(QCPPainter* painter) override;
    // The band or an edge, as a Part.
    int grab(const QPointF& pos) override;
    void drag(int part, double press_time, double time) override;

private:
    double _lower = 0;
    double _upper = 100;
    QBrush _brush;
    QPen _edge_pen;
    double _press_lower = 0;
    double _press_upper = 0;
};
