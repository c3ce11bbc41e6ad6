#pragma once
// The two time markers of the live chart (A and B) and their read-out: the span between them, the
// mean, minimum and maximum of voltage, current and power over the samples between them, the
// charge and the energy, and what the Qi packets between them say (see packet_range_statistics). The markers hold times on the history's axis, so they stay on their
// samples while the chart is paused and while the history scrolls; a marker whose time has left the
// history says so. Emptying the history removes them. They also choose what "export selection"
// writes: the samples, and the decoded packets in a second file beside them.

#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>

#include <qcustomplot.h>

#include "vesk_gui/main_window/marker_statistics.h"
#include "vesk_gui/main_window/packet_range_statistics.h"

class DeviceSession;
class MarkerItem;
class RealtimeData;

class ChartMarkers : public QObject {
    Q_OBJECT
public:
    ChartMarkers(RealtimeData& data, QCustomPlot* plot, QWidget* window);

    // The session whose packets the read-out and the export include (none: samples only).
    void set_session(DeviceSession* session) { _session = session; }

    // Sets A, then B; with both set, moves the nearer one.
    void place_marker(double time);
    void remove_markers();
    bool any_marker() const;
    bool has_pair() const;
    MarkerItem* marker_a() const { return _a; }
    MarkerItem* marker_b() const { return _b; }

    // Reads the history again and updates the read-out (every chart redraw calls it, paused or not).
    void refresh();
    // The figures shown, when both markers are set.
    const std::optional<MarkerStatistics>& statistics() const { return _statistics; }
    const std::optional<PacketRangeStatistics>& packet_statistics() const { return _packet_statistics; }
    QCPItemText* readout() const { return _readout; }

    // Writes the samples between the markers as a dump file, and with a session the decoded packets
    // between them as CSV in packets_file_of(file). Throws std::runtime_error (no pair of markers,
    // or a file cannot be written).
    void export_selection(const std::filesystem::path& file) const;
    // Asks for a file and exports, telling the user the outcome.
    void on_export_selection();
    // "selection.csv" -> "selection.packets.csv"
    static std::filesystem::path packets_file_of(const std::filesystem::path& file);

private:
    void _show(bool visible);
    // Whether a placed marker lies inside the chart's time range: the read-out describes the
    // markers, and with both out of view it would float over curves it says nothing about.
    bool _marker_in_view() const;
    QString _readout_text() const;
    QStringList _packet_lines() const;
    QStringList _phase_lines(const std::vector<qi::Phase>& phases) const;
    void _export_packets(const std::filesystem::path& file) const;
    QString _place_note(const QString& name, MarkerPlace place) const;

    RealtimeData& _data;
    QCustomPlot* _plot;
    QWidget* _window;
    QCPLayer* _layer;
    MarkerItem* _a;
    MarkerItem* _b;
    QCPItemRect* _band;
    QCPItemText* _readout;
    bool _a_set = false;
    bool _b_set = false;
    unsigned long long _generation = 0;  // of the history the markers were placed on
    std::optional<MarkerStatistics> _statistics;
    std::optional<PacketRangeStatistics> _packet_statistics;
    DeviceSession* _session = nullptr;
};
