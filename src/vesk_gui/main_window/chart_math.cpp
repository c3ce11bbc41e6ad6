/*
 * Stateless helpers for the real-time chart. They map a combo index to a series and its unit, and
 * decide when the axes rescale, returning nullopt to keep the present range so small changes do
 * not rescale every redraw. They also pad the time axis, choose and label time ticks for the live
 * and overview charts (tick_label_map then blanks crowded or repeated labels), thin samples to a
 * min/max pair per column, find the sample nearest a time, and place and format the crosshair
 * read-out. Callers pass the present ranges and sizes and apply what comes back.
 */
#include "vesk_gui/main_window/chart_math.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace chart {

Series series_at(int combo_index) {
    // Negative indices and those past Series::None give None; other indices are cast in enum
    // order.
    if (combo_index < 0 || combo_index > static_cast<int>(Series::None)) return Series::None;
    return static_cast<Series>(combo_index);
}

QString series_unit(Series series) {
    switch (series) {
        case Series::Voltage: return "V";
        case Series::Current: return "A";
        case Series::Power: return "W";
        case Series::Resistance: return QStringLiteral("Ω");
        case Series::None: break;
    }
    return {};
}

std::optional<double> voltage_axis_top(double window_max, double present_top) {
    // Zero, negative and NaN maxima keep the axis; NaN fails the comparison.
    if (!(window_max > 0)) return std::nullopt;
    // E.g. a maximum of 4.2 V gives 6 V, 12 V gives 14 V, and 29 V is capped at 30 V.
    const double target = window_max <= 6 ? 6.0 : std::min(window_max + 2, 30.0);
    // A target within 1 V of the present top keeps the axis.
    if (std::abs(target - present_top) > 1.0) return target;
    return std::nullopt;
}

std::optional<double> current_axis_top(double window_max, double present_top) {
    if (!(window_max > 0)) return std::nullopt;
    // E.g. 0.3 A gives 1 A, 2 A gives 2.5 A, 5 A gives 6 A.
    const double target = window_max <= 0.5 ? 1.0 : window_max <= 3 ? window_max + 0.5 : window_max + 1;
    const double d = std::abs(target - present_top);
    // Growth of more than 0.05 A applies at once, while shrinking needs more than 0.3 A, so the
    // axis widens quickly and narrows slowly.
    if ((target > present_top && d > 0.05) || (target < present_top && d > 0.3)) return target;
    return std::nullopt;
}

std::optional<Range> fitted_axis_range(double window_min, double window_max, Range present) {
    if (!std::isfinite(window_min) || !std::isfinite(window_max)) return std::nullopt;
    const double lower = std::min(0.0, window_min);
    const double span = window_max - lower;
    // The lower edge always includes zero; e.g. data 2 to 10 give 0 to 11. Data all at zero give
    // span 0 and the range −1 to 1.
    const Range target{span > 0 ? lower : lower - 1, span > 0 ? window_max + 0.1 * span : lower + 1};
    const bool outside = window_max > present.upper || window_min < present.lower;
    // Rescales when the data leave the present range or fill less than half of it; e.g. a range of
    // 0 to 20 holding a span of 8 is loose.
    const bool loose = span < 0.5 * present.size();
    if (outside || loose) return target;
    return std::nullopt;
}

Range padded_x_range(double first, double last, double view_width_px, Range present) {
    const double span = last - first;
    if (span == 0) {
        // A single instant keeps the present width centred on it, or 1 s if the present range has
        // no width.
        const double keep = present.size() > 0 ? present.size() : 1.0;
        return {first - keep / 2, first + keep / 2};
    }
    // A narrow view gets relatively more room at its edges: 1/sqrt(width), between 2 % and 10 %.
    const double share = view_width_px > 0 ? std::clamp(1.0 / std::sqrt(view_width_px), 0.02, 0.1) : 0.02;
    return {first - share * span, last + share * span};
}

QString time_tick_label(double position, std::optional<double> first_point_time, int decimals) {
    // Tenths are rounded (a tick at 0.1 s steps lies a hair off its decimal); whole seconds are cut.
    const long long scale = decimals > 0 ? 10 : 1;
    // E.g. 75.46 with decimals gives 755 tenths and "01:15.5"; without decimals 75.9 becomes 75
    // and "01:15". Any decimals above zero still print one digit.
    const long long units = decimals > 0 ? std::llround(position * scale) : static_cast<long long>(std::trunc(position));
    // The sign is printed separately from the magnitude; e.g. −5.5 with decimals gives "-00:05.5".
    const long long a = std::llabs(units / scale);
    const long long hours = a / 3600, minutes = (a % 3600) / 60, seconds = a % 60;
    // Written into one buffer: the labels of a moving time axis are made anew at every redraw.
    char text[64];
    int n = units < 0 ? std::snprintf(text, sizeof text, "-") : 0;
    // Hours appear only when nonzero; e.g. 3725 s gives "01:02:05".
    n += hours > 0 ? std::snprintf(text + n, sizeof text - n, "%02lld:%02lld:%02lld", hours, minutes, seconds)
                   : std::snprintf(text + n, sizeof text - n, "%02lld:%02lld", minutes, seconds);
    if (decimals > 0) n += std::snprintf(text + n, sizeof text - n, ".%lld", std::llabs(units % scale));
    QString label = QString::fromLatin1(text, n);
    // The star marks the tick within 0.1 s of the first point's time.
    if (first_point_time && std::abs(position - *first_point_time) < 0.1) label.prepend(QStringLiteral("★"));
    return label;
}

namespace {

// Index of the interval nearest to `ideal`, the smaller one on a tie.
template <std::size_t N>
std::size_t nearest_interval(const std::array<double, N>& intervals, double ideal) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < N; ++i)
        if (std::abs(intervals[i] - ideal) < std::abs(intervals[best] - ideal)) best = i;
    return best;
}

bool near_span(double t, double x0, double x1) {
    const double margin = 0.1 * (x1 - x0);
    // Accepts times within 10 % of the span outside it; e.g. a span of 0 to 100 accepts −10 to
    // 110.
    return t >= x0 - margin && t <= x1 + margin;
}

std::vector<Tick> labelled(std::vector<double> positions, std::optional<double> first_point_time, int decimals = 0) {
    // Sorted so the first point's position falls in order among the interval ticks.
    std::sort(positions.begin(), positions.end());
    std::vector<Tick> ticks;
    ticks.reserve(positions.size());
    for (double p : positions) ticks.push_back({p, time_tick_label(p, first_point_time, decimals)});
    return ticks;
}

QStringView without_star(const QString& label) {
    return label.startsWith(QStringLiteral("★")) ? QStringView(label).mid(1) : QStringView(label);
}

bool contains(const std::vector<double>& positions, double p) {
    return std::find(positions.begin(), positions.end(), p) != positions.end();
}

}  // namespace

QMap<double, QString> tick_label_map(const std::vector<Tick>& ticks, double min_label_gap) {
    const auto starred = std::find_if(ticks.begin(), ticks.end(),
                                      [](const Tick& t) { return t.label.startsWith(QStringLiteral("★")); });
    QMap<double, QString> map;
    std::vector<QStringView> shown;
    // The starred label, star removed, counts as shown first, so an interval tick with the same
    // text is blanked.
    if (starred != ticks.end()) shown.push_back(without_star(starred->label));
    for (const Tick& tick : ticks) {
        // Compared by address: the starred tick itself always keeps its label.
        if (starred != ticks.end() && &tick == &*starred) {
            map.insert(tick.position, tick.label);
            continue;
        }
        const bool crowded = starred != ticks.end() && std::abs(tick.position - starred->position) < min_label_gap;
        // Two ticks within one second (the range's end just after a whole-second tick) would print
        // the same time twice.
        const bool repeated = std::find(shown.begin(), shown.end(), without_star(tick.label)) != shown.end();
        // A crowded or repeated tick keeps its position but gets an empty label.
        map.insert(tick.position, crowded || repeated ? QString() : tick.label);
        if (!crowded && !repeated) shown.push_back(without_star(tick.label));
    }
    return map;
}

std::vector<Tick> live_time_ticks(double x0, double x1, double view_width_px, std::optional<double> first_point_time) {
    if (!std::isfinite(x0) || !std::isfinite(x1) || x1 < x0) return {};
    static constexpr std::array<double, 18> INTERVALS{1,   2,   3,   5,   10,  15,  20,  30,   45,
                                                      60,  90,  120, 180, 300, 600, 900, 1800, 3600};
    // Zoomed in to a few seconds, whole seconds would leave one or two labels, or repeat one.
    static constexpr std::array<double, 5> SUB_SECOND{0.1, 0.2, 0.5, 1, 2};
    const double span = x1 - x0;
    // One tick per 50 px with at least 3, or 5 when the width is unknown, and never more than 8;
    // e.g. 300 px gives 6.
    const int max_ticks = view_width_px > 0 ? std::max(3, static_cast<int>(std::floor(view_width_px / 50))) : 5;
    const std::size_t target = static_cast<std::size_t>(std::min(max_ticks, 8));

    const auto pick = [&](const auto& intervals) {
        // E.g. a span of 60 s with target 6: the ideal 10 s is chosen, and 60 / 10 = 6 is neither
        // above 6 nor below 2, so 10 s stays.
        std::size_t k = nearest_interval(intervals, span / static_cast<double>(target));
        // Too many ticks move to the next coarser interval; fewer than two move to the next finer.
        if (span / intervals[k] > static_cast<double>(target)) {
            if (k + 1 < intervals.size()) ++k;
        } else if (span / intervals[k] < 2 && k > 0) {
            --k;
        }
        return intervals[k];
    };
    const double major = span < SUB_SECOND_SPAN_S ? pick(SUB_SECOND) : pick(INTERVALS);

    std::vector<double> positions{x0};
    if (first_point_time && near_span(*first_point_time, x0, x1) && !contains(positions, *first_point_time))
        positions.push_back(*first_point_time);
    // Ticks are counted from x0, not from round multiples, and the first point's time counts
    // towards the target.
    for (int n = 1; x0 + n * major <= x1 && positions.size() < target; ++n) positions.push_back(x0 + n * major);
    // With only two positions a midpoint is added, so at least three labels show.
    if (positions.size() == 2) positions.insert(positions.begin() + 1, (positions[0] + positions[1]) / 2);
    // The end x1 gets a tick when the gap after the last tick exceeds 30 % of the interval.
    if (positions.size() < target && x1 - positions.back() > 0.3 * major) positions.push_back(x1);
    // Sub-second intervals print tenths.
    return labelled(std::move(positions), first_point_time, major < 1 ? 1 : 0);
}

std::vector<Tick> overview_time_ticks(double t0, double t1, double width_px, std::optional<double> first_point_time) {
    const double span = t1 - t0;
    if (!std::isfinite(span) || span <= 0) return {};
    static constexpr std::array<double, 12> INTERVALS{5, 10, 15, 30, 60, 120, 180, 300, 600, 900, 1800, 3600};
    const double w = width_px > 0 ? width_px : 400;
    // Narrower charts get more pixels per label; e.g. 250 px at 80 px each allows 3 ticks.
    const double per_label = w < 300 ? 80 : w < 500 ? 70 : 60;
    const int max_ticks = std::max(3, static_cast<int>(std::floor(w / per_label)));

    std::size_t k = nearest_interval(INTERVALS, span / max_ticks);
    // E.g. a span of 600 s at 400 px: 70 px per label allows 5, the ideal 120 s is chosen, and 5 +
    // 1 = 6 ticks are not above 6, so 120 s stays.
    if (std::floor(span / INTERVALS[k]) + 1 > 1.2 * max_ticks && k + 1 < INTERVALS.size()) ++k;
    const double interval = INTERVALS[k];
    // At most 5 positions, however wide the chart.
    const std::size_t limit = static_cast<std::size_t>(std::min(max_ticks, 5));

    std::vector<double> positions{t0};
    if (first_point_time && near_span(*first_point_time, t0, t1) && !contains(positions, *first_point_time))
        positions.push_back(*first_point_time);
    for (int n = 1; t0 + n * interval <= t1 && positions.size() < limit; ++n) positions.push_back(t0 + n * interval);
    if (positions.size() < limit && t1 - positions.back() > 0.3 * interval) positions.push_back(t1);
    std::sort(positions.begin(), positions.end());
    // Duplicates are removed, which happens when the first point's time falls exactly on an
    // interval tick.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return labelled(std::move(positions), first_point_time);
}

std::vector<QPointF> min_max_columns(std::span<const double> times, std::span<const double> values,
                                     std::size_t columns) {
    const std::size_t n = std::min(times.size(), values.size());
    std::vector<QPointF> out;
    columns = std::max<std::size_t>(columns, 1);
    // With at most two samples per column there is nothing to thin, so the points are copied as
    // they are.
    if (n <= 2 * columns) {
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.emplace_back(times[i], values[i]);
        return out;
    }
    out.reserve(2 * columns);
    for (std::size_t c = 0; c < columns; ++c) {
        // Integer division splits the samples evenly; e.g. 10 samples in 3 columns give [0, 3),
        // [3, 6), [6, 10).
        const std::size_t begin = n * c / columns;
        const std::size_t end = n * (c + 1) / columns;
        std::size_t lo = begin, hi = begin;
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (values[i] < values[lo]) lo = i;
            if (values[i] > values[hi]) hi = i;
        }
        // Minimum and maximum are emitted in time order so the line never runs backwards; a flat
        // column gives one point.
        const std::size_t a = std::min(lo, hi), b = std::max(lo, hi);
        out.emplace_back(times[a], values[a]);
        if (b != a) out.emplace_back(times[b], values[b]);
    }
    return out;
}

std::optional<std::size_t> nearest_index(std::span<const double> times, double x) {
    if (times.empty()) return std::nullopt;
    // The binary search needs the times in ascending order.
    const auto it = std::lower_bound(times.begin(), times.end(), x);
    if (it == times.begin()) return 0;
    if (it == times.end()) return times.size() - 1;
    const std::size_t after = static_cast<std::size_t>(it - times.begin());
    // The earlier of two equally near samples wins, as does the first of equal times.
    const std::size_t before = static_cast<std::size_t>(
        std::lower_bound(times.begin(), it, *(it - 1)) - times.begin());
    // before is the first sample equal to the one just below x; e.g. times 1, 2, 2, 4 and x = 3
    // give after = 3 and before = 1, both 1 s away, so index 1 wins.
    return x - times[before] <= times[after] - x ? before : after;
}

QString sample_time_of_day(double wall_now, double monotonic_now, double origin, double sample_time) {
    // The sample was taken monotonic_now − (origin + sample_time) seconds ago; e.g. wall 1000,
    // monotonic 50, origin 10 and sample 30 give 1000 − 10 = 990.
    const double taken = wall_now - (monotonic_now - (origin + sample_time));
    // floor rounds towards the earlier millisecond, before the value is formatted in local time.
    const auto ms = static_cast<qint64>(std::floor(taken * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms).toString("HH:mm:ss.zzz");
}

namespace {

// The crosshair read-out is part of the real-time graph and shares its catalogue context.
struct GraphText {
    // tr here looks up strings in the RealtimeGraph context.
    Q_DECLARE_TR_FUNCTIONS(RealtimeGraph)
};

}  // namespace

QString crosshair_text(const QString& time_of_day, double voltage, double current) {
    // Power is the product of the two shown values, not a value taken from the power series.
    return GraphText::tr("时间: %1\n电压: %2V\n电流: %3A\n功率: %4W")
        .arg(time_of_day)
        .arg(voltage, 0, 'f', 3)
        .arg(current, 0, 'f', 3)
        .arg(voltage * current, 0, 'f', 3);
}

LabelPlacement crosshair_label_position(double x, double y, Range xr, Range yr) {
    double lx = x + 0.02 * xr.size();
    double ly = y + 0.05 * yr.size();
    // The label moves to the left of the point when it would start in the rightmost 15 % of the x
    // range; a label above or below the y range is pulled back 5 % inside it.
    const bool flip = lx > xr.upper - 0.15 * xr.size();
    if (flip) lx = x - 0.02 * xr.size();
    if (ly > yr.upper)
        ly = yr.upper - 0.05 * yr.size();
    else if (ly < yr.lower)
        ly = yr.lower + 0.05 * yr.size();
    return {{lx, ly}, flip};
}

}  // namespace chart
