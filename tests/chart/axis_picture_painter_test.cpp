// An axis drawn from its picture: the same pixels as the library draws, with and without
// antialiasing; a change of ticks or of the label font drawn at once; the tick labels' box (the mouse's hit test) kept.

#include <gtest/gtest.h>

#include <QImage>

#include <utility>

#include <qcustomplot.h>

#include "vesk_gui/shell/axis_picture_painter.h"

namespace {

// A left axis beside a 300 × 250 plot area, with a tick every 50 px labelled by `labels` in `font`.
void set_up(QCPAxisPainterPrivate& axis, const QVector<QString>& labels, const QFont& font) {
    axis.type = QCPAxis::atLeft;
    axis.tickLabelFont = font;
    axis.axisRect = QRect(60, 10, 300, 250);
    axis.viewportRect = QRect(0, 0, 400, 300);
    axis.tickLengthOut = 3;
    axis.subTickLengthOut = 2;
    axis.tickLabels = labels;
    axis.tickPositions.clear();
    axis.subTickPositions.clear();
    for (int i = 0; i < labels.size(); ++i) {
        axis.tickPositions << 260 - 50 * i;
        axis.subTickPositions << 235 - 50 * i;
    }
}

QImage drawn_by(QCPAxisPainterPrivate& axis, bool antialiased) {
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    painter.setAntialiasing(antialiased);
    axis.draw(&painter);
    return image;
}

TEST(AxisPicturePainter, DrawsWhatTheLibraryDrawsAndEveryChangeAtOnce) {
    QCustomPlot plot;  // the tick labels' cache is the plot's
    const QVector<QString> volts{"0", "1", "2", "3", "4", "5"}, wider{"0.0", "2.5", "5.0", "7.5", "10.0"};
    const QFont small("Arial", 8), large("Arial", 12);
    // New labels, then new labels again, then only a new font: the labels must not come from the
    // cache of labels drawn in the old one.
    const std::pair<QVector<QString>, QFont> looks[] = {{volts, small}, {wider, small}, {volts, small}, {volts, large}};
    for (const bool antialiased : {false, true}) {
        AxisPicturePainter ours(&plot);
        QCPAxisPainterPrivate library(&plot);
        for (const auto& [labels, font] : looks) {
            set_up(ours, labels, font);
            set_up(library, labels, font);
            const QImage expected = drawn_by(library, antialiased);
            // Drawn directly, then the picture is made, then it is drawn from the picture.
            for (const char* draw : {"direct", "making the picture", "from the picture"}) {
                EXPECT_EQ(drawn_by(ours, antialiased), expected)
                    << draw << " " << labels.last().toStdString() << " " << font.pointSize();
                EXPECT_EQ(ours.tickLabelsSelectionBox(), library.tickLabelsSelectionBox()) << draw;
            }
        }
    }
}

}  // namespace
