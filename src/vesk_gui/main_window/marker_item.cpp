/*
 * Draws a time marker as a vertical line with a coloured name tag, picks up presses within a few
 * pixels of that line, and turns each drag into a new time that it announces with moved.
 */
#include "vesk_gui/main_window/marker_item.h"

#include <cmath>

namespace {
// Half-width in pixels of the band around the line that a press grabs: with the line at x = 200, a
// press at 204 scores 4 and one at 206 scores -1.
constexpr double GRIP_PX = 5;
}

MarkerItem::MarkerItem(QCustomPlot* plot, const QString& name, const QColor& color)
    : DraggableItem(plot), _name(name), _color(color) {
    setSelectable(false);
}

double MarkerItem::selectTest(const QPointF& pos, bool onlySelectable, QVariant*) const {
    if (onlySelectable && !selectable()) return -1;
    const QCPAxis* axis = key_axis();
    // A press outside the axis rect never hits, even when it lies on the line's x.
    if (!axis || !clipAxisRect()->rect().contains(pos.toPoint())) return -1;
    const double distance = std::abs(pos.x() - axis->coordToPixel(_time));
    return distance <= GRIP_PX ? distance : -1;
}

void MarkerItem::draw(QCPPainter* painter) {
    const QCPAxis* axis = key_axis();
    if (!axis) return;
    const QRect area = clipAxisRect()->rect();
    const double x = axis->coordToPixel(_time);
    // The one-pixel slack keeps a marker that sits exactly on an edge of the area visible.
    if (x < area.left() - 1 || x > area.right() + 1) return;
    painter->setPen(QPen(_color, 1.5));
    painter->drawLine(QLineF(x, area.top(), x, area.bottom()));
    // The name in a tag hanging from the top, so the two markers are told apart.
    QFont font = painter->font();
    font.setBold(true);
    font.setPointSizeF(9);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    // The tag is a fixed 16 pixels wide, centred on the line, whatever the name's length.
    const QRectF tag(x - 8, area.top(), 16, metrics.height() + 2);
    painter->setBrush(_color);
    painter->setPen(Qt::NoPen);
    painter->drawRect(tag);
    painter->setPen(Qt::white);
    painter->drawText(tag, Qt::AlignCenter, _name);
}

// The marker jumps to the mouse's time; the part and the press time are ignored, so no offset from
// the press is kept.
void MarkerItem::drag(int, double, double time) {
    _time = time;
    emit moved(_time);
}
