/*
 * Drives test runs at a station: a plan loaded from JSON, a unit's serial typed or scanned, the
 * tester's samples and packets fed into a StationRun while running() holds, and a verdict shown
 * and handed to the results worker at the end. A 200 ms timer reads the elapsed time, redraws the
 * rule states and ends the run at the plan's duration. Stop, a lost connection or the destructor
 * end it early. Operator, results target, report format and plan file persist in station.json in
 * the start directory.
 */
#include "vesk_gui/station/station_panel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QTableWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "controller/pimlo.h"
#include "logging/log.h"
#include "station/results_database.h"
#include "vesk_custom/custom_title_bar.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/core/realtime_data.h"
#include "vesk_gui/station/results_window.h"
#include "vesk_gui/station/results_worker.h"

namespace {

// The end of a run is noticed up to one period after the plan's duration, but tick() still records
// the length as exactly that duration.
constexpr int TICK_MS = 200;
// ColumnCount comes last, so it equals the number of columns and sizes the per-row text array in
// show_states.
enum Column { RuleColumn, LimitColumn, MeasuredColumn, StateColumn, FailureColumn, ColumnCount };

std::filesystem::path station_settings_file() { return start_directory() / "station.json"; }

// Empty when the rule has no failure time; otherwise two decimals, e.g. 3.456 becomes "3.46 s".
QString failure_time(const RuleResult& r) {
    return r.first_failure_s ? QString::number(*r.first_failure_s, 'f', 2) + " s" : QString();
}

}  // namespace

// The settings are loaded in the initializer list because build_ui fills the operator, target and
// format fields from them. The worker is a child of the panel, so it is deleted with it.
StationPanel::StationPanel(DeviceSession& session, QWidget* parent)
    : FramelessWindow(parent), _session(session), _settings(StationSettings::load(station_settings_file())),
      _worker(new ResultsWorker(this)) {
    build_ui();
    // Samples and packets that arrive with no run under way are dropped.
    connect(&_session, &DeviceSession::sample_added, this, [this](const Sample& sample) {
        if (running()) _run->add_sample(sample);
    });
    connect(&_session, &DeviceSession::packet_captured, this, [this](const qi::CapturedPacket& packet) {
        if (running()) _run->add_packet(packet);
    });
    connect(&_session, &DeviceSession::connection_lost, this, &StationPanel::on_connection_lost);
    connect(&_session, &DeviceSession::connection_state_changed, this, &StationPanel::update_controls);
    connect(_worker, &ResultsWorker::done, this, [this](const QString& problem, bool queued, qulonglong unsent) {
        // An unsent count of zero clears the label; three waiting runs show the count 3.
        _unsent_label->setText(unsent ? tr("未发送的结果: %1").arg(unsent) : QString());
        if (problem.isEmpty()) return;
        // A result the database refused with nowhere else to keep it must not read as kept.
        show_problem(queued ? tr("结果暂存于本地 results.db: %1").arg(problem) : tr("结果数据库出错: %1").arg(problem));
    });
    _tick.setInterval(TICK_MS);
    connect(&_tick, &QTimer::timeout, this, &StationPanel::tick);
    // The plan of the last session is reloaded; if it is no longer valid, load_plan shows why and
    // leaves no plan loaded.
    if (!_settings.plan_file.empty()) load_plan(QString::fromStdString(_settings.plan_file));
    update_controls();
    // Results left waiting by an earlier run go out as soon as the database answers.
    if (const auto target = results_target(); target.kind == ResultsTarget::Kind::Postgres || !target.sqlite_file.empty())
        _worker->submit(target, local_results_file(), std::nullopt);
}

StationPanel::~StationPanel() {
    // The record is stored synchronously here, waiting until the database answers or gives up,
    // instead of going through the worker.
    if (!running()) return;
    // The application ends during a run: what was measured is judged and kept, as for a Stop.
    const FinishedRun finished = _run->finish(_run->elapsed(monotonic_seconds()));
    try {
        ResultsDatabase(results_target(), local_results_file()).record(finished.record);
    } catch (const ResultsError& e) {
        LOG_ERROR("Test run of {} could not be stored: {}", finished.record.dut, e.what());
    }
}

void StationPanel::build_ui() {
    setWindowTitle(tr("测试站"));
    _title_bar = new CustomTitleBar(this, tr("测试站"));
    setTitleBar(_title_bar);
    resize(760, 760);

    auto* layout = new QVBoxLayout(this);
    // An empty 25-pixel label reserves the strip at the top for the custom title bar.
    auto* title_space = new QLabel(this);
    title_space->setFixedHeight(25);
    layout->addWidget(title_space);

    auto* plan_row = new QHBoxLayout;
    _plan_label = new QLabel(tr("未加载测试计划"), this);
    _plan_label->setWordWrap(true);
    _load_button = new QPushButton(tr("加载计划"), this);
    plan_row->addWidget(_plan_label, 1);
    plan_row->addWidget(_load_button);
    layout->addLayout(plan_row);

    auto* form = new QFormLayout;
    _dut_edit = new QLineEdit(this);
    _dut_edit->setObjectName("dut");
    _dut_edit->setPlaceholderText(tr("输入或扫描序列号后按回车"));
    _operator_edit = new QLineEdit(QString::fromStdString(_settings.operator_name), this);
    _target_edit = new QLineEdit(QString::fromStdString(_settings.results_target), this);
    _target_edit->setPlaceholderText(tr("results.db (或 postgresql://用户@主机/数据库)"));
    _format_combo = new QComboBox(this);
    _format_combo->addItems({"PDF", "HTML"});
    // Index 0 is PDF and 1 is HTML; save_settings and start_run use the same mapping.
    _format_combo->setCurrentIndex(_settings.report_format == "html" ? 1 : 0);
    form->addRow(tr("被测件"), _dut_edit);
    form->addRow(tr("操作员"), _operator_edit);
    form->addRow(tr("结果数据库"), _target_edit);
    form->addRow(tr("报告格式"), _format_combo);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    _run_button = new QPushButton(tr("开始测试"), this);
    _stop_button = new QPushButton(tr("停止"), this);
    _stop_button->setObjectName("stop");
    _results_button = new QPushButton(tr("结果"), this);
    _progress = new QProgressBar(this);
    // Shows value and maximum in whole seconds, e.g. "12 / 30 s", with the range set by start_run.
    _progress->setFormat("%v / %m s");
    buttons->addWidget(_run_button);
    buttons->addWidget(_stop_button);
    buttons->addWidget(_progress, 1);
    buttons->addWidget(_results_button);
    layout->addLayout(buttons);

    _rules_table = new QTableWidget(0, ColumnCount, this);
    _rules_table->setObjectName("rules");
    _rules_table->setAccessibleName(tr("规则"));
    _rules_table->setHorizontalHeaderLabels({tr("规则"), tr("限值"), tr("测量值"), tr("状态"), tr("首次失败")});
    // The limit text takes the spare width; the rule column is sized to its contents after each
    // redraw in show_states.
    _rules_table->horizontalHeader()->setSectionResizeMode(LimitColumn, QHeaderView::Stretch);
    _rules_table->verticalHeader()->hide();
    _rules_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _rules_table->setSelectionMode(QAbstractItemView::NoSelection);
    _rules_table->setMinimumHeight(160);
    layout->addWidget(_rules_table, 1);

    _banner = new QLabel(this);
    _banner->setObjectName("banner");
    _banner->setAlignment(Qt::AlignCenter);
    _banner->setMinimumHeight(90);
    QFont banner_font = _banner->font();
    banner_font.setPixelSize(56);
    banner_font.setBold(true);
    _banner->setFont(banner_font);
    layout->addWidget(_banner);
    _failures_label = new QLabel(this);
    _failures_label->setObjectName("failures");
    _failures_label->setWordWrap(true);
    // The failed rules are what the operator reads next: large, and never squeezed by the table.
    _failures_label->setMinimumHeight(84);
    _failures_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont failures_font = _failures_label->font();
    failures_font.setPixelSize(16);
    _failures_label->setFont(failures_font);
    layout->addWidget(_failures_label);

    auto* status_row = new QHBoxLayout;
    _status_label = new QLabel(this);
    _status_label->setWordWrap(true);
    _unsent_label = new QLabel(this);
    _unsent_label->setObjectName("unsent");
    status_row->addWidget(_status_label, 1);
    status_row->addWidget(_unsent_label);
    layout->addLayout(status_row);

    connect(_load_button, &QPushButton::clicked, this, &StationPanel::choose_plan);
    connect(_run_button, &QPushButton::clicked, this, &StationPanel::start_run);
    connect(_stop_button, &QPushButton::clicked, this, &StationPanel::stop_run);
    connect(_results_button, &QPushButton::clicked, this, &StationPanel::show_results);
    // A barcode reader types the label and presses Enter: the run starts on the scan.
    connect(_dut_edit, &QLineEdit::returnPressed, this, [this] {
        // The enabled check makes Enter do nothing with no plan, no connection, an empty serial or
        // a run under way.
        if (_run_button->isEnabled()) start_run();
    });
    connect(_dut_edit, &QLineEdit::textChanged, this, &StationPanel::update_controls);
    for (QLineEdit* edit : {_operator_edit, _target_edit})
        connect(edit, &QLineEdit::editingFinished, this, &StationPanel::save_settings);
    // Operator and target are saved when editing ends, the format on every change.
    connect(_format_combo, &QComboBox::currentIndexChanged, this, &StationPanel::save_settings);
}

void StationPanel::showEvent(QShowEvent* event) {
    FramelessWindow::showEvent(event);
    // Ready for the first scan.
    _dut_edit->setFocus();
}

// On a bad file the earlier plan is dropped too, and the stored plan path is kept, because
// save_settings runs only on success.
bool StationPanel::load_plan(const QString& file) {
    try {
        _plan = load_test_plan(file.toStdString());
    } catch (const PlanError& e) {
        _plan.reset();
        _plan_label->setText(tr("测试计划无效: %1").arg(QString::fromStdString(e.what())));
        _rules_table->setRowCount(0);
        update_controls();
        return false;
    }
    _plan_label->setText(tr("测试计划: %1 (%2 s, %3 条规则)")
                             .arg(QString::fromStdString(_plan->name))
                             .arg(_plan->duration_s)
                             .arg(_plan->rules.size()));
    _settings.plan_file = file.toStdString();
    save_settings();
    // The rules as they will be judged, all pending.
    PlanEvaluator preview(*_plan);
    show_states(preview.states(0));
    _banner->clear();
    _failures_label->clear();
    update_controls();
    return true;
}

void StationPanel::choose_plan() {
    const QString file = QFileDialog::getOpenFileName(this, tr("加载测试计划"), resource_directory() + "/plans",
                                                      tr("测试计划 (*.json)"));
    if (!file.isEmpty()) load_plan(file);
}

ResultsTarget StationPanel::results_target() const {
    const std::string text = _target_edit->text().trimmed().toStdString();
    // An empty field means the local results.db; parse may throw ResultsError, which every caller
    // catches.
    return ResultsTarget::parse(text.empty() ? local_results_file().string() : text);
}

std::filesystem::path StationPanel::local_results_file() const { return start_directory() / "results.db"; }

void StationPanel::start_run() {
    // These guards repeat the conditions update_controls uses, so a call that bypasses the button
    // state still starts nothing.
    if (running() || !_plan) return;
    const auto controller = _session.api().pimlo();
    const QString dut = _dut_edit->text().trimmed();
    if (!controller || _session.state() != DeviceSession::State::Connected || dut.isEmpty()) return;
    try {
        // Parsed only to check it, so a bad target stops the start before a session folder or
        // StationRun is created.
        results_target();
    } catch (const ResultsError& e) {
        show_problem(QString::fromStdString(e.what()));
        return;
    }

    RunSetup setup;
    setup.dut = dut.toStdString();
    setup.operator_name = _operator_edit->text().trimmed().toStdString();
    setup.station = QSysInfo::machineHostName().toStdString();
    setup.period_ms = _session.data_ms();
    setup.session_folder = run_folder(start_directory(), setup.dut, std::time(nullptr));
    setup.report_file = setup.session_folder / (_format_combo->currentIndex() == 1 ? "report.html" : "report.pdf");
    try {
        _run = std::make_unique<StationRun>(*_plan, setup, monotonic_seconds());
    } catch (const std::exception& e) {
        show_problem(tr("测试无法开始: %1").arg(QString::fromStdString(e.what())));
        return;
    }
    // The rules on packets need the tester's packet stream; one the analyzer runs is shared as it is.
    if (!_session.packet_stream_on()) {
        try {
            // Only a stream this run started is remembered, so stop_own_packet_stream later leaves
            // a stream another user started running; a failure to start is only logged and the run
            // goes on.
            _started_packet_stream = _session.start_packet_stream() == DeviceSession::PacketStreamStart::Started;
        } catch (const std::exception& e) {
            LOG_WARNING("Test run: the tester's Qi packet stream could not be started: {}", e.what());
        }
    }
    // The answers arrive while the run goes; the report names the tester they came from.
    try {
        controller->quarn_check_sn();
        controller->quarn_check_version();
    } catch (const std::exception& e) {
        LOG_WARNING("Test run: the tester's serial number could not be asked for: {}", e.what());
    }
    LOG_INFO("Test run of {} with plan \"{}\" started", setup.dut, _plan->name);
    // Rounded up so the bar reaches its end, e.g. a 12.5 s plan gets a range of 0 to 13.
    _progress->setRange(0, static_cast<int>(std::ceil(_plan->duration_s)));
    _progress->setValue(0);
    _banner->setText(tr("测试中…"));
    _banner->setStyleSheet("color: #0969da;");
    _failures_label->clear();
    _status_label->clear();
    _tick.start();
    update_controls();
}

void StationPanel::stop_run() {
    if (running()) finish_run(_run->elapsed(monotonic_seconds()), tr("测试被停止"));
}

void StationPanel::on_connection_lost() {
    if (running()) finish_run(_run->elapsed(monotonic_seconds()), tr("测试仪连接丢失"));
}

void StationPanel::tick() {
    const double elapsed = _run->elapsed(monotonic_seconds());
    // A run that reached its duration is finished at exactly that length, and the empty reason
    // means it was not cut short.
    if (elapsed >= _plan->duration_s) {
        finish_run(_plan->duration_s, QString());
        return;
    }
    // Truncated, so 4.9 s elapsed shows as 4.
    _progress->setValue(static_cast<int>(elapsed));
    show_states(_run->states(elapsed));
}

void StationPanel::finish_run(double length_s, const QString& why_stopped) {
    // The timer stops first, so no tick runs against the run that is reset below.
    _tick.stop();
    stop_own_packet_stream();
    // The tester's answers to the queries sent at the start.
    if (const auto controller = _session.api().pimlo(); controller && controller->codec()) {
        // The tester's identity is set before finish() so that it goes into the record.
        _run->set_tester(controller->codec()->get_sn_data().sn, controller->codec()->get_version_data().software_version);
    }
    const FinishedRun finished = _run->finish(length_s);
    // The run is reset before show_states and update_controls, which read running(), so rules
    // still pending show as undecided and the inputs are enabled again.
    _run.reset();
    LOG_INFO("Test run of {}: {}", finished.record.dut, finished.record.passed ? "PASS" : "FAIL");
    _progress->setValue(static_cast<int>(length_s));
    show_states(finished.record.rules);
    show_verdict(finished.record, why_stopped);
    // Missing run files are reported, but the record is still submitted below.
    if (!finished.problems.empty()) {
        QStringList problems;
        for (const std::string& p : finished.problems) problems << QString::fromStdString(p);
        show_problem(tr("测试文件不完整: %1").arg(problems.join("; ")));
    }
    try {
        // The target field is disabled during a run, so this parses the same text start_run
        // already checked.
        _worker->submit(results_target(), local_results_file(), finished.record);
    } catch (const ResultsError& e) {
        show_problem(QString::fromStdString(e.what()));
    }
    // The next unit's scan replaces the label.
    _dut_edit->selectAll();
    _dut_edit->setFocus();
    update_controls();
}

void StationPanel::stop_own_packet_stream() {
    // The flag is cleared even when the stream was already off.
    if (_started_packet_stream && _session.packet_stream_on()) _session.stop_packet_stream();
    _started_packet_stream = false;
}

void StationPanel::show_states(const std::vector<RuleResult>& states) {
    // Rows and items are reused between ticks and a cell's text is set only when it differs, so a
    // 200 ms redraw touches only what changed.
    _rules_table->setRowCount(static_cast<int>(states.size()));
    for (int row = 0; row < static_cast<int>(states.size()); ++row) {
        const RuleResult& r = states[static_cast<std::size_t>(row)];
        const QString state = r.state == RuleState::Passed   ? tr("通过")
                              : r.state == RuleState::Failed ? tr("失败")
                              : running()                    ? tr("进行中")
                                                             : tr("未判定");
        const QString texts[ColumnCount] = {QString::fromStdString(r.name), QString::fromStdString(r.limit_text),
                                            QString::fromStdString(r.measured_text), state, failure_time(r)};
        for (int column = 0; column < ColumnCount; ++column) {
            QTableWidgetItem* item = _rules_table->item(row, column);
            if (!item) _rules_table->setItem(row, column, item = new QTableWidgetItem);
            if (item->text() != texts[column]) item->setText(texts[column]);
        }
        // Undecided rules get an invalid colour, which resets the state cell to the default brush.
        const QColor colour = r.state == RuleState::Passed ? QColor("#1a7f37") : r.state == RuleState::Failed ? QColor("#cf222e") : QColor();
        _rules_table->item(row, StateColumn)->setForeground(colour.isValid() ? QBrush(colour) : QBrush());
    }
    _rules_table->resizeColumnToContents(RuleColumn);
}

void StationPanel::show_verdict(const RunRecord& record, const QString& why_stopped) {
    _banner->setText(record.passed ? "PASS" : "FAIL");
    _banner->setStyleSheet(record.passed ? "color: white; background-color: #1a7f37;" : "color: white; background-color: #cf222e;");
    QStringList failed;
    // Any rule not Passed is listed: with its failure time when it has one, e.g. "Vout (3.46 s)",
    // otherwise marked undecided.
    for (const RuleResult& r : record.rules) {
        if (r.state == RuleState::Passed) continue;
        failed << (r.first_failure_s ? QString("%1 (%2)").arg(QString::fromStdString(r.name), failure_time(r))
                                     : tr("%1 (未判定)").arg(QString::fromStdString(r.name)));
    }
    QString text = QString("%1 · %2").arg(QString::fromStdString(record.dut), QString::fromStdString(record.plan));
    if (!why_stopped.isEmpty()) text += " · " + why_stopped;
    if (!failed.isEmpty()) text += "\n" + tr("失败的规则: %1").arg(failed.join(", "));
    if (!record.report_path.empty()) text += "\n" + tr("报告: %1").arg(QString::fromStdString(record.report_path));
    _failures_label->setText(text);
}

void StationPanel::update_controls() {
    const bool connected = _session.state() == DeviceSession::State::Connected;
    _run_button->setEnabled(!running() && _plan && connected && !_dut_edit->text().trimmed().isEmpty());
    _run_button->setToolTip(connected ? QString() : tr("请先连接测试仪"));
    _stop_button->setEnabled(running());
    // The plan, serial, operator, target and format cannot change while a run uses them.
    for (QWidget* w : std::initializer_list<QWidget*>{_load_button, _dut_edit, _operator_edit, _target_edit, _format_combo})
        w->setEnabled(!running());
}

void StationPanel::save_settings() {
    // Saves the whole settings record, including the plan path load_plan set.
    _settings.operator_name = _operator_edit->text().trimmed().toStdString();
    _settings.results_target = _target_edit->text().trimmed().toStdString();
    _settings.report_format = _format_combo->currentIndex() == 1 ? "html" : "pdf";
    try {
        _settings.save(station_settings_file());
    } catch (const std::exception& e) {
        show_problem(tr("测试站设置无法保存: %1").arg(QString::fromStdString(e.what())));
    }
}

void StationPanel::show_problem(const QString& text) {
    LOG_WARNING("Test station: {}", text.toStdString());
    // The message stays in red until start_run clears the status label.
    _status_label->setStyleSheet("color: #cf222e;");
    _status_label->setText(text);
}

void StationPanel::show_results() {
    try {
        // Created on first use and reused afterwards, without a parent; a bad target is reported
        // in the status line instead of opening the window.
        if (!_results_window) _results_window = std::make_unique<ResultsWindow>();
        _results_window->show_target(results_target());
    } catch (const ResultsError& e) {
        show_problem(QString::fromStdString(e.what()));
    }
}
