#pragma once
// A curve whose fill is painted in horizontal bands a few pixel rows high.
//
// Qt's raster engine hands a fill of more than about a hundred spans (pixel rows, for a fill under a
// curve) to its thread pool and waits for it. For a translucent fill the size of a chart that costs
// far more than the pixels: waking the pool's threads, handing them the rows and waiting for them
// takes about ten times the filling itself. Clipped to a band, the fill stays a few dozen spans
// and is painted on the spot. The pixels are the same: a clip decides which rows are painted, not
// how.

#include "vesk_gui/shell/batched_line_graph.h"

// Its line is drawn in one batch, as BatchedLineGraph draws it.
class BandedFillGraph : public BatchedLineGraph {
    Q_OBJECT
public:
    // Pixel rows of one band: at one span per row, well under what the engine parallelizes.
    static constexpr int BAND_ROWS = 32;

    // Registered with the plot of `key_axis`, as QCustomPlot::addGraph does.
    BandedFillGraph(QCPAxis* key_axis, QCPAxis* value_axis);

    // Fills drawn in bands so far (the others took the library's single pass).
    int banded_fills() const { return _banded_fills; }

protected:
    void drawFill(QCPPainter* painter, QVector<QPointF>* lines) const override;

private:
    mutable int _banded_fills = 0;
};
