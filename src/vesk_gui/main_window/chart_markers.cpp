/*
 * Keeps two time markers on the live chart, their shaded band and a text read-out, and exports the
 * samples and packets between them. Placing or dragging a marker calls refresh, which reads the
 * history, drops both markers if the history's generation differs from the one recorded at the
 * first placement, recomputes sample and packet statistics for a pair, and repaints only the
 * "markers" layer. _show keeps the visibility of every item and the layer's buffering mode in step
 * with which markers are set. Export copies the selected columns while the history reader is held
 * and writes the files afterwards.
 */
#include "vesk_gui/main_window/chart_markers.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>

#include <cmath>
#include <mutex>
#include <vector>

#include "logging/log.h"
#include "vesk_custom/custom_message_box.h"
#include "qi/qi_text.h"
#include "storage/replace_file.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/core/record_csv.h"
#include "vesk_gui/main_window/chart_image.h"
#include "vesk_gui/main_window/marker_item.h"

namespace {

const QColor COLOR_A("#AF52DE");
const QColor COLOR_B("#E0457B");

// Bundles the reader's series with the elapsed span, last time minus start time, as the view
// marker_statistics works on; refresh builds and consumes it while the reader is still alive.
HistoryView history_view(const RealtimeData::Reader& data) {
    return {data.times(), data.voltages(), data.currents(), data.powers(), data.last_time() - data.start_time()};
}

// Fixed-point text with the given decimals; e.g. number(1.23456, 3) gives "1.235".
QString number(double value, int decimals) { return QString::number(value, 'f', decimals); }

// `head` and `items`, `per_line` items to a line; the lines after the first are indented, and a
// line broken inside the list ends with the separator's mark.
QStringList wrapped(const QString& head, const QStringList& items, qsizetype per_line, const QString& separator) {
    // The head starts the first line and the first chunk of items is appended to it, so head and
    // first items share a line.
    QStringList lines{head};
    for (qsizetype i = 0; i < items.size(); i += per_line) {
        if (i > 0) lines << QStringLiteral("    ");
        lines.back() += items.mid(i, per_line).join(separator);
        // Example: items a to h, per_line 3, separator " → ": lines are head + "a → b → c →", "
        // d → e → f →", "    g → h". A separator of only spaces adds no trailing mark.
        if (i + per_line < items.size()) lines.back() += separator.trimmed().isEmpty() ? "" : " " + separator.trimmed();
    }
    return lines;
}

}  // namespace

ChartMarkers::ChartMarkers(RealtimeData& data, QCustomPlot* plot, QWidget* window)
    : QObject(window), _data(data), _plot(plot), _window(window) {
    // Above every layer of the plot (one paint buffer holds them all); the crosshair goes above it.
    _plot->addLayer("markers");
    _layer = _plot->layer("markers");

    _band = new QCPItemRect(_plot);
    _band->setLayer(_layer);
    _band->setPen(Qt::NoPen);
    _band->setBrush(QColor(175, 82, 222, 22));
    // Both corners take x as a time in plot coordinates and y as a fraction of the axis rect, so
    // with y set to 0 and 1 in refresh the band covers the full height at any y range.
    for (QCPItemPosition* p : {_band->topLeft, _band->bottomRight}) {
        p->setTypeX(QCPItemPosition::ptPlotCoords);
        p->setTypeY(QCPItemPosition::ptAxisRectRatio);
        p->setAxes(_plot->xAxis, _plot->yAxis);
        p->setAxisRect(_plot->axisRect());
    }
    _a = new MarkerItem(_plot, "A", COLOR_A);
    _b = new MarkerItem(_plot, "B", COLOR_B);
    for (MarkerItem* m : {_a, _b}) {
        m->setLayer(_layer);
        m->setClipAxisRect(_plot->axisRect());
        // Dragging a marker recomputes the statistics and the read-out through refresh.
        connect(m, &MarkerItem::moved, this, [this] { refresh(); });
    }

    _readout = new QCPItemText(_plot);
    _readout->setLayer(_layer);
    // Axis-rect ratio coordinates keep the read-out fixed at the top-left of the plotting area
    // while the axes pan and zoom.
    _readout->position->setType(QCPItemPosition::ptAxisRectRatio);
    _readout->position->setAxisRect(_plot->axisRect());
    // Below the markers' name tags.
    _readout->position->setCoords(0.01, 0.09);
    _readout->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    _readout->setTextAlignment(Qt::AlignLeft);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(9);
    _readout->setFont(mono);
    _readout->setColor(QColor("#333333"));
    _readout->setBrush(QColor(255, 255, 255, 230));
    _readout->setPen(QPen(COLOR_A, 1));
    _readout->setPadding(QMargins(6, 4, 6, 4));
    _readout->setSelectable(false);
    // Starts hidden: no marker is set, and the layer begins in logical mode.
    _show(false);

    // The view moves while streaming, panning and zooming: the read-out follows what is in view.
    connect(_plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        // With no markers the read-out must stay hidden, so only a placed marker lets the view
        // change its visibility.
        if (any_marker()) _readout->setVisible(_marker_in_view());
    });

    // Ctrl-click places a marker where it was clicked.
    connect(_plot, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
        if (event->button() != Qt::LeftButton || !(event->modifiers() & Qt::ControlModifier)) return;
        // Clicks on axes, labels or margins are ignored, so pixelToCoord only converts points
        // inside the plotting area.
        if (!_plot->axisRect()->rect().contains(event->position().toPoint())) return;
        place_marker(_plot->xAxis->pixelToCoord(event->position().x()));
    });
}

bool ChartMarkers::any_marker() const { return _a_set || _b_set; }
bool ChartMarkers::has_pair() const { return _a_set && _b_set; }

void ChartMarkers::place_marker(double time) {
    // A non-finite time would place a marker nowhere and spoil the statistics; it is ignored.
    if (!std::isfinite(time)) return;
    if (!any_marker()) {
        // The generation is captured only when the first marker goes down; refresh compares
        // against it, tying both markers to one history.
        _generation = _data.read().generation();
    }
    // First free marker, otherwise the nearer one, A on a tie; e.g. A at 10 s and B at 20 s: a
    // click at 15 s moves A, at 16 s moves B.
    MarkerItem* target = !_a_set                                                  ? _a
                         : !_b_set                                                ? _b
                         : std::abs(_a->time() - time) <= std::abs(_b->time() - time) ? _a
                                                                                  : _b;
    target->set_time(time);
    (target == _a ? _a_set : _b_set) = true;
    refresh();
}

void ChartMarkers::remove_markers() {
    _a_set = _b_set = false;
    // Cleared so statistics() and packet_statistics() report nothing after removal and a later
    // pair starts fresh.
    _statistics.reset();
    _packet_statistics.reset();
    _show(false);
    // Only the markers layer is redrawn; the other layers keep their buffers.
    _layer->replot();
}

void ChartMarkers::_show(bool visible) {
    _a->setVisible(visible && _a_set);
    _b->setVisible(visible && _b_set);
    _band->setVisible(visible && has_pair());
    _readout->setVisible(visible && any_marker() && _marker_in_view());
    // A paint buffer of its own while markers are shown, so dragging one repaints this layer only.
    _layer->setMode(visible && any_marker() ? QCPLayer::lmBuffered : QCPLayer::lmLogical);
}

bool ChartMarkers::_marker_in_view() const {
    const QCPRange view = _plot->xAxis->range();
    // Only set markers count: an unset marker still holds an old time that must not keep the
    // read-out visible.
    return (_a_set && view.contains(_a->time())) || (_b_set && view.contains(_b->time()));
}

void ChartMarkers::refresh() {
    // Called on every chart redraw; with no markers it returns at once.
    if (!any_marker()) return;
    bool cleared = false;
    {
        // The history reader lives only inside this block; packet statistics, text and drawing
        // come after it is released.
        const auto history = _data.read();
        // A different generation means the history was emptied or restarted after the first marker
        // was placed.
        cleared = history.generation() != _generation;
        if (!cleared && has_pair()) _statistics = marker_statistics(history_view(history), _a->time(), _b->time());
    }
    // A history emptied or restarted has a new time axis: the marked instants are gone.
    if (cleared) {
        remove_markers();
        return;
    }
    // Packet statistics are computed after the history reader is released, and only with both
    // markers and a session.
    if (has_pair() && _session) _packet_statistics = packet_range_statistics(_session->packets(), _a->time(), _b->time());
    if (has_pair()) {
        // The band's edges come from the range the statistics report, so the shading shows exactly
        // what the figures cover.
        _band->topLeft->setCoords(_statistics->from, 0);
        _band->bottomRight->setCoords(_statistics->to, 1);
    }
    // The text is built before the items are shown, and one layer replot then draws the visibility
    // and the text together.
    const QString text = _readout_text();
    _show(true);
    _readout->setText(text);
    _layer->replot();
}

QString ChartMarkers::_place_note(const QString& name, MarkerPlace place) const {
    switch (place) {
        case MarkerPlace::LeftHistory: return tr("⚠ 标记 %1 已移出数据缓冲区，只统计缓冲区内的数据").arg(name);
        case MarkerPlace::AfterNewest: return tr("标记 %1 在最新数据之后").arg(name);
        case MarkerPlace::Inside: break;
    }
    return {};
}

QString ChartMarkers::_readout_text() const {
    if (!has_pair()) {
        // With one marker, the read-out names whichever of the two is set and asks for a second
        // one.
        const MarkerItem* set = _a_set ? _a : _b;
        return tr("标记 %1: %2 s（再放一个标记以测量区间）").arg(set->name(), number(set->time(), 3));
    }
    // has_pair here means refresh has just filled _statistics from the unchanged history before
    // building this text.
    const MarkerStatistics& s = *_statistics;
    QStringList lines;
    lines << tr("A %1 s  B %2 s  Δt %3 s  %4 个样本")
                 .arg(number(_a->time(), 3), number(_b->time(), 3), number(s.delta_t, 3))
                 .arg(s.samples);
    // A series without samples prints a placeholder instead of mean, minimum and maximum.
    const auto row = [this](const QString& name, const std::optional<SeriesStatistics>& st, const QString& unit) {
        if (!st) return tr("%1  无样本").arg(name);
        return tr("%1  平均 %2  最小 %3  最大 %4")
            .arg(name, number(st->mean, 4) + " " + unit, number(st->min, 4) + " " + unit,
                 number(st->max, 4) + " " + unit);
    };
    lines << row(tr("电压"), s.voltage, "V") << row(tr("电流"), s.current, "A") << row(tr("功率"), s.power, "W");
    lines << tr("电荷 %1 mAh  能量 %2 mWh（%3 J）")
                 .arg(number(s.charge_mah(), 4), number(s.energy_mwh(), 4), number(s.energy_j, 4));
    lines << _packet_lines();
    // The notes name the marker the user placed, whichever of the two is earlier.
    const bool a_first = _a->time() <= _b->time();
    for (const auto& [name, place] : {std::pair{a_first ? "A" : "B", s.from_place}, std::pair{a_first ? "B" : "A", s.to_place}})
        if (const QString note = _place_note(name, place); !note.isEmpty()) lines << note;
    return lines.join('\n');
}

QStringList ChartMarkers::_packet_lines() const {
    if (!_packet_statistics) return {};
    const PacketRangeStatistics& p = *_packet_statistics;
    // Decodes the view's bytes as UTF-8 with an explicit length, so no terminating zero is needed.
    const auto latin = [](std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); };
    QStringList counts;
    // Types with a zero count are left out; the rest follow the packet type numbering.
    for (int type = 0; type < qi::PACKET_TYPE_COUNT; ++type)
        if (const auto n = p.per_type[static_cast<std::size_t>(type)])
            counts << latin(qi::type_abbreviation(static_cast<qi::PacketType>(type))) + " " + QString::number(n);
    // A conversation holds a dozen packet types: a few to a line keep the read-out within the chart.
    constexpr qsizetype COUNTS_PER_LINE = 6;
    // The two spaces after the total are added only when counts follow on the same line.
    QStringList lines = wrapped(tr("数据包 %1 个").arg(p.packets) + (counts.isEmpty() ? "" : "  "), counts,
                                COUNTS_PER_LINE, "  ");
    // The control error line appears only when the range held control error values.
    if (const auto& ce = p.control_errors)
        lines << tr("CE  最小 %1  平均 %2  最大 %3  |CE|>20: %4 个")
                     .arg(ce->min)
                     .arg(number(ce->mean, 1))
                     .arg(ce->max)
                     .arg(ce->beyond_20);
    if (!p.end_reasons.empty()) {
        QStringList reasons;
        for (const std::string& r : p.end_reasons) reasons << QString::fromStdString(r);
        lines << tr("结束原因: ") + reasons.join(", ");
    }
    if (!p.phases.empty()) lines << _phase_lines(p.phases);
    return lines;
}

QStringList ChartMarkers::_phase_lines(const std::vector<qi::Phase>& phases) const {
    // A long range crosses many phases (every charge cycle adds four): the read-out keeps to the
    // chart by naming the first and last few with the count between, and by wrapping the names a
    // few to a line.
    constexpr std::size_t ENDS_SHOWN = 3;
    constexpr qsizetype PER_LINE = 3;
    // Eliding fewer than three would save no room.
    const bool elide = phases.size() > 2 * ENDS_SHOWN + 2;
    QStringList names;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        if (elide && i == ENDS_SHOWN) {
            names << tr("…（%1 个）").arg(phases.size() - 2 * ENDS_SHOWN);
            // The body continues with the new i, so phases[size − 3] is added in this same pass;
            // e.g. 10 phases give indices 0, 1, 2, "…(4)", 7, 8, 9.
            i = phases.size() - ENDS_SHOWN;
        }
        const std::string_view name = qi::phase_name(phases[i]);
        names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    return wrapped(tr("阶段: "), names, PER_LINE, " → ");
}

std::filesystem::path ChartMarkers::packets_file_of(const std::filesystem::path& file) {
    std::filesystem::path packets = file;
    // The new extension is ".packets" plus the old one: "run.csv" becomes "run.packets.csv", and a
    // name without an extension becomes "run.packets".
    return packets.replace_extension(".packets" + file.extension().string());
}

void ChartMarkers::_export_packets(const std::filesystem::path& file) const {
    const PacketSpan packets = _session->packets();
    // The markers may be in either order; the packet range always runs from the earlier time to
    // the later one.
    const double from = std::min(_a->time(), _b->time()), to = std::max(_a->time(), _b->time());
    std::string text(qi::CSV_HEADER);
    text += TEXT_EOL;
    // The packets' times are on the samples' axis, so the two files line up row by time.
    for (std::size_t i = packets.first_at(from); i < packets.size() && packets[i].time <= to; ++i) {
        const TimelinePacket& p = packets[i];
        text += qi::csv_line(p.decoded(), {p.bytes.data(), p.size}, {p.time, p.wall_ms});
        text += TEXT_EOL;
    }
    // Written after the samples file, so a failure here throws with the samples file already in
    // place.
    replace_file_contents(packets_file_of(file), text);
}

void ChartMarkers::export_selection(const std::filesystem::path& file) const {
    // The message is translated text, so on_export_selection's catch can show it unchanged.
    if (!has_pair()) throw std::runtime_error(tr("请先放置两个标记").toStdString());
    std::vector<double> columns[5];
    {
        const auto history = _data.read();
        const auto t = history.times();
        // The marker times become index bounds [first, last), and each series takes subspan(first,
        // last − first) with these same bounds because all series share the sample index.
        const auto [first, last] = samples_between(t, _a->time(), _b->time());
        const std::span<const double> series[5] = {t, history.voltages(), history.currents(), history.powers(),
                                                   history.resistances()};
        // Copied under the lock, written after it, so the sample path never waits for the disk.
        for (int k = 0; k < 5; ++k) {
            const auto part = series[k].subspan(first, last - first);
            columns[k].assign(part.begin(), part.end());
        }
    }
    // The columns are in the order of DumpColumns' fields: time, voltage, current, power,
    // resistance.
    write_dump_csv(file, DumpColumns{columns[0], columns[1], columns[2], columns[3], columns[4]});
    // Without a session only the samples file is written.
    if (_session) _export_packets(file);
}

void ChartMarkers::on_export_selection() {
    try {
        // Checked here as well, so the user gets a message before any file dialog opens.
        if (!has_pair()) {
            CustomMessageBox(_window, tr("导出选区"), tr("请先放置两个标记"));
            return;
        }
        const auto name = time_stamped_name("selection_", std::time(nullptr)) + ".csv";
        const QString proposed = QString::fromStdString((start_directory() / name).string());
        const QString path = QFileDialog::getSaveFileName(_window, tr("导出选区"), proposed, "CSV Files (*.csv)");
        // An empty path means the dialog was cancelled.
        if (path.isEmpty()) return;
        export_selection(path.toStdString());
        LOG_INFO("Selection of {} samples exported to {}", _statistics ? _statistics->samples : 0, path.toStdString());
        QString saved = QFileInfo(path).fileName();
        // The packets file is listed only with a session, matching what export_selection wrote.
        if (_session) saved += "\n" + QString::fromStdString(packets_file_of(path.toStdString()).filename().string());
        CustomMessageBox(_window, tr("保存完成"), tr("数据已保存至：") + "\n" + saved);
    } catch (const std::exception& e) {
        LOG_ERROR("Exporting the selection failed: {}", e.what());
        CustomMessageBox(_window, tr("保存失败"), QString::fromStdString(e.what()));
    }
}
