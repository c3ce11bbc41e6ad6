#pragma once
// The live chart's computations, free of widgets: axis ranges, time-axis ticks and labels, the
// overview's min/max decimation, the crosshair's read-out and nearest-sample lookup.

#include <QMap>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace chart {

// The series of the chart's two selectors, in the order of their items (matched by index, since
// the item texts are translated).
enum class Series { Voltage = 0, Current = 1, Power = 2, Resistance = 3, None = 4 };
Series series_at(int combo_index);
// Axis unit: "V", "A", "W", "Ω"; empty for None.
QString series_unit(Series series);

struct Range {
    double lower;
    double upper;
    double size() const { return upper - lower; }
};

// Voltage axis: a new top (the range then runs from 0) or no value to keep the present one. Tops of
// 6 V and below show 0-6 V, above that 2 V headroom up to 30 V; a change of 1 V or less is ignored.
std::optional<double> voltage_axis_top(double window_max, double present_top);
// Current axis: grows past 0.05 A, shrinks only past 0.3 A, so a wavering current does not make the
// axis jump.
std::optional<double> current_axis_top(double window_max, double present_top);
// Any other series: a range from 0 (or below, for negative values) with a tenth of headroom, taken
// when the window leaves the present range or fills less than half of it.
std::optional<Range> fitted_axis_range(double window_min, double window_max, Range present);

// The x-range that shows [first, last] with the chart's padding on each side (a share of the span
// that shrinks as the view widens). A zero span keeps the present span, centred on `first`.
Range padded_x_range(double first, double last, double view_width_px, Range present);

struct Tick {
    double position;
    QString label;
    bool operator==(const Tick&) const = default;
};
// Elapsed time at a tick: "MM:SS" or "HH:MM:SS" of the whole seconds (truncated toward zero),
// "-" before it below -1 s, "★" in front within 0.1 s of the first displayed sample. With
// `decimals` 1 the tenths follow ("00:01.3", rounded to the nearest tenth).
QString time_tick_label(double position, std::optional<double> first_point_time, int decimals = 0);
// Spans of the live axis below this many seconds are ticked in fractions of a second.
inline constexpr double SUB_SECOND_SPAN_S = 3.0;
// Ticks of the live chart's time axis for the x-range [x0, x1] in a view `view_width_px` wide; empty
// when the range is not finite (the axis then keeps its ticks). Labels carry tenths when the
// interval is below a second.
std::vector<Tick> live_time_ticks(double x0, double x1, double view_width_px, std::optional<double> first_point_time);
// The labels an axis prints at the ticks. A tick whose label would print over the ★ label (its
// position closer than `min_label_gap`, in the axis' units) keeps its place but not its text: the
// first displayed sample usually lies just after the range's start, and both ticks are kept. A
// label repeating one printed already (the ★ label's time, or a neighbour's within the same
// second) is left out the same way.
QMap<double, QString> tick_label_map(const std::vector<Tick>& ticks, double min_label_gap);
// Ticks of the overview strip for its time span [t0, t1] in a strip `width_px` wide; empty without
// a span.
std::vector<Tick> overview_time_ticks(double t0, double t1, double width_px, std::optional<double> first_point_time);

// The overview's points of one series: the samples split into `columns` runs of consecutive
// samples (one per pixel column), and of each run its minimum and maximum in time order, so a spike
// of a single sample still shows however long the history. All samples when they fit.
std::vector<QPointF> min_max_columns(std::span<const double> times, std::span<const double> values,
                                     std::size_t columns);
// The strip shows nothing until the history holds more than this many samples.
inline constexpr std::size_t OVERVIEW_MIN_SAMPLES = 10;

// Index of the entry of the ascending `times` nearest to `x`, the earlier one on a tie; no value
// for an empty history.
std::optional<std::size_t> nearest_index(std::span<const double> times, double x);
// Local time of day, "HH:MM:SS.mmm" (milliseconds truncated), at which a sample `sample_time`
// seconds after the monotonic `origin` was taken, given the wall clock (seconds since the epoch)
// and the monotonic clock read now.
QString sample_time_of_day(double wall_now, double monotonic_now, double origin, double sample_time);
// The crosshair's four lines.
QString crosshair_text(const QString& time_of_day, double voltage, double current);
// Where the read-out goes for the mouse at (x, y) in the given view ranges: its bottom-left corner
// right of and above the mouse, or, near the right edge, its bottom-right corner left of the mouse;
// kept inside vertically.
struct LabelPlacement {
    QPointF anchor;
    bool left_of_mouse;
};
LabelPlacement crosshair_label_position(double x, double y, Range x_range, Range y_range);

}  // namespace chart
