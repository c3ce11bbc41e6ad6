/*
 * Gathers a run's samples and packets into a fixed number of time columns and paints them as a
 * chart image. Each column keeps only the voltage and current extremes and flags for the kinds of
 * packet that fell into it, so the memory used does not grow with the run's length. render scales
 * both axes to round tops, draws the grid and labels, traces voltage and current through the
 * columns, and draws a lane of packet marks with a legend.
 */
#include "station/run_chart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor VOLTAGE_COLOR(0x1f, 0x77, 0xb4);
const QColor CURRENT_COLOR(0xd6, 0x27, 0x28);
const QColor CONTROL_COLOR(0x2c, 0xa0, 0x2c);
const QColor EPT_COLOR(0x94, 0x67, 0xbd);
const QColor BAD_COLOR(0xff, 0x7f, 0x0e);
const QColor OTHER_COLOR(0x90, 0x90, 0x90);

// A round upper end for an axis: 1, 2 or 5 times a power of ten above `value`.
double nice_top(double value) {
    // Zero, negative or NaN values give 1, so the axis never divides by zero.
    if (!(value > 0)) return 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (step * magnitude >= value) return step * magnitude;
    return 10.0 * magnitude;
}

}  // namespace

// At least one column, so column_of's size() - 1 cannot underflow.
RunChart::RunChart(double duration_s, int columns) : _duration_s(duration_s), _columns(std::max(columns, 1)) {}

std::optional<std::size_t> RunChart::column_of(double time) const {
    // Times outside 0 to the duration are dropped, and so is everything when the duration is not
    // positive.
    if (time < 0 || time > _duration_s || _duration_s <= 0) return std::nullopt;
    const auto i = static_cast<std::size_t>(time / _duration_s * static_cast<double>(_columns.size()));
    // The end of the run would map one past the last column: 60 s of 60 s over 600 columns gives
    // 600, kept as 599.
    return std::min(i, _columns.size() - 1);
}

void RunChart::add_sample(const RunSample& s) {
    const auto i = column_of(s.time);
    if (!i) return;
    Column& c = _columns[*i];
    // The first sample sets both extremes; min/max against the value-initialised fields would
    // start from zero.
    if (!c.has_samples) {
        c.v_min = c.v_max = s.voltage;
        c.a_min = c.a_max = s.current;
        c.has_samples = true;
        return;
    }
    c.v_min = std::min(c.v_min, s.voltage);
    c.v_max = std::max(c.v_max, s.voltage);
    c.a_min = std::min(c.a_min, s.current);
    c.a_max = std::max(c.a_max, s.current);
}

void RunChart::add_packet(double time, const qi::DecodedPacket& p) {
    const auto i = column_of(time);
    if (!i) return;
    Column& c = _columns[*i];
    // A damaged packet is marked bad whatever its type; the other flags come only from undamaged
    // ones.
    if (damaged(p)) c.bad = true;
    else if (p.type == qi::PacketType::ControlError) c.control = true;
    else if (p.type == qi::PacketType::EndPowerTransfer) c.ept = true;
    else c.other = true;
}

QImage RunChart::render(int width, int height) const {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);

    // Margins of 60 px each side hold the voltage and current scales, 26 px on top the axis
    // titles, and 76 px below the time labels, packet lane and legend.
    const QRectF plot(60, 26, width - 120, height - 26 - 76);
    const QRectF lane(plot.left(), plot.bottom() + 30, plot.width(), 18);
    double v_top = 0, a_top = 0;
    for (const Column& c : _columns)
        if (c.has_samples) {
            v_top = std::max(v_top, c.v_max);
            a_top = std::max(a_top, c.a_max);
        }
    // 5% headroom before rounding, so a peak of 4.8 V gives 5.04 and an axis topped at 10.
    v_top = nice_top(v_top * 1.05);
    a_top = nice_top(a_top * 1.05);

    const auto x_of = [&](std::size_t column) {
        // Each column is drawn at its centre.
        return plot.left() + (static_cast<double>(column) + 0.5) / static_cast<double>(_columns.size()) * plot.width();
    };
    const auto y_of = [&](double value, double top) { return plot.bottom() - value / top * plot.height(); };

    // Grid and scales: five steps on each axis, time in seconds below.
    painter.setPen(QColor(0xdd, 0xdd, 0xdd));
    for (int i = 0; i <= 5; ++i) {
        const double y = plot.bottom() - i * plot.height() / 5;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const double x = plot.left() + i * plot.width() / 5;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    for (int i = 0; i <= 5; ++i) {
        const double y = plot.bottom() - i * plot.height() / 5;
        painter.setPen(VOLTAGE_COLOR);
        painter.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(v_top * i / 5, 'g', 3));
        painter.setPen(CURRENT_COLOR);
        painter.drawText(QRectF(plot.right() + 6, y - 8, 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(a_top * i / 5, 'g', 3));
        painter.setPen(Qt::black);
        const double x = plot.left() + i * plot.width() / 5;
        painter.drawText(QRectF(x - 40, plot.bottom() + 4, 80, 16), Qt::AlignCenter,
                         QString::number(_duration_s * i / 5, 'g', 4) + " s");
    }
    painter.setPen(Qt::black);
    painter.drawRect(plot);
    painter.setPen(VOLTAGE_COLOR);
    painter.drawText(QRectF(plot.left(), 4, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, "voltage / V");
    painter.setPen(CURRENT_COLOR);
    painter.drawText(QRectF(plot.right() - 200, 4, 200, 18), Qt::AlignRight | Qt::AlignVCenter, "current / A");

    // Traces: a line through the columns' middles (across columns no sample fell into, when samples
    // are sparser than pixels), and each column's extremes as a bar, so that a spike narrower than
    // a pixel still shows.
    const auto draw_trace = [&](const QColor& color, double top, auto low, auto high) {
        QPainterPath path;
        bool open = false;
        painter.setPen(QPen(color, 1.2));
        for (std::size_t i = 0; i < _columns.size(); ++i) {
            const Column& c = _columns[i];
            if (!c.has_samples) continue;
            const double x = x_of(i);
            // The line runs through the middle of each column's range and skips columns without
            // samples.
            const QPointF middle(x, y_of((low(c) + high(c)) / 2, top));
            if (open) path.lineTo(middle);
            else path.moveTo(middle);
            open = true;
            // The bar is drawn only when the column's extremes differ.
            if (low(c) != high(c)) painter.drawLine(QPointF(x, y_of(low(c), top)), QPointF(x, y_of(high(c), top)));
        }
        painter.drawPath(path);
    };
    draw_trace(VOLTAGE_COLOR, v_top, [](const Column& c) { return c.v_min; }, [](const Column& c) { return c.v_max; });
    draw_trace(CURRENT_COLOR, a_top, [](const Column& c) { return c.a_min; }, [](const Column& c) { return c.a_max; });

    // The packet lane, with the worst kind of each column on top.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0xbb, 0xbb, 0xbb));
    painter.drawRect(lane);
    for (std::size_t i = 0; i < _columns.size(); ++i) {
        const Column& c = _columns[i];
        // One colour per column, by precedence: checksum error, then end power transfer, then
        // control error, then other.
        const QColor* color = c.bad ? &BAD_COLOR : c.ept ? &EPT_COLOR : c.control ? &CONTROL_COLOR : c.other ? &OTHER_COLOR : nullptr;
        if (!color) continue;
        painter.setPen(QPen(*color, 2));
        painter.drawLine(QPointF(x_of(i), lane.top() + 2), QPointF(x_of(i), lane.bottom() - 2));
    }
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, lane.top(), plot.left() - 6, lane.height()), Qt::AlignRight | Qt::AlignVCenter, "packets");
    double x = lane.left();
    for (const auto& [color, label] : {std::pair{CONTROL_COLOR, "control error"}, std::pair{EPT_COLOR, "end power transfer"},
                                       std::pair{BAD_COLOR, "checksum error"}, std::pair{OTHER_COLOR, "other"}}) {
        painter.fillRect(QRectF(x, lane.bottom() + 8, 10, 10), color);
        painter.drawText(QRectF(x + 14, lane.bottom() + 5, 160, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
        // Legend entries sit 170 px apart, starting at the lane's left edge.
        x += 170;
    }
    return image;
}
