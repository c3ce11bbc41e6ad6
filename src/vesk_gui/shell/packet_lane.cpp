/*
 * Puts a packet lane into an existing QCustomPlot. The lane is a fixed-height axis rect inserted
 * as row 1 of the plot's layout, with its left and right margins tied to the main axis rect and a
 * hidden time axis that copies the chart's x range on every change. A plottable on that rect hands
 * each redraw to a PacketLanePainter, which asks the Source for the current span and the lane for
 * its mark. The plot's mouse signals are taken too: moving over the lane shows the nearest
 * packet's text as a tool tip, and a left press announces that packet's capture time. mark()
 * stores the time for the lane's frame and also places a dashed line across the main chart.
 */
#include "vesk_gui/shell/packet_lane.h"

#include <QToolTip>

#include <cmath>

#include "vesk_gui/shell/packet_lane_marks.h"
#include "vesk_gui/shell/packet_lane_painter.h"
#include "vesk_gui/shell/plot_options.h"

namespace {

// Used as both the minimum and the maximum height, so the layout gives the lane exactly this much
// and all other room to the chart.
constexpr int LANE_HEIGHT = 26;
// How far from a tick the mouse may be to point at it.
constexpr double HOVER_PX = 4;

}  // namespace

// Draws the lane with a PacketLanePainter; a plottable only so that the plot's layers and buffers
// take it like any curve.
class PacketLanePlottable : public QCPAbstractPlottable {
public:
    // Keeps references to the lane's Source and to the lane itself, so each draw calls the current
    // Source and reads the current mark.
    PacketLanePlottable(QCPAxis* key, QCPAxis* value, const PacketLane::Source& packets, const PacketLane& lane)
        : QCPAbstractPlottable(key, value), _packets(packets), _lane(lane) {}

    // Returns -1 so the plot's own hit tests never select the lane; clicks are handled by
    // PacketLane's mouse slots instead.
    double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
    // Reports no data on either axis, so rescaling the plot's axes to their data leaves the lane
    // out.
    QCPRange getKeyRange(bool& found, QCP::SignDomain) const override {
        found = false;
        return {};
    }
    QCPRange getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const override {
        found = false;
        return {};
    }

protected:
    // The view handed to the painter is the key axis's range plus the rect's left edge and width.
    // Example: a range of 10 to 20 s over 500 px starting at x 60 gives 50 px a second, so a
    // packet at 12 s lands in column 160.
    void draw(QCPPainter* painter) override {
        const QRect area = mKeyAxis->axisRect()->rect();
        const QCPRange range = mKeyAxis->range();
        _painter.paint(*painter, _packets(), {range.lower, range.upper, area.left(), area.width()}, area, _lane.marked());
    }
    void drawLegendIcon(QCPPainter*, const QRectF&) const override {}

private:
    const PacketLane::Source& _packets;
    const PacketLane& _lane;
    PacketLanePainter _painter;
};

// The steps run in this order because set_visible, at the end, touches both the axis rect and the
// plottable.
PacketLane::PacketLane(QCustomPlot* plot, Source packets) : QObject(plot), _plot(plot), _packets(std::move(packets)) {
    _rect = new QCPAxisRect(plot);
    _rect->setMinimumSize(0, LANE_HEIGHT);
    _rect->setMaximumSize(QWIDGETSIZE_MAX, LANE_HEIGHT);
    // Left and right edges follow the chart's, so a tick sits under the sample of its time.
    _margins = new QCPMarginGroup(plot);
    plot->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, _margins);
    _rect->setMarginGroup(QCP::msLeft | QCP::msRight, _margins);
    // Only the left and right margins are computed, to match the chart; top and bottom stay at the
    // fixed 1 px set next.
    _rect->setAutoMargins(QCP::msLeft | QCP::msRight);
    _rect->setMargins(QMargins(0, 1, 0, 1));
    for (QCPAxis* axis : _rect->axes()) {
        axis->setVisible(false);
        hide_ticks(axis);
    }
    // Neither drag nor zoom is allowed on the lane: its range changes only through the chart's x
    // axis.
    _rect->setRangeDrag({});
    _rect->setRangeZoom({});
    QCPAxis* time = _rect->axis(QCPAxis::atBottom);
    // The connection below carries only later changes, so the current range is copied first.
    time->setRange(plot->xAxis->range());
    connect(plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), time,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    _plottable = new PacketLanePlottable(time, _rect->axis(QCPAxis::atLeft), _packets, *this);

    // The packet chosen in a packet table, across the chart.
    _mark_line = new QCPItemStraightLine(plot);
    // This is the same colour the painter uses for its frame round the marked tick, so the two
    // marks read as one.
    _mark_line->setPen(QPen(QColor("#FF9500"), 1, Qt::DashLine));
    _mark_line->setClipToAxisRect(true);
    _mark_line->setClipAxisRect(plot->axisRect());
    // Both points share one key, which makes the line vertical; with values 0 and 1 it still spans
    // the whole clipped rect whatever the value range, since a straight line item is unbounded.
    for (QCPItemPosition* p : {_mark_line->point1, _mark_line->point2}) p->setAxes(plot->xAxis, plot->yAxis);
    _mark_line->setVisible(false);

    set_visible(true);
    connect(plot, &QCustomPlot::mouseMove, this, &PacketLane::_on_mouse_move);
    connect(plot, &QCustomPlot::mousePress, this, &PacketLane::_on_mouse_press);
}

// Row 1, column 0 is the lane's place, directly under the main rect; inserting row 1 shifts down
// any element that was there. Hiding takes the rect out and simplify drops the empty row. Calling
// twice with the same value leaves the layout unchanged.
void PacketLane::set_visible(bool visible) {
    _visible = visible;
    QCPLayoutGrid* layout = _plot->plotLayout();
    // Asked only when it is in the layout: the library warns of taking what it does not hold.
    const bool placed = layout->hasElement(1, 0) && layout->element(1, 0) == _rect;
    if (visible && !placed) {
        layout->insertRow(1);
        layout->addElement(1, 0, _rect);
    } else if (!visible && placed) {
        layout->take(_rect);
        layout->simplify();
    }
    _rect->setVisible(visible);
    _plottable->setVisible(visible);
    // A queued replot folds several calls made in one event loop turn into a single redraw.
    _plot->replot(QCustomPlot::rpQueuedReplot);
}

// Uses the rect's inner area, so the 1 px margins above and below the lane do not count.
bool PacketLane::under(const QPointF& pos) const { return _visible && _rect->rect().contains(pos.toPoint()); }

// Only packets whose time falls within HOVER_PX pixels either side of x are scanned, starting from
// the span's first_at for the left bound. A tick must be strictly nearer than the best so far to
// replace it. Example: with x at 200, ticks at 198.5 and 201 are 1.5 and 1 px away, so the second
// wins.
std::optional<std::size_t> PacketLane::packet_at(double x) const {
    if (!_visible) return std::nullopt;
    QCPAxis* time = _rect->axis(QCPAxis::atBottom);
    const PacketSpan packets = _packets();
    std::optional<std::size_t> nearest;
    double best = HOVER_PX;
    for (std::size_t i = packets.first_at(time->pixelToCoord(x - HOVER_PX));
         i < packets.size() && packets[i].time <= time->pixelToCoord(x + HOVER_PX); ++i) {
        const double distance = std::abs(time->coordToPixel(packets[i].time) - x);
        // Among ticks at the same place the End Power Transfer wins: it is the one drawn on top.
        if (distance < best || (distance == best && packets[i].type == qi::PacketType::EndPowerTransfer)) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

QString PacketLane::text_at(double x) const {
    const auto index = packet_at(x);
    return index ? QString::fromStdString(_packets()[*index].text()) : QString();
}

// The stored time is looked up again at every draw for the lane's frame. The chart's line,
// however, is placed only now, from the packets present at this call; a time that is not found
// hides the line.
void PacketLane::mark(std::optional<double> monotonic_s) {
    _marked = monotonic_s;
    const PacketSpan packets = _packets();
    const auto index = monotonic_s ? packets.find(*monotonic_s) : std::nullopt;
    _mark_line->setVisible(index.has_value());
    if (index) {
        _mark_line->point1->setCoords(packets[*index].time, 0);
        _mark_line->point2->setCoords(packets[*index].time, 1);
    }
}

// Away from the lane the tool tip is neither shown nor hidden here.
void PacketLane::_on_mouse_move(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (!under(pos)) return;
    const QString text = text_at(pos.x());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(event->globalPosition().toPoint(), text, _plot);
}

// Announces the capture time rather than the index, because an index holds only for the span it
// came from.
void PacketLane::_on_mouse_press(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !under(event->position())) return;
    if (const auto index = packet_at(event->position().x())) emit packet_clicked(_packets()[*index].monotonic_s);
}
