#include "station/station_run.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "logging/log.h"
#include "station/run_report.h"
#include "vesk_gui/core/app_paths.h"

namespace {

const RunSetup& checked(const RunSetup& setup) {
    if (!is_report_file(setup.report_file))
        throw ReportError("report " + setup.report_file.string() + ": the name must end in .html or .pdf");
    return setup;
}

}  // namespace

StationRun::StationRun(TestPlan plan, RunSetup setup)
    : _plan(std::move(plan)),
      _setup(checked(setup)),
      _started_at(utc_now_iso()),
      _evaluator(_plan),
      _chart(_plan.duration_s),
      _session(_setup.session_folder) {}

void StationRun::set_tester(const std::string& serial, const std::string& firmware) {
    _setup.tester_serial = serial;
    _setup.firmware = firmware;
}

void StationRun::add_sample(const RunSample& sample) {
    _evaluator.add_sample(sample);
    _statistics.add_sample(sample);
    _chart.add_sample(sample);
    try {
        _session.add_sample(sample.time, sample.voltage, sample.current);
    } catch (const std::exception& e) {
        // The run goes on and is judged; the session keeps what it could.
        note_problem(e.what());
    }
}

void StationRun::add_packet(double time, bool receiver, std::span<const std::uint8_t> bytes) {
    try {
        _session.add_packet(time, receiver, bytes);
    } catch (const std::exception& e) {
        note_problem(e.what());
    }
    if (!receiver) return;
    const auto packet = packet_from_bytes(time, bytes);
    if (!packet) return;
    _evaluator.add_packet(*packet);
    _statistics.add_packet(*packet);
    _chart.add_packet(*packet);
}

void StationRun::note_problem(const std::string& problem) {
    // A failing disk fails every write the same way: each different trouble once.
    if (std::find(_problems.begin(), _problems.end(), problem) != _problems.end()) return;
    LOG_ERROR("Test run of {}: {}", _setup.dut, problem);
    _problems.push_back(problem);
}

void StationRun::add_output_change(const OutputChange& change) { _evaluator.add_output_change(change); }

FinishedRun StationRun::finish(double length_s) {
    FinishedRun finished;
    RunRecord& r = finished.record;
    r.uid = new_run_uid();
    r.started_at = _started_at;
    r.station = _setup.station;
    r.dut = _setup.dut;
    r.plan = _plan.name;
    r.operator_name = _setup.operator_name;
    r.tester_serial = _setup.tester_serial;
    r.firmware = _setup.firmware;
    r.duration_s = std::min(length_s, _plan.duration_s);
    r.rules = length_s >= _plan.duration_s ? _evaluator.finish().rules : _evaluator.states(length_s);
    r.passed = std::all_of(r.rules.begin(), r.rules.end(), [](const RuleResult& x) { return x.state == RuleState::Passed; });
    r.session_path = std::filesystem::absolute(_session.folder()).lexically_normal().string();
    r.report_path = std::filesystem::absolute(_setup.report_file).lexically_normal().string();

    const nlohmann::ordered_json metadata{{"kind", "test run"},   {"plan", r.plan},
                                          {"dut", r.dut},         {"operator", r.operator_name},
                                          {"station", r.station}, {"tester_serial", r.tester_serial},
                                          {"firmware", r.firmware}, {"started_at", r.started_at},
                                          {"duration_s", r.duration_s}, {"passed", r.passed},
                                          {"report", r.report_path}, {"app_version", VERSION}};
    try {
        _session.finish(metadata.dump(4));
    } catch (const std::exception& e) {
        note_problem(e.what());
    }
    try {
        write_report({r, _statistics, _chart.render()}, _setup.report_file);
    } catch (const std::exception& e) {
        note_problem(e.what());
        r.report_path.clear();
    }
    finished.problems = _problems;
    return finished;
}
