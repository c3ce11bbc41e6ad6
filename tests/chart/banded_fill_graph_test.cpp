// A curve's fill painted in bands of rows gives the very pixels of the library's single fill: no
// seam or doubled row at a band's edge, for a smooth and a ragged curve with a gap, aliased and
// antialiased, on plots whose plot area starts anywhere between two band edges.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>

#include <qcustomplot.h>

#include "vesk_gui/shell/banded_fill_graph.h"

namespace {

struct Case {
    const char* name;
    bool ragged;
    bool antialiased_fill;
    int top_margin;  // moves the plot area against the bands
};

QImage drawn(QCPGraph* graph, const Case& c) {
    QCustomPlot* plot = graph->parentPlot();
    plot->resize(500, 300);
    plot->axisRect()->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
    plot->axisRect()->setMargins(QMargins(0, c.top_margin, 0, 0));
    QVector<double> keys, values;
    for (int i = 0; i < 400; ++i) {
        keys.append(i);
        const double smooth = 0.6 + 0.3 * std::sin(i * 0.03);
        values.append(c.ragged ? smooth + 0.25 * std::sin(i * 2.7) * std::cos(i * 1.3) : smooth);
        // A gap splits the fill in two.
        if (c.ragged && i > 180 && i < 200) values.back() = std::numeric_limits<double>::quiet_NaN();
    }
    graph->setData(keys, values, true);
    graph->setPen(QPen(QColor(0, 122, 255), 2));
    graph->setBrush(QColor(0, 122, 255, 30));
    graph->setAntialiasedFill(c.antialiased_fill);
    plot->xAxis->setRange(0, 399);
    plot->yAxis->setRange(0, 1.2);
    plot->replot();
    return plot->toPixmap().toImage();
}

TEST(BandedFillGraph, PaintsTheSamePixelsAsOneFill) {
    const Case cases[] = {
        {"smooth", false, false, 0},
        {"smooth, area off the band grid", false, false, 13},
        {"ragged with a gap", true, false, 7},
        {"ragged, antialiased fill", true, true, 21},
    };
    for (const Case& c : cases) {
        QCustomPlot library, ours;
        const QImage expected = drawn(library.addGraph(), c);
        auto* banded = new BandedFillGraph(ours.xAxis, ours.yAxis);
        const QImage image = drawn(banded, c);
        EXPECT_GT(banded->banded_fills(), 0) << c.name;
        ASSERT_EQ(image.size(), expected.size()) << c.name;
        EXPECT_TRUE(image == expected) << c.name;
        // The fill covers rows of several bands, so a lost or doubled band edge would show.
        int filled_rows = 0;
        for (int y = 0; y < expected.height(); ++y)
            if (expected.pixelColor(expected.width() / 4, y) != QColor(Qt::white)) ++filled_rows;
        EXPECT_GT(filled_rows, 3 * BandedFillGraph::BAND_ROWS) << c.name;
    }
}

}  // namespace
