// A value axis that draws its title from a cached picture: the title stays the axis's label and
// lands where the library draws it, on either side, also after the title and tick labels change;
// an export draws it as text.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSvgGenerator>

#include <algorithm>
#include <tuple>

#include <qcustomplot.h>

#include "vesk_gui/shell/titled_axis.h"

namespace {

const QColor LEFT_TITLE(255, 0, 0);
const QColor RIGHT_TITLE(0, 0, 255);

// Columns and rows of the pixels in the title's colour (white background, black axes).
struct Extent {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

Extent extent_of(const QImage& image, const QColor& colour) {
    Extent e;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool tinted = colour == LEFT_TITLE ? c.red() - c.blue() > 60 : c.blue() - c.red() > 60;
            if (!tinted) continue;
            e.left = std::min(e.left, x), e.right = std::max(e.right, x);
            e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
        }
    return e;
}

QImage drawn(QCustomPlot& plot, const QString& left, const QString& right, double right_top) {
    plot.yAxis->setLabel(left);
    plot.yAxis2->setLabel(right);
    plot.yAxis2->setRange(0, right_top);
    plot.replot();
    return plot.grab().toImage();
}

TEST(TitledAxis, KeepsItsLabelAndDrawsItWhereTheLibraryDoes) {
    QCustomPlot library, ours;
    TitledAxis::replace(ours.yAxis);
    TitledAxis::replace(ours.yAxis2);
    ASSERT_NE(dynamic_cast<TitledAxis*>(ours.yAxis), nullptr);
    ASSERT_NE(dynamic_cast<TitledAxis*>(ours.yAxis2), nullptr);
    for (QCustomPlot* plot : {&library, &ours}) {
        plot->resize(400, 300);
        plot->yAxis2->setVisible(true);
        plot->yAxis->setLabelColor(LEFT_TITLE);
        plot->yAxis2->setLabelColor(RIGHT_TITLE);
    }
    // A change of title and of the tick labels' width moves the title with them.
    const std::tuple<const char*, const char*, double> cases[] = {{"电压 (V)", "电流 (A)", 1.0},
                                                                  {"Power (W)", "Resistance (Ω)", 1000.0}};
    for (const auto& [left, right, top] : cases) {
        const QImage expected = drawn(library, left, right, top);
        const QImage image = drawn(ours, left, right, top);
        EXPECT_EQ(ours.yAxis->label(), left);
        for (const QColor& colour : {LEFT_TITLE, RIGHT_TITLE}) {
            const Extent want = extent_of(expected, colour), got = extent_of(image, colour);
            ASSERT_GE(want.right, 0) << left;
            EXPECT_NEAR(got.left, want.left, 1) << left;
            EXPECT_NEAR(got.right, want.right, 1) << left;
            EXPECT_NEAR(got.top, want.top, 1) << left;
            EXPECT_NEAR(got.bottom, want.bottom, 1) << left;
        }
    }

    // An export draws the title as text, which an SVG keeps.
    QBuffer svg_file;
    QSvgGenerator svg;
    svg.setOutputDevice(&svg_file);
    svg.setSize(QSize(400, 300));
    {
        QCPPainter painter(&svg);
        ours.toPainter(&painter, 400, 300);
    }
    EXPECT_TRUE(svg_file.data().contains("Power (W)"));
}

TEST(TitledAxis, TakesTheReplacedAxisPartInDraggingAndZooming) {
    QCustomPlot plot;
    QCPAxisRect* rect = plot.axisRect();
    rect->setRangeZoomAxes(plot.xAxis, plot.yAxis2);
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis, plot.yAxis2}) TitledAxis::replace(axis);
    EXPECT_EQ(rect->rangeDragAxes(Qt::Horizontal), QList<QCPAxis*>{plot.xAxis});
    EXPECT_EQ(rect->rangeDragAxes(Qt::Vertical), QList<QCPAxis*>{plot.yAxis});
    EXPECT_EQ(rect->rangeZoomAxes(Qt::Horizontal), QList<QCPAxis*>{plot.xAxis});
    EXPECT_EQ(rect->rangeZoomAxes(Qt::Vertical), QList<QCPAxis*>{plot.yAxis2});
    ASSERT_NE(dynamic_cast<TitledAxis*>(plot.xAxis), nullptr);
}

}  // namespace
