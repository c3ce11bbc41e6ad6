#pragma once
// A curve whose line segments go to the painter in one call.
//
// With fast polylines the library draws a curve one segment per painter call. For a live chart's
// few hundred segments, what every call sets up again (the pen checked, a path made for one line,
// the rasterizer readied) costs about half as much as the pixels. Qt's raster engine draws a batch
// of lines one by one, each exactly as a call of its own would, as long as it strokes every line
// by itself: a solid pen with a flat or square cap, no rotation or shear. Then the segments go in
// one call; any other case (exports, other engines, other pens) is drawn by the library.

#include <qcustomplot.h>

class BatchedLineGraph : public QCPGraph {
    Q_OBJECT
public:
    // Registered with the plot of `key_axis`, as QCustomPlot::addGraph does.
    BatchedLineGraph(QCPAxis* key_axis, QCPAxis* value_axis);

    // Curves drawn in one batch so far (the others took the library's way).
    int batched_draws() const { return _batched_draws; }

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

private:
    // Whether the library would draw segment by segment and the engine would stroke a batch line by line.
    bool _draws_alike_in_one_batch(const QCPPainter& painter) const;

    mutable int _batched_draws = 0;
};
