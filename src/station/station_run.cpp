/*
 * Drives one test run. The constructor checks the report name and makes the session folder before
 * opening the record and companion files. Each sample is shifted to run time and dropped if it
 * comes before the start; otherwise it feeds the rule checks, statistics, chart and rows, with a
 * save about once a second. All packets go to the session, but only decoded ASK packets are
 * judged. finish builds the record, writes the report and metadata and closes the files,
 * collecting write failures instead of throwing them.
 */
#include "station/station_run.h"

#include <fmt/format.h>

#include <algorithm>

#include "logging/log.h"
#include "station/run_inputs.h"
#include "station/run_report.h"
#include "vesk_gui/core/app_paths.h"

namespace {

// What a crash can cost of the run's rows and packets.
constexpr double SAVE_INTERVAL_S = 1.0;

const RunSetup& checked(const RunSetup& setup) {
    // Checked before the folder is made, so a bad report name leaves nothing on disk.
    if (!is_report_file(setup.report_file))
        throw ReportError("report " + setup.report_file.string() + ": the name must end in .html or .pdf");
    std::error_code error;
    if (!std::filesystem::create_directories(setup.session_folder, error))
        throw std::runtime_error(fmt::format("cannot make the session folder {}: {}", setup.session_folder.string(),
                                             error ? error.message() : "it exists already"));
    return setup;
}

std::string safe_file_part(const std::string& label) {
    std::string part;
    for (const char c : label) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                           c == '_' || c == '.';
        part += plain ? c : '_';
    }
    if (part.empty() || part.find_first_not_of('.') == std::string::npos) part = "unit";  // never "." or ".."
    return part;
}

SessionMetadata metadata_of(const RunSetup& setup) {
    SessionMetadata metadata;
    metadata.tester_serial = setup.tester_serial;
    metadata.tester_software_version = setup.firmware;
    // Local time, unlike the record's UTC start time.
    metadata.start_time = local_time_iso8601(std::time(nullptr));
    metadata.period_ms = setup.period_ms;
    metadata.app_version = VERSION;
    return metadata;
}

// What the session viewer shows of the run: the verdict in the note, each rule's first failure as a
// marker on the chart.
void describe_run(SessionMetadata& metadata, const RunRecord& r) {
    metadata.note = fmt::format("Test run: plan \"{}\", unit {}, operator {}, station {}: {}", r.plan, r.dut,
                                r.operator_name.empty() ? "-" : r.operator_name, r.station, r.passed ? "PASS" : "FAIL");
    if (!r.report_path.empty()) metadata.note += fmt::format("; report {}", r.report_path);
    for (const RuleResult& rule : r.rules)
        if (rule.first_failure_s) metadata.markers.push_back({*rule.first_failure_s, "FAIL " + rule.name});
}

}  // namespace

std::filesystem::path run_folder(const std::filesystem::path& parent, const std::string& dut, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[24];
    // The stamp is 19 characters plus the terminator, within the 24-byte buffer. A label "A/1"
    // gives "test_A_1_" followed by the stamp.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return parent / fmt::format("test_{}_{}", safe_file_part(dut), stamp);
}

StationRun::StationRun(TestPlan plan, RunSetup setup, double start_s)
    : _plan(std::move(plan)),
      _setup(checked(setup)),
      _start_s(start_s),
      _started_at(utc_now_iso()),
      _evaluator(_plan),
      _chart(_plan.duration_s) {
    const auto rows_file = _setup.session_folder / "record.csv";
    _rows = std::make_unique<RecordData>(rows_file);
    _companions = std::make_unique<SessionCompanions>(rows_file, metadata_of(_setup));
}

void StationRun::set_tester(const std::string& serial, const std::string& firmware) {
    _setup.tester_serial = serial;
    _setup.firmware = firmware;
    _companions->metadata().tester_serial = serial;
    _companions->metadata().tester_software_version = firmware;
}

void StationRun::add_sample(const Sample& sample) {
    const double t = elapsed(sample.time);
    // Inputs stamped before start_s give a negative time and are left out of the run.
    if (t < 0) return;
    const RunSample s{t, sample.voltage, sample.current, sample.output_on};
    _evaluator.add_sample(s);
    _statistics.add_sample(s);
    _chart.add_sample(s);
    _rows->add_values(s.voltage, s.current, t);
    // Same rhythm as the session writer: the first save comes at 1 s of run time.
    if (t - _last_save >= SAVE_INTERVAL_S) {
        save_session();
        _last_save = t;
    }
}

void StationRun::add_packet(const qi::CapturedPacket& packet) {
    const double t = elapsed(packet.monotonic_s);
    if (t < 0) return;
    // Stored on the monotonic clock; save and finish are given _start_s.
    _companions->add_packet(packet.monotonic_s, session_direction(packet.direction), packet.bytes);
    const qi::DecodedPacket decoded = _decoder.read(packet);
    // FSK packets are kept in the session but never judged, counted or charted.
    if (decoded.direction != qi::Direction::Ask) return;
    _evaluator.add_packet(t, decoded);
    _statistics.add_packet(decoded);
    _chart.add_packet(t, decoded);
}

void StationRun::save_session() {
    attempt([this] { _rows->save(); });
    attempt([this] { _companions->save(_start_s); });
}

bool StationRun::attempt(const std::function<void()>& write) {
    // The run goes on and is judged whatever the disk does; the session keeps what it could, and a
    // later save tries again with nothing dropped.
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        // A failing disk fails every write the same way: each different trouble once.
        const std::string problem = e.what();
        // Problems are compared by message text, so a disk failing the same way every second logs
        // once.
        if (std::find(_problems.begin(), _problems.end(), problem) == _problems.end()) {
            LOG_ERROR("Test run of {}: {}", _setup.dut, problem);
            _problems.push_back(problem);
        }
        return false;
    }
}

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
    // A run given more time than the plan is recorded at the plan's duration.
    r.duration_s = std::min(length_s, _plan.duration_s);
    // Only a full-length run gets final verdicts; a stopped run keeps the states at length_s,
    // undecided ones included.
    r.rules = length_s >= _plan.duration_s ? _evaluator.finish().rules : _evaluator.states(length_s);
    // Every rule must be Passed, so an undecided rule fails the run; a plan with no rules passes.
    r.passed = std::all_of(r.rules.begin(), r.rules.end(), [](const RuleResult& x) { return x.state == RuleState::Passed; });
    r.session_path = std::filesystem::absolute(_setup.session_folder).lexically_normal().string();
    r.report_path = std::filesystem::absolute(_setup.report_file).lexically_normal().string();

    // On a failed write the path is cleared, so neither the record nor the note below names a
    // report that was not written.
    if (!attempt([&] { write_report({r, _statistics, _chart.render()}, _setup.report_file); })) r.report_path.clear();
    // Done after the report so the note names the report only when it was written.
    describe_run(_companions->metadata(), r);
    attempt([this] { _rows->finish(); });
    attempt([this] { _companions->finish(_start_s); });
    finished.problems = _problems;
    return finished;
}
