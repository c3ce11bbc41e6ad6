/*
 * A draggable time band drawn across the plot's key axis. part_at maps a pixel to an edge, the
 * band or nothing. grab stores the bounds at the press and returns that part. drag applies the
 * whole shift since the press to the stored bounds, so repeated moves do not drift. Only drag
 * emits region_changed.
 */
#include "vesk_gui/main_window/region_item.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double EDGE_GRIP_PX = 4;
}

RegionItem::RegionItem(QCustomPlot* plot) : DraggableItem(plot) { setSelectable(false); }

void RegionItem::set_region(double lower, double upper) {
    // The order is normalised, so dragging one edge past the other swaps them. Example: press at
    // 10–20, lower edge shifted +15, set_region(25, 20), result 20–25.
    _lower = std::min(lower, upper);
    _upper = std::max(lower, upper);
}

RegionItem::Part RegionItem::part_at(const QPointF& pos) const {
    const QCPAxis* axis = key_axis();
    // A position outside the axis rectangle never hits, even where the band would extend.
    if (!axis || !clipAxisRect()->rect().contains(pos.toPoint())) return Part::None;
    const double left = axis->coordToPixel(_lower);
    const double right = axis->coordToPixel(_upper);
    // The upper edge is tested first, so when both grips overlap on a very narrow band, a press
    // widens it to the right.
    if (std::abs(pos.x() - right) <= EDGE_GRIP_PX) return Part::UpperEdge;
    if (std::abs(pos.x() - left) <= EDGE_GRIP_PX) return Part::LowerEdge;
    if (pos.x() > left && pos.x() < right) return Part::Band;
    return Part::None;
}

double RegionItem::selectTest(const QPointF& pos, bool onlySelectable, QVariant*) const {
    if (onlySelectable && !selectable()) return -1;
    // -1 reports a miss to QCustomPlot; any part counts as a direct hit at distance 0.
    return part_at(pos) == Part::None ? -1 : 0;
}

void RegionItem::draw(QCPPainter* painter) {
    const QCPAxis* axis = key_axis();
    if (!axis) return;
    const QRect area = clipAxisRect()->rect();
    const double left = axis->coordToPixel(_lower);
    const double right = axis->coordToPixel(_upper);
    painter->setPen(Qt::NoPen);
    painter->setBrush(_brush);
    // The band spans the whole height of the clip rectangle, whatever the value axis shows.
    painter->drawRect(QRectF(QPointF(left, area.top()), QPointF(right, area.bottom())));
    painter->setPen(_edge_pen);
    painter->drawLine(QLineF(left, area.top(), left, area.bottom()));
    painter->drawLine(QLineF(right, area.top(), right, area.bottom()));
}

int RegionItem::grab(const QPointF& pos) {
    _press_lower = _lower;
    _press_upper = _upper;
    // The Part goes back as an int and is later handed to drag unchanged.
    return static_cast<int>(part_at(pos));
}

void RegionItem::drag(int part, double press_time, double time) {
    // The shift is measured from the press time, not from the previous move.
    const double shift = time - press_time;
    switch (static_cast<Part>(part)) {
        case Part::Band: set_region(_press_lower + shift, _press_upper + shift); break;
        case Part::LowerEdge: set_region(_press_lower + shift, _press_upper); break;
        case Part::UpperEdge: set_region(_press_lower, _press_upper + shift); break;
        case Part::None: return;
    }
    layer()->replot();
    emit region_changed(_lower, _upper);
}
