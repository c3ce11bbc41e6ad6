/*
 * Shows one recorded session in a non-modal window that deletes itself on close, with the chart
 * above the packet table. open() starts _loader, and a timer polls its progress. _on_loaded
 * decodes the packets once, hands the table half to the packet model and the lane half to the
 * chart, then enables the controls. Markers on the chart drive the A–B statistics and can serve as
 * an overlay's alignment point. A second loader reads an overlay session, whose time shift comes
 * from the alignment choice. Table rows and lane ticks select each other through the packet's
 * time.
 */
#include "vesk_gui/windows/session_viewer.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include "sessions/session_summary.h"
#include "vesk_custom/custom_title_bar.h"
#include "vesk_custom/theme_notifier.h"
#include "vesk_gui/shell/packet_lane.h"
#include "vesk_gui/windows/session_chart.h"
#include "vesk_gui/windows/session_loader.h"
#include "vesk_gui/windows/session_packet_model.h"
#include "vesk_gui/windows/session_packets.h"

namespace {

// The bar counts in thousandths, so a fraction of 0.4567 shows as 456.
constexpr int PROGRESS_STEPS = 1000;
constexpr int PROGRESS_POLL_MS = 100;
// Line numbers of malformed rows named in the status; the count says how many there are.
constexpr std::size_t LINES_NAMED = 10;
// A packet chosen in the table is shown with this much of the session around it, in seconds.
constexpr double PACKET_VIEW_S = 2;

QString number(double value) { return QString::number(value, 'f', 6); }

// With count 12 and twelve listed lines gives "l1, …, l10, …"; count 3 gives just the three
// numbers.
QString line_list(const MalformedRows& malformed) {
    QStringList lines;
    for (std::size_t i = 0; i < std::min(LINES_NAMED, malformed.lines.size()); ++i)
        lines << QString::number(malformed.lines[i]);
    // The ellipsis appears whenever the count exceeds the numbers shown, including when fewer
    // lines were recorded than counted.
    if (malformed.count > static_cast<std::uint64_t>(lines.size())) lines << "…";
    return lines.join(", ");
}

}  // namespace

SessionViewer::SessionViewer(QWidget* parent) : FramelessDialog(parent) {
    // Its own top-level window despite the parent; on close, its child loaders are destroyed too,
    // and their destructors join any reading thread.
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    _title_bar = new CustomTitleBar(this, tr("会话查看器"));
    _title_bar->set_theme(ThemeNotifier::instance().base());
    setTitleBar(_title_bar);

    auto* layout = new QVBoxLayout(this);
    // The top margin leaves room for the frameless title bar.
    layout->setContentsMargins(8, FramelessTitleBar::kHeight + 4, 8, 8);
    _metadata = new QLabel(this);
    _metadata->setWordWrap(true);
    _metadata->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_metadata);

    auto* progress_row = new QHBoxLayout();
    _progress = new QProgressBar(this);
    _progress->setRange(0, PROGRESS_STEPS);
    _cancel = new QPushButton(tr("取消"), this);
    progress_row->addWidget(_progress, 1);
    progress_row->addWidget(_cancel);
    layout->addLayout(progress_row);

    auto* tools = new QHBoxLayout();
    auto* fit = new QPushButton(tr("全部"), this);
    fit->setToolTip(tr("显示整个会话"));
    auto* clear_markers = new QPushButton(tr("清除标记"), this);
    clear_markers->setToolTip(tr("单击图表放置标记 A 和 B（Esc 清除）"));
    _overlay_button = new QPushButton(tr("叠加"), this);
    _overlay_button->setToolTip(tr("在此会话上叠加另一个会话的电压或电流曲线"));
    _overlay_channel = new QComboBox(this);
    _overlay_channel->addItems({tr("电压"), tr("电流")});
    _alignment = new QComboBox(this);
    _remove_overlay = new QPushButton(tr("移除叠加"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{fit, clear_markers, _overlay_button})
        tools->addWidget(w);
    tools->addWidget(_overlay_channel);
    tools->addWidget(_alignment, 1);
    tools->addWidget(_remove_overlay);
    layout->addLayout(tools);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    _chart = new SessionChart(splitter);
    _packet_table = new QTableView(splitter);
    _packets = new SessionPacketModel(this);
    _packet_table->setModel(_packets);
    _packet_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _packet_table->horizontalHeader()->setStretchLastSection(true);
    _packet_table->verticalHeader()->hide();
    splitter->addWidget(_chart);
    splitter->addWidget(_packet_table);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    _statistics = new QLabel(this);
    _statistics->setWordWrap(true);
    _statistics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_statistics);
    _status = new QLabel(this);
    _status->setWordWrap(true);
    _status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_status);

    _loader = new SessionLoader(this);
    // Separate loaders, because start() stops only its own loader's reading: picking an overlay
    // never cancels the base reading.
    _overlay_loader = new SessionLoader(this);
    _progress_timer = new QTimer(this);
    connect(_progress_timer, &QTimer::timeout, this, [this] {
        // The bar follows the base reading while it runs, else the overlay's.
        const SessionLoader* active = _loader->running() ? _loader : _overlay_loader;
        _progress->setValue(static_cast<int>(active->progress() * PROGRESS_STEPS));
    });
    connect(_cancel, &QPushButton::clicked, this, [this] {
        // One Cancel button stops whichever reading is running.
        _loader->cancel();
        _overlay_loader->cancel();
    });
    connect(_loader, &SessionLoader::loaded, this, &SessionViewer::_on_loaded);
    connect(_loader, &SessionLoader::failed, this, &SessionViewer::_show_failure);
    connect(_loader, &SessionLoader::cancelled, this, [this] { _show_failure(tr("已取消打开。")); });
    connect(_overlay_loader, &SessionLoader::loaded, this, &SessionViewer::_on_overlay_loaded);
    // Both load handlers stop the timer themselves; these cover the other two outcomes of each
    // loader.
    for (SessionLoader* loader : {_loader, _overlay_loader}) {
        connect(loader, &SessionLoader::failed, this, [this] { _progress_timer->stop(); });
        connect(loader, &SessionLoader::cancelled, this, [this] { _progress_timer->stop(); });
    }
    connect(_overlay_loader, &SessionLoader::failed, this, [this](const QString& message) {
        _progress->hide();
        _cancel->hide();
        // Keeps the base session's status and appends the reason; _session is set by _on_loaded,
        // the only place that enables the overlay button.
        _status->setText(_status_of(*_session) + "\n" + tr("叠加失败：") + message);
    });
    connect(_overlay_loader, &SessionLoader::cancelled, this, [this] {
        _progress->hide();
        _cancel->hide();
    });

    connect(fit, &QPushButton::clicked, _chart, &SessionChart::fit);
    connect(clear_markers, &QPushButton::clicked, _chart, &SessionChart::remove_markers);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, _chart,
            &SessionChart::remove_markers);
    connect(_chart, &SessionChart::markers_changed, this, [this] {
        _update_statistics();
        _update_overlay();  // an overlay aligned at marker A follows it
    });
    connect(_overlay_button, &QPushButton::clicked, this, &SessionViewer::_choose_overlay);
    connect(_overlay_channel, &QComboBox::currentIndexChanged, this, &SessionViewer::_update_overlay);
    connect(_alignment, &QComboBox::currentIndexChanged, this, &SessionViewer::_update_overlay);
    // Removing the overlay shrinks the alignment list back to start alignment alone.
    connect(_remove_overlay, &QPushButton::clicked, this, [this] {
        _overlay.reset();
        _chart->clear_overlay();
        _remove_overlay->setEnabled(false);
        _fill_alignment();
    });
    // Centres a PACKET_VIEW_S window on the packet: a packet at 10.0 s shows 9.0 to 11.0.
    connect(_packet_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                const RecordedPacket* p = _packets->packet(current.row());
                if (!p) return;
                _chart->packet_lane()->mark(p->time);
                _chart->set_view(p->time - PACKET_VIEW_S / 2, p->time + PACKET_VIEW_S / 2);
            });
    // The lane's packets are the table's rows, in the same order. A tick was clicked where the user
    // was looking: the row is selected, the view stays.
    connect(_chart->packet_lane(), &PacketLane::packet_clicked, this, [this](double time) {
        const auto index = _chart->packets().find(time);
        if (!index) return;
        // Selecting the row fires currentRowChanged, which would zoom to the packet, so the view
        // is saved here and restored after.
        const QCPRange view = _chart->plot()->xAxis->range();
        _packet_table->selectRow(static_cast<int>(*index));
        _chart->set_view(view.lower, view.upper);
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, this, [this](const QString&, const QString& base) {
        _title_bar->set_theme(base);
        _chart->apply_colors();
    });

    // Disabled until a session has loaded, since their handlers read _session.
    _session_controls = {fit, clear_markers, _overlay_button, _overlay_channel};
    for (QWidget* w : _session_controls) w->setEnabled(false);
    _remove_overlay->setEnabled(false);
    _fill_alignment();
    resize(1200, 800);
}

void SessionViewer::open(const QString& file) {
    _file_name = QFileInfo(file).fileName();
    _title_bar->set_name(tr("会话查看器") + " - " + _file_name);
    // The window title copies the custom title bar's label.
    setWindowTitle(_title_bar->label->text());
    _status->setText(tr("正在读取 %1 …").arg(_file_name));
    _progress->show();
    _cancel->show();
    _progress->setValue(0);
    _progress_timer->start(PROGRESS_POLL_MS);
    _loader->start(file);
}

void SessionViewer::_show_failure(const QString& message) {
    _progress->hide();
    _cancel->hide();
    _status->setText(tr("无法打开 %1：").arg(_file_name) + message);
    // The red colour stays until _on_loaded sets a style of its own.
    _status->setStyleSheet("color: #e74c3c;");
    emit failed(message);
}

void SessionViewer::_on_loaded(std::shared_ptr<const OpenedSession> session) {
    _progress_timer->stop();
    _progress->hide();
    _cancel->hide();
    _session = std::move(session);
    _metadata->setText(_metadata_of(*_session));
    _status->setText(_status_of(*_session));
    // Orange flags skipped malformed rows; an empty sheet clears the red left by an earlier
    // failure.
    _status->setStyleSheet(_session->data.malformed.count > 0 ? "color: #e67e22;" : "");
    // Decoded once, so the table and the lane show the same reading of every packet.
    SessionPackets packets = decode_session_packets(_session->packets.packets);
    _packets->set_session(_session, std::move(packets.table));
    // A session without packets gets the whole height for its chart.
    _packet_table->setVisible(!_session->packets.packets.empty());
    for (QWidget* w : _session_controls) w->setEnabled(true);
    _chart->set_session(_session, std::move(packets.lane));
    _update_statistics();
    emit opened();
}

QString SessionViewer::_metadata_of(const OpenedSession& session) const {
    if (!session.metadata.metadata) return tr("无元数据（较早的录制或导出文件）");
    const SessionMetadata& m = *session.metadata.metadata;
    QStringList parts;
    const auto add = [&parts](const QString& name, const std::string& value) {
        // Empty fields are left out instead of shown blank.
        if (!value.empty()) parts << name + QString::fromStdString(value);
    };
    add(tr("测试仪序列号："), m.tester_serial);
    add(tr("软件版本："), m.tester_software_version);
    add(tr("硬件版本："), m.tester_hardware_version);
    add(tr("开始时间："), m.start_time);
    if (m.period_ms > 0) parts << tr("采样周期：%1 ms").arg(m.period_ms);
    add(tr("应用版本："), m.app_version);
    add(tr("备注："), m.note);
    return parts.join("    ");
}

QString SessionViewer::_status_of(const OpenedSession& session) const {
    const SessionRows& rows = session.data.rows;
    // The duration is the last row's time minus the first's.
    QString text = tr("%1 行，时长 %2 s").arg(rows.size()).arg(number(session.last_time() - session.first_time()));
    if (session.data.malformed.count > 0)
        text += tr("；%1 行格式错误已跳过（第 %2 行）").arg(session.data.malformed.count).arg(line_list(session.data.malformed));
    text += tr("；%1 个 Qi 数据包").arg(session.packets.packets.size());
    if (session.packets.malformed.count > 0)
        text += tr("（%1 行无法读取：第 %2 行）").arg(session.packets.malformed.count).arg(line_list(session.packets.malformed));
    for (const std::string& problem : session.metadata.problems)
        text += tr("；元数据：") + QString::fromStdString(problem);
    return text;
}

// Three states: no A gives a hint, A alone gives its time, and A with B gives statistics for the
// span between them.
void SessionViewer::_update_statistics() {
    const auto a = _chart->marker_a(), b = _chart->marker_b();
    if (!_session || !a) {
        _statistics->setText(tr("单击图表放置标记 A 和 B 以查看区间统计"));
        return;
    }
    if (!b) {
        _statistics->setText(tr("A：%1 s").arg(number(*a)));
        return;
    }
    // The span is the same whichever marker lies earlier.
    const double from = std::min(*a, *b), to = std::max(*a, *b);
    const SessionRows& rows = _session->data.rows;
    const auto [first, last] = rows.rows_between(from, to);
    SummaryAccumulator sums;
    // rows_between is used as a half-open range [first, last).
    for (std::size_t i = first; i < last; ++i) sums.add(rows.row(i));
    QString text = tr("A–B：%1 s，%2 行").arg(number(to - from)).arg(sums.rows);
    if (sums.rows > 0) {
        // Averages are sums over the row count; 7200 J is 2 Wh, and 36 A·s is 10 mAh, since 1 mAh
        // is 3.6 A·s.
        const double n = static_cast<double>(sums.rows);
        const auto stats = [n](const QString& name, const ValueStats& s, const char* unit) {
            return QStringLiteral("    %1 %2 / %3 / %4 %5").arg(name, number(s.sum / n), number(s.min), number(s.max), unit);
        };
        text += stats(tr("电压 平均/最小/最大"), sums.voltage, "V") + stats(tr("电流"), sums.current, "A") +
                stats(tr("功率"), sums.power, "W") +
                tr("    能量 %1 J（%2 Wh）    电荷 %3 mAh")
                    .arg(number(sums.energy_j), number(sums.energy_j / 3600), number(sums.charge_as / 3.6));
    }
    _statistics->setText(text);
}

void SessionViewer::_choose_overlay() {
    // The dialog opens in the folder holding the base session's rows file.
    const QString folder = QString::fromStdU16String(_session->files.rows.parent_path().u16string());
    const QString file = QFileDialog::getOpenFileName(this, tr("选择叠加的会话"), folder,
                                                      tr("会话文件 (*.csv *.meta.json *.packets.jsonl)"));
    if (!file.isEmpty()) open_overlay(file);
}

void SessionViewer::open_overlay(const QString& file) {
    _progress->show();
    _cancel->show();
    _progress->setValue(0);
    _progress_timer->start(PROGRESS_POLL_MS);
    _overlay_loader->start(file);
}

void SessionViewer::_on_overlay_loaded(std::shared_ptr<const OpenedSession> overlay) {
    _progress_timer->stop();
    _progress->hide();
    _cancel->hide();
    _overlay = std::move(overlay);
    _remove_overlay->setEnabled(true);
    _fill_alignment();
    _update_overlay();
    emit overlay_shown();
}

void SessionViewer::_fill_alignment() {
    // Blocked so that rebuilding the list does not call _update_overlay at each change of index.
    const QSignalBlocker quiet(_alignment);
    const int chosen = _alignment->currentIndex();
    _alignment->clear();
    _alignment->addItem(tr("起点对齐"));
    // A marker of the overlay lines up with the base's marker of the same label, else with marker A.
    if (_overlay && _overlay->metadata.metadata)
        for (const SessionMarker& marker : _overlay->metadata.metadata->markers)
            _alignment->addItem(tr("标记对齐：%1").arg(QString::fromStdString(marker.label)));
    // The earlier choice survives if it still exists, else start alignment is chosen.
    _alignment->setCurrentIndex(chosen >= 0 && chosen < _alignment->count() ? chosen : 0);
    _alignment->setEnabled(_overlay != nullptr);
}

void SessionViewer::_update_overlay() {
    if (!_overlay) return;
    // Start alignment is the fallback whenever no marker base is found.
    double shift = overlay_shift_at_starts(*_session, *_overlay);
    const int index = _alignment->currentIndex();
    // Index 1 and up are the overlay's markers in order, since index 0 is start alignment.
    if (index > 0) {
        const SessionMarker& marker = _overlay->metadata.metadata->markers[static_cast<std::size_t>(index - 1)];
        std::optional<double> base = _chart->marker_a();
        if (_session->metadata.metadata)
            for (const SessionMarker& own : _session->metadata.metadata->markers)
                if (own.label == marker.label) base = own.time;
        if (base) shift = overlay_shift_at_marker(*base, marker.time);
        else _status->setText(_status_of(*_session) + "\n" + tr("此会话没有同名标记：请放置标记 A 作为对齐点。"));
    }
    // Item 0 of the channel box is voltage; any other index draws current.
    const auto channel = _overlay_channel->currentIndex() == 0 ? SessionChart::Channel::Voltage : SessionChart::Channel::Current;
    _chart->set_overlay(_overlay, channel, shift);
}
