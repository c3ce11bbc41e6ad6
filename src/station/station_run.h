#pragma once
// One run of a test plan on a unit, from its first sample to its verdict: every input goes to the
// rule checks, the report's figures and chart, and the session folder; at the end the verdict,
// the session's metadata and the report are written and the run is ready for the results
// database. Used alike by the window's test panel and by "quarn-cli test".

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "station/plan_evaluator.h"
#include "station/run_chart.h"
#include "station/run_record.h"
#include "station/run_statistics.h"
#include "station/run_session_writer.h"
#include "station/test_plan.h"

struct RunSetup {
    std::string dut;
    std::string operator_name;
    std::string station;
    std::string tester_serial;
    std::string firmware;
    std::filesystem::path session_folder;  // made by the run; must not exist
    std::filesystem::path report_file;     // .html or .pdf
};

struct FinishedRun {
    RunRecord record;
    // Files that could not be written; the verdict stands regardless.
    std::vector<std::string> problems;
};

class StationRun {
public:
    // Makes the session folder; throws std::runtime_error when it cannot, or ReportError for a
    // report name that is neither .html nor .pdf.
    StationRun(TestPlan plan, RunSetup setup);

    const TestPlan& plan() const { return _plan; }
    // The tester's serial number and firmware when they became known after the start.
    void set_tester(const std::string& serial, const std::string& firmware);

    // Times in seconds from the start of the run.
    void add_sample(const RunSample& sample);
    // A packet as the tester captured it: header, message and checksum bytes. Only the receiver's
    // packets are judged; both kinds go into the session.
    void add_packet(double time, bool receiver, std::span<const std::uint8_t> bytes);
    void add_output_change(const OutputChange& change);

    std::vector<RuleResult> states(double elapsed_s) const { return _evaluator.states(elapsed_s); }

    // Ends the run after `length_s` seconds (the plan's duration, or less when stopped: then the
    // rules not yet decided count as not passed).
    FinishedRun finish(double length_s);

private:
    void note_problem(const std::string& problem);

    TestPlan _plan;
    RunSetup _setup;
    std::string _started_at;
    PlanEvaluator _evaluator;
    RunStatistics _statistics;
    RunChart _chart;
    RunSessionWriter _session;
    std::vector<std::string> _problems;
};
