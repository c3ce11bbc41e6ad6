// A curve whose segments go to the painter in one batch gives the very pixels of the library's
// segment-by-segment drawing: for smooth and ragged curves with gaps (a missing first and last
// point, a lone point between two gaps), 2 px antialiased and aliased, 1 px, on a plain and a
// doubly scaled picture; pens the engine would stroke as one outline are left to the library.

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <limits>

#include <qcustomplot.h>

#include "vesk_gui/shell/batched_line_graph.h"

namespace {

// Draws as a live chart does, straight onto a picture: exports (toPixmap) take the library's
// other way of drawing lines.
struct Plot : QCustomPlot {
    using QCustomPlot::draw;
};

struct Case {
    const char* name;
    bool ragged;
    bool antialiased;
    QPen pen;
    double scale;
    bool batched;  // whether the batch can draw it alike
};

QImage drawn(QCPGraph* graph, const Case& c) {
    auto* plot = static_cast<Plot*>(graph->parentPlot());
    plot->setPlottingHint(QCP::phFastPolylines, true);
    plot->resize(500, 300);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVector<double> keys, values;
    for (int i = 0; i < 400; ++i) {
        keys.append(i);
        const double smooth = 0.6 + 0.3 * std::sin(i * 0.03);
        values.append(c.ragged ? smooth + 0.25 * std::sin(i * 2.7) * std::cos(i * 1.3) : smooth);
    }
    if (c.ragged) {
        values.first() = values.last() = nan;
        for (int i = 181; i < 200; ++i) values[i] = nan;
        values[250] = values[252] = nan;  // 251 stands alone
    }
    graph->setData(keys, values, true);
    graph->setPen(c.pen);
    graph->setAntialiased(c.antialiased);
    plot->xAxis->setRange(0, 399);
    plot->yAxis->setRange(0, 1.2);
    QImage picture(plot->size() * c.scale, QImage::Format_RGB32);
    picture.setDevicePixelRatio(c.scale);
    picture.fill(Qt::white);
    QCPPainter painter(&picture);
    plot->draw(&painter);
    return picture;
}

TEST(BatchedLineGraph, DrawsTheSamePixelsAsSegmentBySegment) {
    const QColor blue(0, 122, 255);
    QPen round_cap(blue, 3);
    round_cap.setCapStyle(Qt::RoundCap);
    const Case cases[] = {
        {"smooth, antialiased 2 px", false, true, QPen(blue, 2), 1, true},
        {"ragged with gaps, antialiased 2 px", true, true, QPen(blue, 2), 1, true},
        {"ragged with gaps, aliased 2 px", true, false, QPen(blue, 2), 1, true},
        {"ragged, 1 px", true, true, QPen(blue, 1), 1, true},
        {"ragged, flat cap, scaled twice", true, true, QPen(blue, 2, Qt::SolidLine, Qt::FlatCap), 2, true},
        {"round cap: the library's", true, true, round_cap, 1, false},
        {"dashed: the library's", true, true, QPen(blue, 2, Qt::DashLine), 1, false},
    };
    for (const Case& c : cases) {
        Plot library, ours;
        const QImage expected = drawn(library.addGraph(), c);
        auto* batched = new BatchedLineGraph(ours.xAxis, ours.yAxis);
        const QImage image = drawn(batched, c);
        EXPECT_EQ(batched->batched_draws() > 0, c.batched) << c.name;
        ASSERT_EQ(image.size(), expected.size()) << c.name;
        EXPECT_TRUE(image == expected) << c.name;
    }
}

}  // namespace
