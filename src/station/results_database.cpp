/*
 * Stores finished runs in the target database and, when that fails, keeps each as JSON text in an
 * unsent_runs table of the local SQLite file, tagged with the target's text, to be sent later
 * oldest first. Runs go to JSON and back through the paired helpers here, which must use the same
 * keys; a missing or mistyped key on reading throws a json exception, which send_queued() treats
 * as an unreadable entry. Each operation opens its own connection to the target or the local file.
 * Exported runs become CSV whose text cells are kept from being run as spreadsheet formulas.
 */
#include "station/results_database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string_view>

#include "logging/log.h"

using nlohmann::json;

namespace {

json rule_to_json(const RuleResult& r) {
    return {{"name", r.name},
            {"state", static_cast<int>(r.state)},
            {"measured", r.measured ? json(*r.measured) : json()},
            {"measured_text", r.measured_text},
            {"limit_text", r.limit_text},
            {"first_failure_s", r.first_failure_s ? json(*r.first_failure_s) : json()}};
}

RuleResult rule_from_json(const json& j) {
    RuleResult r;
    r.name = j.at("name");
    r.state = static_cast<RuleState>(j.at("state").get<int>());
    if (!j.at("measured").is_null()) r.measured = j.at("measured").get<double>();
    r.measured_text = j.at("measured_text");
    r.limit_text = j.at("limit_text");
    if (!j.at("first_failure_s").is_null()) r.first_failure_s = j.at("first_failure_s").get<double>();
    return r;
}

std::string run_to_json(const RunRecord& run) {
    json rules = json::array();
    for (const RuleResult& r : run.rules) rules.push_back(rule_to_json(r));
    return json{{"uid", run.uid},
                {"started_at", run.started_at},
                {"station", run.station},
                {"dut", run.dut},
                {"plan", run.plan},
                {"operator", run.operator_name},
                {"tester_serial", run.tester_serial},
                {"firmware", run.firmware},
                {"passed", run.passed},
                {"duration_s", run.duration_s},
                {"report_path", run.report_path},
                {"session_path", run.session_path},
                {"rules", rules}}
        .dump();
}

RunRecord run_from_json(const std::string& text) {
    // Throws json::exception on text that is not JSON; send_queued() catches it.
    const json j = json::parse(text);
    RunRecord run;
    run.uid = j.at("uid");
    run.started_at = j.at("started_at");
    run.station = j.at("station");
    run.dut = j.at("dut");
    run.plan = j.at("plan");
    // The key is "operator" here and in run_to_json; the two must stay matched.
    run.operator_name = j.at("operator");
    run.tester_serial = j.at("tester_serial");
    run.firmware = j.at("firmware");
    run.passed = j.at("passed");
    run.duration_s = j.at("duration_s");
    run.report_path = j.at("report_path");
    run.session_path = j.at("session_path");
    for (const json& r : j.at("rules")) run.rules.push_back(rule_from_json(r));
    return run;
}

// The local file's queue of runs waiting for their database.
class Queue {
public:
    explicit Queue(const ResultsTarget& local) : _connection(local) {
        QSqlQuery create(_connection.db());
        // Created on every Queue construction, so a fresh local file works on first use; the
        // autoincrementing id records queuing order, which waiting() sorts by.
        if (!create.exec("CREATE TABLE IF NOT EXISTS unsent_runs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "target TEXT NOT NULL, run TEXT NOT NULL)"))
            fail(create);
    }

    void push(const std::string& target, const RunRecord& run) {
        QSqlQuery insert(_connection.db());
        insert.prepare("INSERT INTO unsent_runs (target, run) VALUES (?, ?)");
        // Values are bound rather than pasted into the SQL text, so quotes in a run's texts cannot
        // alter the statement.
        insert.addBindValue(QString::fromStdString(target));
        insert.addBindValue(QString::fromStdString(run_to_json(run)));
        if (!insert.exec()) fail(insert);
    }

    std::size_t count(const std::string& target) {
        QSqlQuery query(_connection.db());
        query.prepare("SELECT COUNT(*) FROM unsent_runs WHERE target = ?");
        query.addBindValue(QString::fromStdString(target));
        // COUNT(*) always yields one row, so a missing row means the query failed.
        if (!query.exec() || !query.next()) fail(query);
        return query.value(0).toULongLong();
    }

    std::vector<std::pair<long long, std::string>> waiting(const std::string& target) {
        QSqlQuery query(_connection.db());
        query.prepare("SELECT id, run FROM unsent_runs WHERE target = ? ORDER BY id");
        query.addBindValue(QString::fromStdString(target));
        if (!query.exec()) fail(query);
        std::vector<std::pair<long long, std::string>> runs;
        while (query.next()) runs.emplace_back(query.value(0).toLongLong(), query.value(1).toString().toStdString());
        return runs;
    }

    void remove(long long id) {
        QSqlQuery query(_connection.db());
        query.prepare("DELETE FROM unsent_runs WHERE id = ?");
        query.addBindValue(id);
        if (!query.exec()) fail(query);
    }

private:
    // Each failure throws ResultsError with the driver's message; record() does not catch it
    // around push(), so it reaches record()'s caller.
    [[noreturn]] static void fail(const QSqlQuery& query) {
        throw ResultsError(fmt::format("the queue of unsent results: {}", query.lastError().text().toStdString()));
    }

    SqlConnection _connection;
};

ResultsTarget local_target(const std::filesystem::path& file) {
    ResultsTarget t;
    t.sqlite_file = file.string();
    return t;
}

// A text cell of the export. The texts come from a database the whole line writes to, and a
// spreadsheet runs a cell that starts like a formula ("=HYPERLINK(...)" as a scanned label): such a
// cell keeps its text behind an apostrophe, which the spreadsheet shows as plain text. Numbers are
// written apart and never pass here, so a negative number stays a number.
std::string csv_text(const std::string& text) {
    // A text starting with "=", "+", "-", "@", a tab or a carriage return gets an apostrophe:
    // "=1+1" becomes "'=1+1", and a text "-5" becomes "'-5".
    const bool formula_like = !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const std::string cell = formula_like ? "'" + text : text;
    if (cell.find_first_of(",\"\n\r") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        // Quotes are doubled inside the quoted cell: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

ResultsDatabase::ResultsDatabase(ResultsTarget target, std::filesystem::path local_file)
    : _target(std::move(target)), _local(local_target(local_file)) {}

void ResultsDatabase::store(const RunRecord& run) const {
    // Opens a connection, makes sure the schema exists and inserts; any ResultsError goes to the
    // caller.
    SqlConnection connection(_target);
    ensure_results_schema(connection);
    insert_run(connection, run);
}

ResultsDatabase::Outcome ResultsDatabase::record(const RunRecord& run) {
    try {
        store(run);
        // A success clears the reason left by an earlier failure.
        _last_error.clear();
        return Outcome::Stored;
    } catch (const ResultsError& e) {
        _last_error = e.what();
    }
    // When the target is the local file itself, queuing would write to the file that just failed.
    // Paths are compared made absolute and normalized, so "results.db" and "./results.db" match.
    if (_target.kind == ResultsTarget::Kind::Sqlite &&
        std::filesystem::absolute(_target.sqlite_file).lexically_normal() ==
            std::filesystem::absolute(_local.sqlite_file).lexically_normal())
        throw ResultsError(_last_error);  // no other place to keep it
    LOG_WARNING("Run of {} queued for {}: {}", run.dut, _target.text(), _last_error);
    // This push is not caught: if the local file fails too, its ResultsError leaves record().
    Queue(_local).push(_target.text(), run);
    return Outcome::Queued;
}

std::size_t ResultsDatabase::unsent_count() const { return Queue(_local).count(_target.text()); }

std::size_t ResultsDatabase::send_queued() {
    Queue queue(_local);
    std::size_t sent = 0;
    // The waiting list is read once, in id order, before any run is sent.
    for (const auto& [id, text] : queue.waiting(_target.text())) {
        RunRecord run;
        try {
            run = run_from_json(text);
        } catch (const json::exception& e) {
            // Kept for repair by hand rather than dropped; the runs after it still go.
            LOG_ERROR("Unsent result {} in {} cannot be read: {}", id, _local.sqlite_file, e.what());
            continue;
        }
        try {
            store(run);
        } catch (const ResultsError& e) {
            _last_error = e.what();
            // Stopping at the first failure keeps the remaining runs queued in their order;
            // last_error() tells why.
            break;
        }
        // Stored once even when removing it fails now: the database skips a run it already has.
        queue.remove(id);
        ++sent;
    }
    return sent;
}

std::vector<StoredRun> ResultsDatabase::runs(const RunFilter& filter) const {
    SqlConnection connection(_target);
    ensure_results_schema(connection);
    return select_runs(connection, filter);
}

std::vector<std::string> ResultsDatabase::plan_names() const {
    SqlConnection connection(_target);
    ensure_results_schema(connection);
    return select_plan_names(connection);
}

std::string runs_csv(const std::vector<StoredRun>& runs) {
    // Tester serial, firmware and rule results are not exported.
    std::string text = "id,started_at,station,dut,plan,operator,passed,duration_s,report_path,session_path\n";
    for (const StoredRun& r : runs)
        text += fmt::format("{},{},{},{},{},{},{},{:.3f},{},{}\n", r.id, csv_text(r.started_at), csv_text(r.station),
                            csv_text(r.dut), csv_text(r.plan), csv_text(r.operator_name), r.passed ? 1 : 0,
                            r.duration_s, csv_text(r.report_path), csv_text(r.session_path));
    return text;
}
