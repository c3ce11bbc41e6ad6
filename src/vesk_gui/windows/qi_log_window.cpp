/*
 * Builds the analyzer window and routes the session's two feeds through it. Each packet line from
 * packet_line becomes a coloured entry in the QiLogView. Each captured packet from packet_captured
 * is decoded, appended to the QiPacketModel and counted in QiStatistics. Table rows are held back
 * and flushed in batches by a single-shot timer, and the statistics pane is redrawn on its own
 * timer only while the window is shown. Clearing resets the model, decoder, statistics and log
 * together. The start/stop button's text follows packet_stream_changed, not its own clicks.
 */
#include "vesk_gui/windows/qi_log_window.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressDialog>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "storage/replace_file.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/shell/device_event_text.h"
#include "vesk_gui/shell/window_helpers.h"
#include "vesk_gui/windows/qi_decoded_export.h"

namespace {

// The codec writes "<time stamp>-> <bytes>" for ASK and "<time stamp><- <bytes>" for FSK. Splits at
// the first `arrow` (the blank after it is optional); false when the line has none.
bool split_packet_line(const QString& line, QLatin1String arrow, QString& stamp, QString& packet) {
    // Only the first arrow counts: for "T-> 03 05" with "->", stamp is "T" and packet is "03 05"
    // once one leading blank is dropped; a second blank would stay.
    const qsizetype at = line.indexOf(arrow);
    if (at < 0) return false;
    stamp = line.left(at);
    packet = line.mid(at + arrow.size());
    if (packet.startsWith(' ')) packet.remove(0, 1);
    return true;
}

// New rows reach the table at most this often; the statistics are redrawn at the slower pace.
constexpr int TABLE_BATCH_MS = 50;
constexpr int STATISTICS_MS = 500;

}  // namespace

// _session is held by reference, so the session must outlive the window.
QiLogWindow::QiLogWindow(DeviceSession& session, QWidget* parent) : FramelessWindow(parent), _session(session) {
    setWindowTitle(tr("Qi协议分析仪日志"));
    title_bar = new CustomTitleBar(this, tr("Qi协议分析仪日志"));
    title_bar->set_double_click_maximize_enabled(false);
    setTitleBar(title_bar);

    auto* layout = new QVBoxLayout(this);
    auto* title_space = new QLabel(this);  // keeps the content clear of the title bar
    title_space->setFixedHeight(25);
    layout->addWidget(title_space);

    auto* tools = new QHBoxLayout;
    btn_clear = new QPushButton(tr("清空日志"), this);
    btn_save = new QPushButton(tr("保存日志"), this);
    checkbox_auto_scroll = new QCheckBox(tr("自动滚动"), this);
    // Checked to match QiLogView's own default of auto-scroll on, since the toggled connection
    // below only passes on later changes.
    checkbox_auto_scroll->setChecked(true);
    btn_start_protocol = new QPushButton(tr("开启协议分析"), this);
    btn_export = new QPushButton(tr("导出解码"), this);
    btn_export->setToolTip(tr("将表中显示的解码数据包导出为 CSV 或 JSON 行文件"));
    tools->addWidget(btn_clear);
    tools->addWidget(btn_save);
    tools->addWidget(checkbox_auto_scroll);
    tools->addWidget(btn_start_protocol);
    tools->addWidget(btn_export);
    tools->addStretch();
    layout->addLayout(tools);

    tabs = new QTabWidget(this);
    tabs->setAccessibleName(tr("Qi协议分析仪日志"));
    // The decoded page is built before the connect calls below because it creates packet_table and
    // filter_edit, which those calls use.
    tabs->addTab(_build_decoded_page(), tr("解码"));
    layout->addWidget(tabs, 1);

    log_text = new QiLogView(this);
    log_text->setObjectName("log_text");
    log_text->setAccessibleName(tr("协议日志"));
    log_text->setStyleSheet("QAbstractScrollArea#log_text { background-color: #1e1e1e; color: #ffffff;"
                            " border: 1px solid #3c3c3c; }");
    tabs->addTab(log_text, tr("日志"));

    auto* status = new QHBoxLayout;
    status_label = new QLabel(tr("准备就绪"), this);
    line_count_label = new QLabel(tr("行数: ") + "0", this);
    status->addWidget(status_label);
    status->addStretch();
    status->addWidget(line_count_label);
    layout->addLayout(status);

    connect(btn_clear, &QPushButton::clicked, this, &QiLogWindow::clear_log);
    connect(btn_save, &QPushButton::clicked, this, &QiLogWindow::save_log);
    connect(btn_start_protocol, &QPushButton::clicked, this, &QiLogWindow::toggle_protocol_analysis);
    connect(btn_export, &QPushButton::clicked, this, &QiLogWindow::export_decoded);
    connect(packet_table, &QTableView::clicked, this,
            [this](const QModelIndex& index) { emit packet_activated(_row_time(index.row())); });
    connect(&_session, &DeviceSession::packet_line, this, &QiLogWindow::on_protocol_data);
    connect(&_session, &DeviceSession::packet_captured, this, &QiLogWindow::on_packet);
    connect(&_session, &DeviceSession::packet_stream_changed, this, &QiLogWindow::_on_stream_changed);
    connect(checkbox_auto_scroll, &QCheckBox::toggled, log_text, &QiLogView::set_auto_scroll);
    connect(filter_edit, &QLineEdit::textChanged, this, &QiLogWindow::apply_filter);
    // Single shot: on_packet starts it only when it is idle, so the first packet of a quiet spell
    // opens a 50 ms window and one refresh_decoded shows every packet that arrived in it.
    _table_timer.setSingleShot(true);
    _table_timer.setInterval(TABLE_BATCH_MS);
    connect(&_table_timer, &QTimer::timeout, this, &QiLogWindow::refresh_decoded);
    // The statistics tell times that go on (since the last packet, a control error overdue), so they
    // are redrawn on a timer, which runs only while the window shows them.
    _statistics_timer.setInterval(STATISTICS_MS);
    connect(&_statistics_timer, &QTimer::timeout, this, &QiLogWindow::_refresh_statistics);
    // The counter follows the view's batches: one label update per screen refresh.
    connect(log_text, &QiLogView::lines_shown, this,
            [this] { line_count_label->setText(tr("行数: ") + QString::number(log_lines)); });

    // Goes through add_log like any entry, so log_lines is 1 before the window is first shown.
    add_log(tr("Qi协议分析仪日志启动"));
}

QWidget* QiLogWindow::_build_decoded_page() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    filter_edit = new QLineEdit(page);
    filter_edit->setClearButtonEnabled(true);
    filter_edit->setPlaceholderText(tr("筛选: 名称、缩写、报头 (0x03)、方向 (ASK/FSK) 或正则表达式，如 EPT|CE"));
    filter_edit->setAccessibleName(filter_edit->placeholderText());
    layout->addWidget(filter_edit);

    auto* splitter = new QSplitter(Qt::Horizontal, page);
    // The model's parent is the window, not the page or the splitter.
    packet_model = new QiPacketModel(this);
    packet_table = new QTableView(splitter);
    packet_table->setObjectName("packet_table");
    packet_table->setAccessibleName(tr("解码"));
    packet_table->setModel(packet_model);
    packet_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    packet_table->setWordWrap(false);
    packet_table->verticalHeader()->hide();
    // Fixed row heights: the view then never measures rows, however many there are.
    packet_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    packet_table->verticalHeader()->setDefaultSectionSize(packet_table->fontMetrics().height() + 6);
    QHeaderView* columns = packet_table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    // Wide enough for the usual contents and for the header in either language.
    const int digit = packet_table->fontMetrics().horizontalAdvance('0');
    for (const auto& [column, chars] : {std::pair{QiPacketModel::Time, 14}, {QiPacketModel::Direction, 5},
                                        {QiPacketModel::Packet, 26}, {QiPacketModel::Fields, 46},
                                        {QiPacketModel::Checksum, 6}, {QiPacketModel::Phase, 24}}) {
        const QString title = packet_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // Each width is the larger of `chars` digit widths and the header text plus 24 pixels:
        // with an 8-pixel digit, Checksum gets the larger of 48 and its title width plus 24.
        columns->resizeSection(column, std::max(chars * digit, columns->fontMetrics().horizontalAdvance(title) + 24));
    }
    statistics_pane = new QiStatisticsPane(splitter);
    splitter->addWidget(packet_table);
    splitter->addWidget(statistics_pane);
    // Spare width is shared 4 to 1 between the table and the statistics pane.
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    return page;
}

void QiLogWindow::show_log_window() {
    // A call on an open window only brings it forward; the two start-up hints are logged only when
    // a hidden window is shown.
    if (isVisible()) {
        activateWindow();
        raise();
        return;
    }
    show();
    center_window(this, 800, 600);
    add_log(tr("Qi协议分析仪启动"));
    add_log(tr("点击'开启协议分析'按钮开始实时分析"));
}

void QiLogWindow::add_log(const QString& message, const QString& level) {
    // The window's own entries are stamped with packet_timestamp(), while packet lines keep the
    // stamp the codec wrote.
    _add_log_with_timestamp(message, level, QString::fromStdString(packet_timestamp()));
}

void QiLogWindow::_add_log_with_timestamp(const QString& message, const QString& level, const QString& timestamp) {
    log_text->append(timestamp, level, message);
    // log_lines counts every appended entry; the label reads it only when the view emits
    // lines_shown.
    ++log_lines;
}

void QiLogWindow::on_protocol_data(const std::string& line) {
    try {
        const QString text = QString::fromStdString(line);
        QString stamp, packet;
        // ASK is tried first; a line with neither arrow is logged whole at DEBUG.
        if (split_packet_line(text, QLatin1String("->"), stamp, packet)) {
            _add_log_with_timestamp("RX-> TX: " + packet, "ASK", stamp);
        } else if (split_packet_line(text, QLatin1String("<-"), stamp, packet)) {
            // A packet too short to show comes as the codec's own note in place of its bytes.
            static const QString too_short = QString::fromStdString(source_text(EventCode::PacketTooShort));
            const QString shown = packet == too_short ? event_text(EventCode::PacketTooShort) : packet;
            _add_log_with_timestamp("TX-> RX: " + shown, "FSK", stamp);
        } else {
            add_log(tr("协议数据: ") + text, "DEBUG");
        }
    } catch (const std::exception& e) {
        // A std::exception from handling the line becomes an ERROR entry instead of leaving the
        // slot.
        add_log(tr("处理协议数据失败: ") + QString::fromUtf8(e.what()), "ERROR");
    }
}

void QiLogWindow::on_packet(const qi::CapturedPacket& captured) {
    // The context is taken before the read, so the row stores the decoder's state as it was when
    // this packet came in.
    const qi::DecodeContext context = _decoder.context();
    const qi::DecodedPacket packet = _decoder.read(captured);
    packet_model->append(captured, packet, context);
    _statistics.add(packet, captured.monotonic_s);
    // Starting only when idle keeps a steady stream from restarting the timer and holding rows
    // back indefinitely.
    if (!_table_timer.isActive()) _table_timer.start();
}

void QiLogWindow::refresh_decoded() {
    // Stopped so that a direct call (filter, select, export) is not followed by a redundant tick.
    _table_timer.stop();
    // Scrolls only when the flush added rows and auto-scroll is on, so a reader's position
    // survives empty ticks.
    if (packet_model->flush() > 0 && checkbox_auto_scroll->isChecked()) packet_table->scrollToBottom();
}

void QiLogWindow::showEvent(QShowEvent* event) {
    FramelessWindow::showEvent(event);
    // Redrawn at once, so a newly shown window does not show stale times until the first 500 ms
    // tick.
    _refresh_statistics();
    _statistics_timer.start();
}

void QiLogWindow::hideEvent(QHideEvent* event) {
    FramelessWindow::hideEvent(event);
    _statistics_timer.stop();
}

void QiLogWindow::_refresh_statistics() {
    // Covers calls made while hidden, such as clear_log's, since the timer is stopped then.
    if (!isVisible()) return;
    const double now = monotonic_seconds();
    statistics_pane->show_statistics(_statistics, now, _decoder.overdue_s(now));
}

void QiLogWindow::apply_filter(const QString& text) {
    QString error;
    // Blank text yields the show-all filter; only an invalid expression yields none.
    const auto filter = QiPacketFilter::from_text(text, &error);
    // A half-typed expression keeps the rows of the last valid one.
    filter_edit->setStyleSheet(filter ? QString() : QStringLiteral("QLineEdit { border: 1px solid #ff4444; }"));
    filter_edit->setToolTip(filter ? QString() : tr("无效的正则表达式: ") + error);
    if (!filter) return;
    // Pending rows are flushed before the filter changes, so none is left waiting in the batch.
    refresh_decoded();
    packet_model->set_filter(*filter);
    if (checkbox_auto_scroll->isChecked()) packet_table->scrollToBottom();
}

double QiLogWindow::_row_time(int row) const {
    // Maps the table row to the store's index first, because a filtered table numbers its rows
    // differently from the store.
    return packet_model->store().record(packet_model->store_index(row)).monotonic_s;
}

bool QiLogWindow::select_packet(double monotonic_s) {
    show_log_window();
    // Tab 0 is the decoded page added in the constructor.
    tabs->setCurrentIndex(0);
    // Flushed first, so a packet still waiting in the batch can be found.
    refresh_decoded();
    // Rows are in the order the packets came.
    int low = 0, high = packet_model->rowCount();
    // Lower-bound search for the first row whose time is not below monotonic_s: for times 1.0,
    // 2.0, 2.0, 3.5 and a target of 2.0, high narrows to 2 and then 1, then low rises to 1, the
    // first 2.0.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (_row_time(middle) < monotonic_s) low = middle + 1;
        else high = middle;
    }
    // Only an exact time match counts; a cleared or filtered-out packet leaves low past the end or
    // on a row with another time.
    if (low == packet_model->rowCount() || _row_time(low) != monotonic_s) {
        status_label->setText(tr("该数据包不在表中（日志已清空或被筛选）"));
        return false;
    }
    packet_table->selectRow(low);
    packet_table->scrollTo(packet_model->index(low, 0), QAbstractItemView::PositionAtCenter);
    return true;
}

void QiLogWindow::packet_not_on_chart() { status_label->setText(tr("该数据包已不在曲线的数据缓冲区中")); }

QString QiLogWindow::proposed_export_name() {
    return "quarn_qi_decoded_" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss") + ".csv";
}

void QiLogWindow::export_decoded() {
    QString chosen_filter;
    const QString csv = tr("CSV 文件 (*.csv)"), json = tr("JSON 行 (*.jsonl)");
    QString path = QFileDialog::getSaveFileName(this, tr("导出解码"), proposed_export_name(), csv + ";;" + json,
                                                &chosen_filter);
    if (path.isEmpty()) return;
    // The JSON choice adds ".jsonl" only when the name has no suffix; export_format_of then picks
    // the format from the path alone.
    if (chosen_filter == json && QFileInfo(path).suffix().isEmpty()) path += ".jsonl";
    refresh_decoded();
    const int rows = packet_model->rowCount();
    try {
        QProgressDialog progress(tr("正在导出解码数据包..."), tr("取消"), 0, rows, this);
        progress.setWindowModality(Qt::WindowModal);
        // The dialog appears only if the export runs longer than 500 ms.
        progress.setMinimumDuration(500);
        // The callback moves the bar to `written` and returns false once Cancel is pressed, which
        // makes export_decoded stop and return false.
        const bool done = ::export_decoded(*packet_model, path, export_format_of(path), [&](int written, int) {
            progress.setValue(written);
            return !progress.wasCanceled();
        });
        if (!done) {
            add_log(tr("导出已取消"));
            return;
        }
        // The count logged is the table's row count taken before the export, so with a filter it
        // counts only the shown rows.
        add_log(tr("已导出 %1 个解码数据包到: ").arg(rows) + path, "SUCCESS");
        status_label->setText(tr("已导出: ") + QFileInfo(path).fileName());
    } catch (const std::exception& e) {
        add_log(tr("导出解码失败: ") + QString::fromUtf8(e.what()), "ERROR");
        status_label->setText(tr("导出失败"));
    }
}

void QiLogWindow::clear_log() {
    packet_model->clear();
    // A fresh decoder, so decoder state from before the clear plays no part in decoding later
    // packets.
    _decoder = qi::Decoder();
    _statistics.clear();
    _refresh_statistics();
    log_text->clear();
    log_lines = 0;
    // The label is reset now; the entry added next raises log_lines to 1, which the label shows
    // after the view's next batch.
    line_count_label->setText(tr("行数: ") + "0");
    add_log(tr("日志已清空"));
}

QString QiLogWindow::proposed_file_name() {
    return "quarn_qi_protocol_log_" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss") + ".txt";
}

void QiLogWindow::save_log() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("保存日志"), proposed_file_name(), tr("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty()) return;
    try {
        // Writes every entry joined by TEXT_EOL, with no line end after the last; a failure
        // arrives as an exception and is logged below.
        replace_file_contents(path.toStdString(), log_text->plain_text(TEXT_EOL));
        add_log(tr("日志已保存到: ") + path, "SUCCESS");
        status_label->setText(tr("日志已保存: ") + QFileInfo(path).fileName());
    } catch (const std::exception& e) {
        add_log(tr("保存日志失败: ") + QString::fromUtf8(e.what()), "ERROR");
        status_label->setText(tr("保存失败"));
    }
}

bool QiLogWindow::protocol_analysis_active() const { return _session.packet_stream_on(); }

void QiLogWindow::toggle_protocol_analysis() {
    // The branch follows the session's stream state, not the button's text.
    if (protocol_analysis_active()) {
        stop_protocol_analysis();
    } else {
        start_protocol_analysis();
    }
}

void QiLogWindow::start_protocol_analysis() {
    try {
        // Without an API object nothing is sent and an ERROR entry is logged.
        if (!_session.api()) {
            add_log(tr("错误: 设备未连接"), "ERROR");
            return;
        }
        add_log(tr("正在开启协议分析..."));
        if (_session.start_packet_stream() == DeviceSession::PacketStreamStart::NoPacketStream) {
            // A tester in its bootloader has no packet stream to start.
            add_log(tr("错误: 未找到协议启动方法"), "ERROR");
            return;
        }
        add_log(tr("协议输出回调已设置"), "SUCCESS");
        add_log(tr("协议数据更新已启用"), "SUCCESS");
        add_log(tr("协议分析启动命令已发送"), "SUCCESS");
    } catch (const std::exception& e) {
        add_log(tr("启动协议分析失败: ") + QString::fromUtf8(e.what()), "ERROR");
    }
}

void QiLogWindow::stop_protocol_analysis() {
    if (!_session.api()) {
        add_log(tr("错误: 设备未连接"), "ERROR");
        return;
    }
    add_log(tr("正在停止协议分析..."));
    // Logged as stopped right after the call; the button's text changes only when
    // packet_stream_changed arrives.
    _session.stop_packet_stream();
    add_log(tr("协议分析已停止"), "SUCCESS");
}

void QiLogWindow::_on_stream_changed(bool on) {
    btn_start_protocol->setText(on ? tr("停止协议分析") : tr("开启协议分析"));
    // A stop the user asked for has its own entries; an end by the tester's going needs one.
    if (!on && _session.state() != DeviceSession::State::Connected)
        add_log(tr("设备连接已断开，协议分析已结束"), "WARNING");
}
