#pragma once
// The packet lane under a chart (the live one or a session's): a thin axis rect of its own in the
// chart's plot, on the chart's time axis, with one tick per Qi packet coloured by its kind (End Power Transfer in red),
// shaded bands for the phases, and the decoded text of the packet under the mouse as a tool tip.
// With more packets than pixel columns it draws one mark per column and kind (see lay_out_lane).
// Clicking a tick announces the packet (a packet table selects its row); a packet chosen in a table
// is marked here.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include <qcustomplot.h>

#include "vesk_gui/core/timeline_packets.h"

class PacketLanePlottable;

class PacketLane : public QObject {
    Q_OBJECT
public:
    // The packets to draw, asked for at every redraw (a span is valid until its store changes).
    using Source = std::function<PacketSpan()>;

    // Places the lane in `plot`'s layout under its main axis rect.
    PacketLane(QCustomPlot* plot, Source packets);

    // Shows or hides the lane (its room goes to the chart).
    void set_visible(bool visible);
    bool visible() const { return _visible; }
    QCPAxisRect* axis_rect() const { return _rect; }

    // Whether `pos` (in the plot's pixels) is on the shown lane.
    bool under(const QPointF& pos) const;
    // Index in the source's packets of the packet nearest to the pixel column `x`, within a few
    // pixels; none where there is none.
    std::optional<std::size_t> packet_at(double x) const;
    // The tool tip over the pixel column `x`: the packet's decoded text, empty where there is none.
    QString text_at(double x) const;
    // Marks the packet captured at `monotonic_s` (none: no mark); the next redraw shows it.
    void mark(std::optional<double> monotonic_s);
    std::optional<double> marked() const { return _marked; }

signals:
    // A tick was clicked: the packet captured at `monotonic_s`.
    void packet_clicked(double monotonic_s);

private:
    void _on_mouse_move(QMouseEvent* event);
    void _on_mouse_press(QMouseEvent* event);

    QCustomPlot* _plot;
    Source _packets;
    QCPAxisRect* _rect;
    QCPMarginGroup* _margins;
    PacketLanePlottable* _plottable;
    QCPItemStraightLine* _mark_line;
    std::optional<double> _marked;
    bool _visible = true;
};
