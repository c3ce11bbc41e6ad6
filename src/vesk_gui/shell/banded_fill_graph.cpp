#include "vesk_gui/shell/banded_fill_graph.h"

#include <cmath>

BandedFillGraph::BandedFillGraph(QCPAxis* key_axis, QCPAxis* value_axis) : BatchedLineGraph(key_axis, value_axis) {}

void BandedFillGraph::drawFill(QCPPainter* painter, QVector<QPointF>* lines) const {
    // Only a fill onto a pixel raster goes to the thread pool; exports, scaled drawing and fills
    // between two curves keep the library's single pass. The painter is shifted by half a pixel
    // while antialiasing is on.
    const QTransform shift = painter->transform();
    const bool raster = !painter->modes().testFlag(QCPPainter::pmVectorized) && shift.type() <= QTransform::TxTranslate;
    if (brush().style() == Qt::NoBrush || channelFillGraph() || !raster || !painter->hasClipping())
        return QCPGraph::drawFill(painter, lines);
    // The bands are whole rows of the device, the fill itself drawn as the library draws it.
    const QRectF area = shift.mapRect(painter->clipBoundingRect());
    const int top = static_cast<int>(std::floor(area.top()));
    const int bottom = static_cast<int>(std::ceil(area.bottom()));
    const int left = static_cast<int>(std::floor(area.left()));
    const int width = static_cast<int>(std::ceil(area.right())) - left;
    for (int y = top; y < bottom; y += BAND_ROWS) {
        painter->save();
        painter->resetTransform();
        painter->setClipRect(QRect(left, y, width, BAND_ROWS), Qt::IntersectClip);
        painter->setTransform(shift);
        QCPGraph::drawFill(painter, lines);
        painter->restore();
    }
    ++_banded_fills;
}
