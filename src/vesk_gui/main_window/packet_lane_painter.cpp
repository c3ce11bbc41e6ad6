/*
 * Draws the packet lane for one time window: translucent phase bands with each phase's name where
 * it fits, then one vertical tick per packet mark, then a frame round a marked packet. Times map
 * to pixels linearly through the view's from/to and left_px/width_px. Ticks are grouped by lane
 * kind, so each kind takes one pen and one drawLines call, in enum order, and later kinds paint
 * over earlier ones. The painter is saved on entry and restored on exit, so the caller's pen, font
 * and hints survive.
 */
#include "vesk_gui/main_window/packet_lane_painter.h"

#include <QString>

#include <algorithm>
#include <array>

#include "vesk_gui/core/live_packets.h"

QColor lane_kind_color(LaneKind kind) {
    switch (kind) {
        case LaneKind::Configuration: return QColor("#3498DB");
        case LaneKind::Negotiation: return QColor("#9B59B6");
        case LaneKind::ControlError: return QColor("#1ABC9C");
        case LaneKind::ReceivedPower: return QColor("#E67E22");
        case LaneKind::Other: return QColor("#95A5A6");
        case LaneKind::EndPowerTransfer: return QColor("#E74C3C");
    }
    // Reached only for a value outside the enumerators; gives an invalid QColor.
    return {};
}

QColor lane_phase_color(qi::Phase phase) {
    QColor c;
    switch (phase) {
        case qi::Phase::Ping: c = QColor("#7F8C8D"); break;
        case qi::Phase::IdentificationConfiguration: c = QColor("#3498DB"); break;
        case qi::Phase::Negotiation:
        case qi::Phase::Renegotiation: c = QColor("#9B59B6"); break;
        case qi::Phase::Calibration: c = QColor("#F1C40F"); break;
        case qi::Phase::PowerTransfer: c = QColor("#2ECC71"); break;
        case qi::Phase::Ended: c = QColor("#E74C3C"); break;
        // Unknown returns early as fully transparent, so its band fills nothing and skips the
        // alpha below.
        case qi::Phase::Unknown: return Qt::transparent;
    }
    // Alpha 45 of 255 keeps bands faint, so the ticks drawn over them stay readable.
    c.setAlpha(45);
    return c;
}

void paint_packet_lane(QPainter& painter, const LivePackets& packets, const LaneGeometry& view, const QRect& area,
                       std::optional<double> marked_monotonic_s) {
    // An empty or inverted span would make x_of divide by zero or flip; a zero-width area has
    // nothing to show.
    if (view.to <= view.from || area.width() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Linear map, e.g. from 10, to 20, left_px 0, width_px 500: time 12 gives 100 px.
    const auto x_of = [&](double time) { return view.left_px + (time - view.from) / (view.to - view.from) * view.width_px; };

    QFont font = painter.font();
    // Half the lane height less 2 px, never under 8 px: a 30 px lane gives 13 px.
    font.setPixelSize(std::max(8, area.height() / 2 - 2));
    painter.setFont(font);
    for (const LaneBand& band : lane_bands(packets, view.from, view.to)) {
        // QRect's bottom() is inclusive, so +1 makes the float rectangle cover the last pixel row.
        const QRectF r(QPointF(x_of(band.from), area.top()), QPointF(x_of(band.to), area.bottom() + 1));
        painter.fillRect(r, lane_phase_color(band.phase));
        // The phase's name where it fits.
        const QString name = QString::fromUtf8(qi::phase_name(band.phase).data(),
                                               static_cast<qsizetype>(qi::phase_name(band.phase).size()));
        // The 6 px slack equals the 3 px inset on each side used by drawText below.
        if (painter.fontMetrics().horizontalAdvance(name) + 6 < r.width()) {
            QColor text = lane_phase_color(band.phase);
            text.setAlpha(200);
            painter.setPen(text);
            painter.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignTop, name);
        }
    }

    // Ticks of the receiver's packets fill the lane; the transmitter's answers its lower half.
    const std::vector<LaneMark> marks = lane_marks(packets, view);
    // One line list per LaneKind, indexed by the enum's value.
    std::array<std::vector<QLine>, LANE_KIND_COUNT> lines;
    // Ticks keep 1 px off each edge; e.g. top 1, bottom 19 gives middle 10.
    const int top = area.top() + 1, bottom = area.bottom() - 1, middle = (top + bottom) / 2;
    for (const LaneMark& m : marks) {
        const bool ask = packets[m.index].direction == qi::Direction::Ask;
        lines[static_cast<std::size_t>(m.kind)].emplace_back(m.column, ask ? top : middle, m.column, bottom);
    }
    for (std::size_t kind = 0; kind < lines.size(); ++kind) {
        if (lines[kind].empty()) continue;
        const bool ending = static_cast<LaneKind>(kind) == LaneKind::EndPowerTransfer;
        painter.setPen(QPen(lane_kind_color(static_cast<LaneKind>(kind)), ending ? 2 : 1));
        painter.drawLines(lines[kind].data(), static_cast<int>(lines[kind].size()));
    }

    if (marked_monotonic_s) {
        if (const auto index = packets.find(*marked_monotonic_s)) {
            const int x = static_cast<int>(x_of(packets[*index].time));
            painter.setPen(QPen(QColor("#FF9500"), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(x - 3, area.top() + 1, 6, area.height() - 3));
        }
    }
    painter.restore();
}
