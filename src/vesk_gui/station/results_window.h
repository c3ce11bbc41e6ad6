#pragma once
// The "Results" window: the runs in the results database, filtered by unit, plan, verdict and
// date, with the pass rate of what is listed; a run's report or session folder opens from its
// row, and the list exports as CSV. The database is read on a worker thread: while a query runs
// the window says so and stays live, however long a line's database takes to answer.

#include <vector>

#include "station/results_sql.h"
#include "station/results_target.h"
#include "vesk_custom/frameless_window.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class CustomTitleBar;
class ResultsWorker;
struct ResultsListing;

class ResultsWindow : public FramelessWindow {
    Q_OBJECT
public:
    explicit ResultsWindow(QWidget* parent = nullptr);

    // Shows the window on the runs of `target` and lists them.
    void show_target(const ResultsTarget& target);

public slots:
    void refresh();
    void open_report();
    void open_session();
    void export_csv();

private:
    RunFilter filter() const;
    const StoredRun* selected_run() const;
    void show_listing(const ResultsListing& listing);
    void show_runs();
    void set_busy(bool busy);

    ResultsTarget _target;
    std::vector<StoredRun> _runs;
    ResultsWorker* _worker;
    bool _busy = false;
    bool _refresh_again = false;  // the filter or the target changed while a query ran

    CustomTitleBar* _title_bar;
    QLineEdit* _dut_edit;
    QComboBox* _plan_combo;
    QComboBox* _verdict_combo;
    QCheckBox* _date_check;
    QDateEdit* _from_date;
    QDateEdit* _to_date;
    QPushButton* _refresh_button;
    QTableWidget* _table;
    QLabel* _summary_label;
    QPushButton* _report_button;
    QPushButton* _session_button;
    QPushButton* _export_button;
};
