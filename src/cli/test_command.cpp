// quarn-cli test: one run of a test plan from a script, with the station's verdict, report and
// results database.

#include <QDateTime>
#include <QSysInfo>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/sample_stream.h"
#include "cli/standard_output.h"
#include "cli/tester_link.h"
#include "controller/pimlo.h"
#include "station/results_database.h"
#include "station/run_report.h"
#include "station/station_run.h"

namespace {

// Seconds on the steady clock; the epoch is unspecified, so only differences mean anything.
// RunFeed and run_test measure everything from one `start` taken here.
double monotonic_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Feeds the run with the stream's samples and the codec's packet lines, timed from `start`.
class RunFeed : public SampleSink {
public:
    // The run is held by reference, so the StationRun must outlive the feed; `start` is the clock
    // value that becomes time zero in the run.
    RunFeed(StationRun& run, double start) : _run(run), _start(start) {}

    // Shifts each sample so the run sees it relative to `start`, e.g. start 1000.0 and a sample at
    // 1002.5 enter the run at 2.5 s; `_last` keeps that shifted time for length_s().
    bool add(const Sample& s) override {
        _run.add_sample({s.time - _start, s.voltage, s.current});
        _last = s.time - _start;
        return true;
    }
    // Nothing is buffered between batches, so a finished batch needs no work here.
    bool batch_done() override { return true; }
    // Lines that packet_from_analyzer_line does not turn into a packet are dropped; a packet is
    // stamped with the moment it reaches the feed.
    void add_packet_line(const std::string& line) {
        if (const auto packet = packet_from_analyzer_line(line))
            _run.add_packet(monotonic_now() - _start, packet->receiver, packet->bytes);
    }
    // The later of the last sample and the time elapsed now, so the length never falls short of
    // wall time: last sample at 9.98 s and 10.02 s elapsed gives 10.02 s.
    double length_s() const { return std::max(_last, monotonic_now() - _start); }

private:
    StationRun& _run;
    double _start;
    double _last = 0;
};

// A --duration, accepted between 0.001 and 1e7, replaces the plan's own; a PlanError from loading
// or from with_duration becomes a usage error.
TestPlan plan_of(const CommandLine& line) {
    try {
        TestPlan plan = load_test_plan(line.arguments.front());
        if (const auto duration = line.number("--duration", 0.001, 1e7)) plan = with_duration(std::move(plan), *duration);
        return plan;
    } catch (const PlanError& e) {
        throw CliError(Exit::Usage, e.what());
    }
}

// A missing option and an empty one are refused alike, e.g. "test needs --dut LABEL (see --help)".
std::string required(const CommandLine& line, const char* option, const char* what) {
    const auto value = line.value(option);
    if (!value || value->empty()) throw CliError(Exit::Usage, fmt::format("test needs {} {} (see --help)", option, what));
    return *value;
}

// Any state other than Passed or Failed prints as "not decided"; the first failure time appears
// only when the rule has one, to the millisecond.
std::string rule_line(const RuleResult& r) {
    const char* verdict = r.state == RuleState::Passed ? "pass" : r.state == RuleState::Failed ? "FAIL" : "not decided";
    std::string text = fmt::format("  {}: {} (measured {}; limit {})", r.name, verdict, r.measured_text, r.limit_text);
    if (r.first_failure_s) text += fmt::format(", first failure at {:.3f} s", *r.first_failure_s);
    return text + "\n";
}

// Stores the run, after the runs still waiting for the database; says where it went.
void store_result(const RunRecord& record, const ResultsTarget& target) {
    // The queue file is results.db in the current working directory, whichever target was chosen.
    ResultsDatabase results(target, std::filesystem::current_path() / "results.db");
    try {
        // Runs queued by earlier calls are offered before this one is recorded.
        if (results.unsent_count() > 0) results.send_queued();
        const auto outcome = results.record(record);
        // Counted after recording, so a run that was just queued is included.
        const std::size_t unsent = results.unsent_count();
        if (outcome == ResultsDatabase::Outcome::Queued)
            fmt::print(stderr, "quarn-cli: {} cannot be reached ({}); the result waits in results.db\n", target.text(),
                       results.last_error());
        if (unsent > 0) fmt::print(stderr, "quarn-cli: {} result(s) wait to be sent to {}\n", unsent, target.text());
    } catch (const ResultsError& e) {
        // A ResultsError from sending or recording ends the command with Exit::Failed.
        throw CliError(Exit::Failed, fmt::format("the result could not be stored: {}", e.what()));
    }
}

}  // namespace

// Every option is checked before the tester is opened, so a usage error never touches the tester;
// returns 0 for a passed run, 1 for a failed one, and throws CliError otherwise.
int run_test(const CommandLine& line, const Setting& settings) {
    const TestPlan plan = plan_of(line);
    RunSetup setup;
    setup.dut = required(line, "--dut", "LABEL");
    setup.report_file = required(line, "--report", "FILE");
    setup.operator_name = line.value("--operator").value_or("");
    setup.station = QSysInfo::machineHostName().toStdString();
    if (!is_report_file(setup.report_file))
        throw CliError(Exit::Usage, fmt::format("--report {}: the name must end in .html or .pdf", setup.report_file.string()));
    // Made absolute so a bare file name is checked against the current folder; a bad report path
    // fails here, before the test runs.
    const auto report_folder = std::filesystem::absolute(setup.report_file).parent_path();
    if (!std::filesystem::is_directory(report_folder))
        throw CliError(Exit::Usage, fmt::format("--report {}: the folder {} does not exist", setup.report_file.string(),
                                                report_folder.string()));
    ResultsTarget target;
    try {
        // Without --results the target is results.db; a target ResultsTarget::parse rejects is a
        // usage error.
        target = ResultsTarget::parse(line.value("--results").value_or("results.db"));
    } catch (const ResultsError& e) {
        throw CliError(Exit::Usage, e.what());
    }
    // The stream period in milliseconds, 1 to 65535, default 20.
    const int period_ms = static_cast<int>(line.integer("--period", 1, 65535, 20));

    const auto tester = open_tester(choose_tester_port(line.value("--port"), settings), settings);
    const TesterAnswers identity = query_identity(*tester);
    setup.tester_serial = identity.serial;
    setup.firmware = identity.software_version;
    // One folder per run, below --sessions (default the current folder), named from the DUT label
    // and the local time to the second.
    setup.session_folder = std::filesystem::path(line.value("--sessions").value_or(".")) /
                           fmt::format("test_{}_{}", safe_file_part(setup.dut),
                                       QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss").toStdString());

    // Kept in an optional so the StationRun can be built inside the try, with its exception turned
    // into Exit::Failed, and still be used after it.
    std::optional<StationRun> run;
    try {
        run.emplace(plan, setup);
    } catch (const std::exception& e) {
        throw CliError(Exit::Failed, e.what());
    }
    // Taken after the run is built, so setup time is not part of the run.
    const double start = monotonic_now();
    RunFeed feed(*run, start);
    QuarnProtocol& codec = *tester->codec();
    codec.set_output_callback([&feed](const std::string& packet_line) { feed.add_packet_line(packet_line); });
    codec.set_updating(true);

    // A lost stream is remembered, not rethrown at once, so the samples taken so far are still
    // finished, reported and stored.
    std::optional<CliError> lost;
    try {
        SampleStream(*tester, settings).run(period_ms, plan.duration_s, feed);
    } catch (const CliError& e) {
        lost = e;  // the run so far is judged and kept all the same
    }
    // Done whether or not the stream failed, so the codec no longer calls into the feed after this
    // function returns.
    codec.set_updating(false);
    codec.set_output_callback({});
    // The tester is closed only after a stream that ended normally.
    if (!lost) tester->close();

    const FinishedRun finished = run->finish(feed.length_s());
    const RunRecord& record = finished.record;
    std::string text = fmt::format("{}: {} ({} on {})\n", record.passed ? "PASS" : "FAIL", record.dut, record.plan,
                                   record.station);
    for (const RuleResult& r : record.rules) text += rule_line(r);
    text += fmt::format("report: {}\nsession: {}\n", record.report_path.empty() ? "not written" : record.report_path,
                        record.session_path);
    write_standard_output(text);
    for (const std::string& problem : finished.problems) fmt::print(stderr, "quarn-cli: {}\n", problem);
    // Stored before any error is rethrown, so a run with a lost tester still reaches the results.
    store_result(record, target);
    // A lost tester outranks incomplete files, which outrank the plain pass or fail status.
    if (lost) throw *lost;
    if (!finished.problems.empty()) throw CliError(Exit::Failed, "the run's files are incomplete (see above)");
    return record.passed ? 0 : 1;
}
