#include "vesk_gui/shell/batched_line_graph.h"

#include <algorithm>
#include <cmath>

namespace {

bool is_gap(const QPointF& point) { return std::isnan(point.x()) || std::isnan(point.y()); }

// The segments the library draws one by one: from each point to the next, a missing point (NaN)
// leaving a gap on both of its sides.
QVector<QLineF> segments_of(const QVector<QPointF>& points) {
    QVector<QLineF> segments(std::max<qsizetype>(points.size() - 1, 0));
    qsizetype count = 0, i = 0;
    while (i < points.size() && is_gap(points[i])) ++i;
    bool after_gap = false;
    for (++i; i < points.size(); ++i) {
        if (is_gap(points[i])) {
            after_gap = true;
        } else if (after_gap) {
            after_gap = false;
        } else {
            segments[count++] = QLineF(points[i - 1], points[i]);
        }
    }
    segments.resize(count);
    return segments;
}

}  // namespace

BatchedLineGraph::BatchedLineGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

bool BatchedLineGraph::_draws_alike_in_one_batch(const QCPPainter& painter) const {
    const QPen& pen = painter.pen();
    const QTransform& device = painter.deviceTransform();
    // The engine strokes each line of a batch alone only without shear (a uniform scale at most);
    // otherwise it strokes the batch as one outline, and overlapping segments would blend once.
    const bool no_shear = device.type() <= QTransform::TxTranslate ||
                          (device.type() == QTransform::TxScale && std::abs(device.m11()) == std::abs(device.m22()));
    return mParentPlot->plottingHints().testFlag(QCP::phFastPolylines) && pen.style() == Qt::SolidLine &&
           (pen.capStyle() == Qt::FlatCap || pen.capStyle() == Qt::SquareCap) && no_shear &&
           !painter.modes().testFlag(QCPPainter::pmVectorized) && !painter.modes().testFlag(QCPPainter::pmNoCaching) &&
           painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
}

void BatchedLineGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0) return;
    applyDefaultAntialiasingHint(painter);
    if (!_draws_alike_in_one_batch(*painter)) return drawPolyline(painter, lines);
    // As the library does: a 1 px line looks the same drawn with the much faster cosmetic pen.
    if (qFuzzyCompare(painter->pen().widthF(), 1.0)) {
        QPen cosmetic = painter->pen();
        cosmetic.setWidth(0);
        painter->setPen(cosmetic);
    }
    const QVector<QLineF> segments = segments_of(lines);
    if (painter->antialiasing()) {
        painter->drawLines(segments);
    } else {
        // Unantialiased, the library rounds each segment to whole pixels.
        QVector<QLine> rounded;
        rounded.reserve(segments.size());
        for (const QLineF& segment : segments) rounded.append(segment.toLine());
        painter->drawLines(rounded);
    }
    ++_batched_draws;
}
