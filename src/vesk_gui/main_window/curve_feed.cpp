/*
 * Mirrors one series of the live history in a QCustomPlot graph. sync compares the history's
 * generation, the chosen series and the count of samples appended since start-up with what it saw
 * last. When all still agree it only trims the curve's front and appends the fresh tail; otherwise
 * it rebuilds the whole curve. window then scans the newest points for the axis ranges.
 */
#include "vesk_gui/main_window/curve_feed.h"

#include <algorithm>

#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/sample_ingest.h"

namespace {

// None gives an empty span.
std::span<const double> values_of(const RealtimeData::Reader& data, chart::Series series) {
    switch (series) {
        case chart::Series::Voltage: return data.voltages();
        case chart::Series::Current: return data.currents();
        case chart::Series::Power: return data.powers();
        case chart::Series::Resistance: return data.resistances();
        case chart::Series::None: break;
    }
    return {};
}

// With skip_open the OPEN_R samples are dropped, so a resistance curve can hold fewer points than
// the history.
QVector<QCPGraphData> points(std::span<const double> times, std::span<const double> values, bool skip_open) {
    QVector<QCPGraphData> out;
    out.reserve(static_cast<qsizetype>(times.size()));
    for (std::size_t i = 0; i < times.size(); ++i)
        if (!skip_open || values[i] != OPEN_R) out.append(QCPGraphData(times[i], values[i]));
    return out;
}

}  // namespace

bool CurveFeed::sync(const RealtimeData::Reader& data, chart::Series series) {
    const auto times = data.times();
    const auto values = values_of(data, series);
    const bool skip_open = series == chart::Series::Resistance;
    // Samples appended since the last sync: with 1050 appended now and 1000 then, 50 are fresh.
    const unsigned long long fresh = data.appended_total() - _appended;
    // If more arrived than the history holds, for example 1200 fresh with 1000 held, the fresh
    // samples are not all in the history, so the curve is rebuilt.
    const bool extendable = _series == series && _generation == data.generation() && fresh <= times.size();
    _series = series;
    _generation = data.generation();
    _appended = data.appended_total();
    if (!extendable) {
        _rebuild(times, values, skip_open);
        return true;
    }
    if (fresh == 0) return false;
    auto curve = _graph->data();
    // What left the history is older than its oldest entry; dropping it from the front only moves
    // the container's start.
    if (!times.empty()) curve->removeBefore(times.front());
    // Index of the first fresh sample: with 1000 held and 50 fresh, samples 950 to 999 are
    // appended.
    const std::size_t from = times.size() - fresh;
    curve->add(points(times.subspan(from), values.subspan(from), skip_open), false);
    return true;
}

void CurveFeed::_rebuild(std::span<const double> times, std::span<const double> values, bool skip_open) {
    // The history is in time order unless its clock was restarted without a clear; checking is far
    // cheaper than sorting ten million points.
    const bool sorted = std::is_sorted(times.begin(), times.end());
    _graph->data()->set(points(times, values, skip_open), sorted);
}

void CurveFeed::clear() {
    _graph->data()->clear();
    // Resetting the series makes the next sync rebuild, whatever the generation says.
    _series.reset();
}

std::optional<CurveFeed::Window> CurveFeed::window(std::size_t length) const {
    const auto curve = _graph->data();
    const int n = curve->size();
    if (n == 0) return std::nullopt;
    // With `length` above the curve's size the window starts at the first point. Because skipped
    // open-circuit samples are absent, the window covers points of the curve, not samples of the
    // history.
    const int start = std::max(0, n - static_cast<int>(length));
    Window w{curve->at(start)->key, curve->at(n - 1)->key, curve->at(start)->value, curve->at(start)->value};
    for (int i = start + 1; i < n; ++i) {
        w.max = std::max(w.max, curve->at(i)->value);
        w.min = std::min(w.min, curve->at(i)->value);
    }
    return w;
}
