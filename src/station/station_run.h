#pragma once
// One run of a test plan on a unit, from its first sample to its verdict: every input goes to the
// rule checks, the report's figures and chart, and the run's session (rows, packets, metadata, as a
// recording writes them, so the run reopens in the session viewer); at the end the verdict, the
// session's metadata and the report are written and the run is ready for the results database.
// Used alike by the window's test panel and by "quarn-cli test".

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qi/qi_decoder.h"
#include "sessions/session_companions.h"
#include "station/plan_evaluator.h"
#include "station/run_chart.h"
#include "station/run_record.h"
#include "station/run_statistics.h"
#include "station/test_plan.h"
#include "vesk_gui/core/record_data.h"
#include "vesk_gui/core/sample.h"

struct RunSetup {
    std::string dut;
    std::string operator_name;
    std::string station;
    std::string tester_serial;
    std::string firmware;
    double period_ms = 0;                  // the tester's streaming period; 0: not known
    std::filesystem::path session_folder;  // made by the run; must not exist
    std::filesystem::path report_file;     // .html or .pdf
};

// A new session folder's path for a run of `dut` started at `when`: "test_LABEL_YYYY-MM-DD_HH-MM-SS"
// in `parent`, made of the label's letters, digits, '-', '_' and '.' only (others become '_'), so
// that a scanned label can never lead outside `parent`.
std::filesystem::path run_folder(const std::filesystem::path& parent, const std::string& dut, std::time_t when);

struct FinishedRun {
    RunRecord record;
    // Files that could not be written; the verdict stands regardless.
    std::vector<std::string> problems;
};

class StationRun {
public:
    // A run from `start_s` on the samples' monotonic clock. Makes the session folder with its
    // files; throws std::runtime_error when it cannot, or ReportError for a report name that is
    // neither .html nor .pdf.
    StationRun(TestPlan plan, RunSetup setup, double start_s);

    const TestPlan& plan() const { return _plan; }
    // Seconds into the run at `monotonic_s`.
    double elapsed(double monotonic_s) const { return monotonic_s - _start_s; }
    // The tester's serial number and firmware when they became known after the start.
    void set_tester(const std::string& serial, const std::string& firmware);

    // Inputs stamped on the monotonic clock; those from before the start are not part of the run.
    void add_sample(const Sample& sample);
    // Both directions go into the session; the receiver's packets are judged.
    void add_packet(const qi::CapturedPacket& packet);

    std::vector<RuleResult> states(double elapsed_s) const { return _evaluator.states(elapsed_s); }

    // Ends the run after `length_s` seconds (the plan's duration, or less when stopped: then the
    // rules not yet decided count as not passed).
    FinishedRun finish(double length_s);

private:
    void save_session();
    // Runs one write of the run's files; a failure is kept among the run's problems.
    bool attempt(const std::function<void()>& write);

    TestPlan _plan;
    RunSetup _setup;
    double _start_s;
    std::string _started_at;
    PlanEvaluator _evaluator;
    qi::Decoder _decoder;
    RunStatistics _statistics;
    RunChart _chart;
    std::unique_ptr<RecordData> _rows;
    std::unique_ptr<SessionCompanions> _companions;
    double _last_save = 0;
    std::vector<std::string> _problems;
};
