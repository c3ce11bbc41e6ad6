/*
 * Lists stored test runs from the results database in a filterable table, with a pass summary,
 * opening of a run's report or session folder, and CSV export. Queries go to a ResultsWorker
 * through list() and come back through its listed signal into show_listing. While a query is
 * running, further refresh requests collapse into one re-query once the answer arrives. _runs
 * holds the rows in the order shown, so a table row number indexes it directly for selection,
 * opening and export.
 */
#include "vesk_gui/station/results_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "station/results_database.h"
#include "station/run_report.h"
#include "storage/replace_file.h"
#include "vesk_custom/custom_title_bar.h"
#include "vesk_gui/core/app_paths.h"
#include "vesk_gui/station/results_worker.h"

namespace {

// Column order matches the header labels and the text array built in show_runs; ColumnCount, 7,
// sizes both.
enum Column { TimeColumn, StationColumn, UnitColumn, PlanColumn, OperatorColumn, VerdictColumn, DurationColumn, ColumnCount };

}  // namespace

// The worker is parented to the window, so it lives and dies with it.
ResultsWindow::ResultsWindow(QWidget* parent) : FramelessWindow(parent), _worker(new ResultsWorker(this)) {
    setWindowTitle(tr("测试结果"));
    _title_bar = new CustomTitleBar(this, tr("测试结果"));
    setTitleBar(_title_bar);
    resize(980, 600);

    auto* layout = new QVBoxLayout(this);
    auto* title_space = new QLabel(this);
    title_space->setFixedHeight(25);
    layout->addWidget(title_space);

    auto* filters = new QHBoxLayout;
    _dut_edit = new QLineEdit(this);
    _dut_edit->setPlaceholderText(tr("被测件"));
    _plan_combo = new QComboBox(this);
    _verdict_combo = new QComboBox(this);
    // Index 0 means no verdict filter, 1 passed only and 2 failed only, as filter() reads them.
    _verdict_combo->addItems({tr("全部"), tr("通过"), tr("失败")});
    _date_check = new QCheckBox(tr("日期"), this);
    _from_date = new QDateEdit(QDate::currentDate(), this);
    _to_date = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* edit : {_from_date, _to_date}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat("yyyy-MM-dd");
        // The date edits stay disabled until the date check box is ticked; filter() ignores the
        // dates while it is unticked.
        edit->setEnabled(false);
    }
    _refresh_button = new QPushButton(tr("查询"), this);
    _refresh_button->setObjectName("refresh");
    filters->addWidget(_dut_edit, 1);
    filters->addWidget(_plan_combo, 1);
    filters->addWidget(_verdict_combo);
    filters->addWidget(_date_check);
    filters->addWidget(_from_date);
    filters->addWidget(new QLabel("–", this));
    filters->addWidget(_to_date);
    filters->addWidget(_refresh_button);
    layout->addLayout(filters);

    _table = new QTableWidget(0, ColumnCount, this);
    _table->setHorizontalHeaderLabels({tr("开始时间 (UTC)"), tr("工位"), tr("被测件"), tr("测试计划"), tr("操作员"),
                                       tr("结论"), tr("时长/s")});
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setStretchLastSection(true);
    _table->verticalHeader()->hide();
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(_table, 1);

    auto* bottom = new QHBoxLayout;
    _summary_label = new QLabel(this);
    _summary_label->setObjectName("summary");
    _summary_label->setWordWrap(true);
    _report_button = new QPushButton(tr("打开报告"), this);
    _session_button = new QPushButton(tr("打开会话"), this);
    _export_button = new QPushButton(tr("导出CSV"), this);
    bottom->addWidget(_summary_label, 1);
    bottom->addWidget(_report_button);
    bottom->addWidget(_session_button);
    bottom->addWidget(_export_button);
    layout->addLayout(bottom);

    connect(_refresh_button, &QPushButton::clicked, this, &ResultsWindow::refresh);
    connect(_dut_edit, &QLineEdit::returnPressed, this, &ResultsWindow::refresh);
    connect(_date_check, &QCheckBox::toggled, _from_date, &QWidget::setEnabled);
    connect(_date_check, &QCheckBox::toggled, _to_date, &QWidget::setEnabled);
    connect(_report_button, &QPushButton::clicked, this, &ResultsWindow::open_report);
    connect(_session_button, &QPushButton::clicked, this, &ResultsWindow::open_session);
    connect(_export_button, &QPushButton::clicked, this, &ResultsWindow::export_csv);
    // The report and session buttons follow the selected run. Each is enabled only when that run
    // has the matching path stored.
    connect(_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const StoredRun* run = selected_run();
        _report_button->setEnabled(run && !run->report_path.empty());
        _session_button->setEnabled(run && !run->session_path.empty());
    });
    connect(_table, &QTableWidget::cellDoubleClicked, this, &ResultsWindow::open_report);
    connect(_worker, &ResultsWorker::listed, this, &ResultsWindow::show_listing);
}

void ResultsWindow::show_target(const ResultsTarget& target) {
    // The target is kept for later refreshes, including those from the query button.
    _target = target;
    show();
    raise();
    activateWindow();
    refresh();
}

RunFilter ResultsWindow::filter() const {
    RunFilter f;
    f.dut = _dut_edit->text().trimmed().toStdString();
    // Index 0 is the all-plans entry added in show_listing, so only a real plan narrows the query.
    if (_plan_combo->currentIndex() > 0) f.plan = _plan_combo->currentText().toStdString();
    if (_verdict_combo->currentIndex() > 0) f.passed = _verdict_combo->currentIndex() == 1;
    if (_date_check->isChecked()) {
        // Dates go as ISO yyyy-MM-dd text, and only while the check box is ticked.
        f.from_date = _from_date->date().toString(Qt::ISODate).toStdString();
        f.to_date = _to_date->date().toString(Qt::ISODate).toStdString();
    }
    return f;
}

void ResultsWindow::refresh() {
    // A request during a query is only remembered. However many arrive, one re-query follows when
    // the answer comes.
    if (_busy) {
        _refresh_again = true;
        return;
    }
    set_busy(true);
    _worker->list(_target, start_directory() / "results.db", filter());
}

void ResultsWindow::show_listing(const ResultsListing& listing) {
    // Busy is cleared before any re-query, so refresh() starts a new query instead of deferring
    // again.
    set_busy(false);
    if (_refresh_again) {
        // What came answers a question no longer asked.
        _refresh_again = false;
        refresh();
        return;
    }
    // The plan list keeps the choice made, when that plan is still there.
    const QString chosen = _plan_combo->currentIndex() > 0 ? _plan_combo->currentText() : QString();
    // Signals are blocked while the list is rebuilt, so clearing and refilling it emits no index
    // changes.
    _plan_combo->blockSignals(true);
    _plan_combo->clear();
    _plan_combo->addItem(tr("全部计划"));
    for (const std::string& plan : listing.plans) _plan_combo->addItem(QString::fromStdString(plan));
    // findText gives -1 when the earlier plan is gone, and max turns that into 0, the all-plans
    // entry.
    _plan_combo->setCurrentIndex(std::max(0, _plan_combo->findText(chosen)));
    _plan_combo->blockSignals(false);
    _runs = listing.runs;
    show_runs();
    // A problem text overwrites the summary that show_runs just wrote, whatever rows came with it.
    if (!listing.problem.isEmpty()) _summary_label->setText(tr("结果数据库无法读取: %1").arg(listing.problem));
}

void ResultsWindow::set_busy(bool busy) {
    _busy = busy;
    // Turning busy off re-enables only the query button and the cursor; export comes back through
    // show_runs.
    _refresh_button->setEnabled(!busy);
    if (busy) {
        _summary_label->setText(tr("正在查询结果数据库…"));
        _export_button->setEnabled(false);
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void ResultsWindow::show_runs() {
    _table->setRowCount(static_cast<int>(_runs.size()));
    std::size_t passed = 0;
    for (int row = 0; row < static_cast<int>(_runs.size()); ++row) {
        const StoredRun& r = _runs[static_cast<std::size_t>(row)];
        passed += r.passed ? 1 : 0;
        const QString texts[ColumnCount] = {QString::fromStdString(r.started_at), QString::fromStdString(r.station),
                                            QString::fromStdString(r.dut),        QString::fromStdString(r.plan),
                                            QString::fromStdString(r.operator_name), r.passed ? "PASS" : "FAIL",
                                            QString::number(r.duration_s, 'f', 1)};
        for (int column = 0; column < ColumnCount; ++column) _table->setItem(row, column, new QTableWidgetItem(texts[column]));
        _table->item(row, VerdictColumn)->setForeground(QColor(r.passed ? "#1a7f37" : "#cf222e"));
    }
    // Example: 8 runs with 6 passed give "8 次测试, 通过 6 次, 通过率 75.0%". An empty list takes the other
    // text, so the rate is never divided by zero.
    _summary_label->setText(_runs.empty() ? tr("没有符合条件的测试")
                                          : tr("%1 次测试, 通过 %2 次, 通过率 %3%")
                                                .arg(_runs.size())
                                                .arg(passed)
                                                .arg(100.0 * static_cast<double>(passed) / static_cast<double>(_runs.size()), 0, 'f', 1));
    // Report and session stay off until the next selection change enables them.
    _report_button->setEnabled(false);
    _session_button->setEnabled(false);
    _export_button->setEnabled(!_runs.empty());
}

const StoredRun* ResultsWindow::selected_run() const {
    // With single selection at most one row is selected; its row number indexes _runs, and an
    // out-of-range row gives null.
    const auto rows = _table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return nullptr;
    const auto row = static_cast<std::size_t>(rows.front().row());
    return row < _runs.size() ? &_runs[row] : nullptr;
}

// The paths come from a database the whole line writes to: only a report file (.html, .pdf) or a
// folder that is there is handed to the desktop, never a program to start.
void ResultsWindow::open_report() {
    const StoredRun* run = selected_run();
    if (!run) return;
    const QString path = QString::fromStdString(run->report_path);
    // The checks short-circuit, so the desktop is asked to open the file only after both pass. Any
    // failure, including the desktop refusing, shows the path in the summary.
    if (!is_report_file(run->report_path) || !QFileInfo(path).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        _summary_label->setText(tr("无法打开报告 %1").arg(path));
}

void ResultsWindow::open_session() {
    const StoredRun* run = selected_run();
    if (!run) return;
    const QString path = QString::fromStdString(run->session_path);
    // Only an existing directory reaches the desktop; any failure leaves the path in the summary
    // line.
    if (!QFileInfo(path).isDir() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        _summary_label->setText(tr("无法打开会话 %1").arg(path));
}

void ResultsWindow::export_csv() {
    // The suggested name is results.csv in start_directory(), next to results.db; the user may
    // pick any path.
    const QString file = QFileDialog::getSaveFileName(this, tr("导出CSV"), QString::fromStdString((start_directory() / "results.csv").string()),
                                                      tr("CSV 文件 (*.csv)"));
    // An empty name means the dialog was cancelled, and nothing is written.
    if (file.isEmpty()) return;
    try {
        // Writes the rows already shown, not a new query; export is enabled only when there is at
        // least one row.
        replace_file_contents(file.toStdString(), runs_csv(_runs));
        _summary_label->setText(tr("已导出 %1 次测试到 %2").arg(_runs.size()).arg(file));
    } catch (const std::exception& e) {
        // A failed write is reported in the summary line rather than passed on.
        _summary_label->setText(tr("导出失败: %1").arg(QString::fromStdString(e.what())));
    }
}
