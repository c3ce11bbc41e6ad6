#pragma once
// Paints the packet lane into `area`: the phase bands, then the thinned ticks kind by kind (End
// Power Transfer last, on top), and a frame round the marked packet. Used by the live chart's lane
// and by its benchmark.

#include <QPainter>
#include <QRect>

#include <optional>

#include "vesk_gui/main_window/packet_lane_marks.h"

QColor lane_kind_color(LaneKind kind);
QColor lane_phase_color(qi::Phase phase);

void paint_packet_lane(QPainter& painter, const LivePackets& packets, const LaneGeometry& view, const QRect& area,
                       std::optional<double> marked_monotonic_s);
