#pragma once
// The test panel: load a plan, type or scan the unit's label (a barcode reader types it and
// presses Enter, which starts the run), name the operator, Run / Stop; while the run goes, every
// rule's state, and at its end a large PASS or FAIL with the failed rules and their times. The
// run's samples (with the output state each frame reported) come from the device session, its
// packets from the codec; its session folder and report go into the start folder, its result to
// the results database.

#include <QTimer>

#include <memory>
#include <optional>

#include "station/results_target.h"
#include "station/station_run.h"
#include "station/test_plan.h"
#include "vesk_custom/frameless_window.h"
#include "vesk_gui/core/device_session.h"
#include "vesk_gui/station/station_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class ResultsWindow;
class ResultsWorker;
class CustomTitleBar;

class StationPanel : public FramelessWindow {
    Q_OBJECT
public:
    explicit StationPanel(DeviceSession& session, QWidget* parent = nullptr);
    ~StationPanel() override;

    bool running() const { return _run != nullptr; }

public slots:
    // Loads a plan file; a bad plan is shown with its message and nothing can run.
    bool load_plan(const QString& file);
    void choose_plan();
    void start_run();
    // Ends the run now: it is judged on what came so far, its undecided rules count as failed.
    void stop_run();
    void show_results();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build_ui();
    void on_connection_lost();
    void tick();
    void finish_run(double length_s, const QString& why_stopped);
    void stop_own_packet_stream();
    void show_states(const std::vector<RuleResult>& states);
    void show_verdict(const RunRecord& record, const QString& why_stopped);
    void update_controls();
    void save_settings();
    void show_problem(const QString& text);
    ResultsTarget results_target() const;
    std::filesystem::path local_results_file() const;

    DeviceSession& _session;
    StationSettings _settings;
    std::optional<TestPlan> _plan;
    std::unique_ptr<StationRun> _run;
    // The run switched the session's packet stream on (and switches it off when it ends).
    bool _started_packet_stream = false;
    QTimer _tick;
    ResultsWorker* _worker;
    std::unique_ptr<ResultsWindow> _results_window;

    CustomTitleBar* _title_bar;
    QLabel* _plan_label;
    QPushButton* _load_button;
    QLineEdit* _dut_edit;
    QLineEdit* _operator_edit;
    QLineEdit* _target_edit;
    QComboBox* _format_combo;
    QPushButton* _run_button;
    QPushButton* _stop_button;
    QPushButton* _results_button;
    QProgressBar* _progress;
    QTableWidget* _rules_table;
    QLabel* _banner;
    QLabel* _failures_label;
    QLabel* _status_label;
    QLabel* _unsent_label;
};
