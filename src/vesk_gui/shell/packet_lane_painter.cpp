/*
 * Colours the lane's kinds and phases and paints a laid-out lane: the bands with their names, then
 * the ticks batched per kind, then the marked packet's frame. The painter reuses its layout, its
 * per-kind line lists and its prepared phase names between calls. It rebuilds the names only when
 * the label font changes.
 */
#include "vesk_gui/shell/packet_lane_painter.h"

#include <QStaticText>
#include <QString>

#include <algorithm>
#include <array>


// The same red marks End Power Transfer ticks and the Ended phase band.
QColor lane_kind_color(LaneKind kind) {
    switch (kind) {
        case LaneKind::Configuration: return QColor("#3498DB");
        case LaneKind::Negotiation: return QColor("#9B59B6");
        case LaneKind::ControlError: return QColor("#1ABC9C");
        case LaneKind::ReceivedPower: return QColor("#E67E22");
        case LaneKind::Other: return QColor("#95A5A6");
        case LaneKind::EndPowerTransfer: return QColor("#E74C3C");
    }
    // Reached only for a value outside the enum, which yields an invalid colour.
    return {};
}

// Bands take the phase colour at alpha 45 of 255 so that ticks stay readable over them; Unknown is
// fully transparent.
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
        case qi::Phase::Unknown: return Qt::transparent;
    }
    c.setAlpha(45);
    return c;
}

// An empty time range or a zero-width area draws nothing. Anti-aliasing is turned off so that
// one-pixel ticks land on whole columns, and save and restore hand the painter back unchanged to
// the plot's other layers.
void PacketLanePainter::paint(QPainter& painter, PacketSpan packets, const LaneGeometry& view, const QRect& area,
                              std::optional<double> marked_monotonic_s) {
    if (view.to <= view.from || area.width() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    lay_out_lane(packets, view, _layout);
    _paint_bands(painter, view, area);
    _paint_ticks(painter, packets, area);
    if (marked_monotonic_s) {
        if (const auto index = packets.find(*marked_monotonic_s)) {
            // Uses the same column formula as lay_out_lane, so the 6 px frame is centred on the
            // tick.
            const int x = view.left_px + static_cast<int>((packets[*index].time - view.from) * view.pixels_per_second());
            painter.setPen(QPen(QColor("#FF9500"), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(x - 3, area.top() + 1, 6, area.height() - 3));
        }
    }
    painter.restore();
}

void PacketLanePainter::_paint_bands(QPainter& painter, const LaneGeometry& view, const QRect& area) {
    QFont font = painter.font();
    // Half the area height less 2, with a minimum of 8: a 24 px area gives 10 px labels.
    font.setPixelSize(std::max(8, area.height() / 2 - 2));
    painter.setFont(font);
    // The prepared labels belong to one font, so a new size drops them all; they are rebuilt below
    // on first use.
    if (font != _label_font) {
        _label_font = font;
        for (auto& label : _labels) label.reset();
    }
    const double scale = view.pixels_per_second();
    const auto x_of = [&](double time) { return view.left_px + (time - view.from) * scale; };
    for (const LaneBand& band : _layout.bands) {
        const QRectF r(QPointF(x_of(band.from), area.top()), QPointF(x_of(band.to), area.bottom() + 1));
        painter.fillRect(r, lane_phase_color(band.phase));
        auto& label = _labels[static_cast<std::size_t>(band.phase)];
        if (!label) {
            const std::string_view name = qi::phase_name(band.phase);
            label.emplace(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            label->setTextFormat(Qt::PlainText);
            label->prepare(QTransform(), font);
        }
        // The phase's name where it fits.
        if (label->size().width() + 6 < r.width()) {
            QColor text = lane_phase_color(band.phase);
            text.setAlpha(200);
            painter.setPen(text);
            // Inset 3 px from the band's left edge; the 6 in the test above leaves that inset on
            // both sides.
            painter.drawStaticText(QPointF(r.left() + 3, area.top()), *label);
        }
    }
}

void PacketLanePainter::_paint_ticks(QPainter& painter, PacketSpan packets, const QRect& area) {
    // Ticks of the receiver's packets fill the lane; the transmitter's answers its lower half.
    for (auto& lines : _lines) lines.clear();
    const int top = area.top() + 1, bottom = area.bottom() - 1, middle = (top + bottom) / 2;
    for (const LaneMark& m : _layout.marks) {
        const bool ask = packets[m.index].direction == qi::Direction::Ask;
        // Ticks go into per-kind lists so that each kind costs one pen change and one drawLines
        // call.
        _lines[static_cast<std::size_t>(m.kind)].emplace_back(m.column, ask ? top : middle, m.column, bottom);
    }
    // Kinds are drawn in enum order, so End Power Transfer, which comes last, is drawn over the
    // rest and twice as wide.
    for (std::size_t kind = 0; kind < _lines.size(); ++kind) {
        if (_lines[kind].empty()) continue;
        const bool ending = static_cast<LaneKind>(kind) == LaneKind::EndPowerTransfer;
        painter.setPen(QPen(lane_kind_color(static_cast<LaneKind>(kind)), ending ? 2 : 1));
        painter.drawLines(_lines[kind].data(), static_cast<int>(_lines[kind].size()));
    }
}
