#include "vesk_gui/shell/titled_axis.h"

#include "vesk_gui/shell/axis_picture_painter.h"

#include <QPainter>

#include <algorithm>

TitledAxis::TitledAxis(QCPAxisRect* rect, AxisType type) : QCPAxis(rect, type) {
    auto* painter = new AxisPicturePainter(mParentPlot);
    painter->take_settings_of(*mAxisPainter);
    delete mAxisPainter;
    mAxisPainter = painter;
}

namespace {

// The axes a mouse drag or wheel moves, with `from` swapped for `to`.
QList<QCPAxis*> swapped(QList<QCPAxis*> axes, QCPAxis* from, QCPAxis* to) {
    std::replace(axes.begin(), axes.end(), from, to);
    return axes;
}

}  // namespace

TitledAxis* TitledAxis::replace(QCPAxis* axis) {
    QCPAxisRect* rect = axis->axisRect();
    const AxisType type = axis->axisType();
    const bool visible = axis->visible();
    const bool grid = axis->grid()->visible();
    const QPen zero_line = axis->grid()->zeroLinePen();
    const QList<QCPAxis*> drag[] = {rect->rangeDragAxes(Qt::Horizontal), rect->rangeDragAxes(Qt::Vertical)};
    const QList<QCPAxis*> zoom[] = {rect->rangeZoomAxes(Qt::Horizontal), rect->rangeZoomAxes(Qt::Vertical)};
    // Removed first, so that the new axis is the only one on its side and becomes the plot's own.
    rect->removeAxis(axis);
    auto* titled = new TitledAxis(rect, type);
    rect->addAxis(type, titled);
    titled->setVisible(visible);
    titled->grid()->setVisible(grid);
    titled->grid()->setZeroLinePen(zero_line);
    // The plot still pans and zooms the axis it panned and zoomed.
    rect->setRangeDragAxes(swapped(drag[0], axis, titled), swapped(drag[1], axis, titled));
    rect->setRangeZoomAxes(swapped(zoom[0], axis, titled), swapped(zoom[1], axis, titled));
    return titled;
}

void TitledAxis::draw(QCPPainter* painter) {
    // A horizontal axis's title reads along the axis and is the library's to draw; the picture
    // saves turning the vertical ones.
    if (draws_for_export(*painter) || orientation() == Qt::Horizontal) return QCPAxis::draw(painter);
    const QString title = mLabel;
    mLabel.clear();
    QCPAxis::draw(painter);
    mLabel = title;
    if (title.isEmpty()) return;

    const QImage& picture = title_picture(painter->device()->devicePixelRatioF());
    const QSizeF size = picture.deviceIndependentSize();
    // Beyond the tick labels' far edge, as the library drew them this time.
    const QRect labels = mAxisPainter->tickLabelsSelectionBox().normalized();
    const QRect plot_area = axisRect()->rect();
    const qreal x = mAxisType == atLeft ? labels.left() - mAxisPainter->labelPadding - size.width()
                                        : labels.right() + mAxisPainter->labelPadding;
    painter->drawImage(QPointF(x, plot_area.center().y() - size.height() / 2), picture);
}

const QImage& TitledAxis::title_picture(qreal device_pixel_ratio) {
    const Look look{mLabel, getLabelFont(), getLabelColor(), device_pixel_ratio};
    if (look == _picture_look) return _picture;
    _picture_look = look;

    const QRect bounds = QFontMetrics(look.font).boundingRect(0, 0, 0, 0, Qt::TextDontClip, mLabel);
    QImage text(bounds.size() * device_pixel_ratio, QImage::Format_ARGB32_Premultiplied);
    text.setDevicePixelRatio(device_pixel_ratio);
    text.fill(Qt::transparent);
    {
        QPainter p(&text);
        p.setFont(look.font);
        p.setPen(look.colour);
        p.drawText(QRect(QPoint(0, 0), bounds.size()), Qt::AlignCenter, mLabel);
    }
    // Read upwards on the left, downwards on the right.
    _picture = text.transformed(QTransform().rotate(mAxisType == atLeft ? -90 : 90));
    _picture.setDevicePixelRatio(device_pixel_ratio);
    return _picture;
}
