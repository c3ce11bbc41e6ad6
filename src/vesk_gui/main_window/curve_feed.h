#pragma once
// Keeps a plot curve equal to one series of the live history without copying the whole history on
// every redraw: samples that arrived since the last call are appended, those that left the history
// are dropped from the front, and only a reset of the history (or another series) rebuilds it.

#include <qcustomplot.h>

#include <optional>
#include <span>

#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/main_window/chart_math.h"

class CurveFeed {
public:
    explicit CurveFeed(QCPGraph* graph) : _graph(graph) {}

    // Brings the curve up to date with `series` of the history `data` reads; resistance leaves out
    // the open-circuit samples. Returns whether the curve changed.
    bool sync(const RealtimeData::Reader& data, chart::Series series);
    // Empties the curve; the next sync rebuilds it.
    void clear();

    struct Window {
        double first_time;
        double last_time;
        double max;
        double min;
    };
    // The newest `length` points of the curve, as the chart shows them; no value when it is empty.
    std::optional<Window> window(std::size_t length) const;

    QCPGraph* graph() const { return _graph; }

private:
    void _rebuild(std::span<const double> times, std::span<const double> values, bool skip_open);

    QCPGraph* _graph;
    std::optional<chart::Series> _series;  // none: the curve holds nothing to extend
    unsigned long long _generation = 0;
    unsigned long long _appended = 0;
};
