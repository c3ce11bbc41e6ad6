#pragma once
// Paints the packet lane into an area: the phase bands, then the thinned ticks kind by kind (End
// Power Transfer last, on top), and a frame round the marked packet. It keeps its working memory
// and the phase names laid out from one redraw to the next: the lane redraws with every frame of
// the chart, and laying text out is the dearest part of drawing it.

#include <QFont>
#include <QLine>
#include <QPainter>
#include <QRect>
#include <QStaticText>

#include <array>
#include <optional>
#include <vector>

#include "vesk_gui/shell/packet_lane_marks.h"

QColor lane_kind_color(LaneKind kind);
QColor lane_phase_color(qi::Phase phase);

class PacketLanePainter {
public:
    void paint(QPainter& painter, PacketSpan packets, const LaneGeometry& view, const QRect& area,
               std::optional<double> marked_monotonic_s);

private:
    void _paint_bands(QPainter& painter, const LaneGeometry& view, const QRect& area);
    void _paint_ticks(QPainter& painter, PacketSpan packets, const QRect& area);

    LaneLayout _layout;
    std::array<std::vector<QLine>, LANE_KIND_COUNT> _lines;
    QFont _label_font;
    std::array<std::optional<QStaticText>, qi::PHASE_COUNT> _labels;
};
