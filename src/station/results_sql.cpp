/*
 * Stores test runs and their rule results in SQLite or PostgreSQL through Qt SQL, and reads them
 * back for listing. SqlConnection gives each object its own named driver connection.
 * ensure_results_schema must have run on a database before insert_run or the select functions,
 * whose queries otherwise fail with ResultsError. Writes go through Transaction, which begins at
 * construction and rolls back when a throw or early return leaves it uncommitted. Every failure
 * reaches the caller as ResultsError carrying the driver's text.
 */
#include "station/results_sql.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <fmt/format.h>

#include <atomic>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// An empty optional becomes a null QVariant typed as Double, so the bound parameter is SQL NULL in
// the nullable measured and first_failure_s columns.
QVariant optional_value(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double)); }

// Joins context and driver text, e.g. "cannot store the run: <driver message>", and always throws.
[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw ResultsError(fmt::format("{}: {}", what.toStdString(), error.text().toStdString()));
}

void exec(QSqlQuery& query, const QString& what) {
    if (!query.exec()) fail(what, query.lastError());
}

// For fixed SQL with no parameters; the context in the message is always "results database".
void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql)) fail("results database", query.lastError());
}

// Rolls back unless committed. SQLite's plain BEGIN takes the write lock only at the first write,
// and two writers that both read first then deadlock: SQLite fails one of them at once, without
// waiting for the busy time-out. BEGIN IMMEDIATE takes the lock up front, so the second writer
// waits its turn and both runs are stored.
class Transaction {
public:
    // Any connection that is not PostgreSQL is treated as SQLite. If beginning fails the
    // constructor throws, so no destructor runs and nothing is rolled back.
    explicit Transaction(SqlConnection& connection) : _db(connection.db()), _sqlite(!connection.postgres()) {
        if (_sqlite)
            exec(_db, "BEGIN IMMEDIATE");
        else if (!_db.transaction())
            fail("results database", _db.lastError());
    }
    // Runs on the early returns in ensure_results_schema and insert_run and while a ResultsError
    // unwinds; the rollback's own result is ignored, so nothing is thrown from here.
    ~Transaction() {
        if (_done) return;
        if (_sqlite)
            QSqlQuery(_db).exec("ROLLBACK");
        else
            _db.rollback();
    }
    void commit() {
        if (_sqlite)
            exec(_db, "COMMIT");
        else if (!_db.commit())
            fail("results database", _db.lastError());
        // Set only after COMMIT succeeded, so a failed commit still rolls back in the destructor.
        _done = true;
    }

private:
    // A reference into the SqlConnection, which must outlive the Transaction.
    QSqlDatabase& _db;
    bool _sqlite;
    bool _done = false;
};

int schema_version(QSqlDatabase& db) {
    QSqlQuery version(db);
    if (!version.exec("SELECT MAX(version) FROM schema_version")) fail("results database", version.lastError());
    // An empty table gives one row holding NULL, read as 0, which ensure_results_schema takes as
    // "no tables yet".
    return version.next() && !version.value(0).isNull() ? version.value(0).toInt() : 0;
}

}  // namespace

SqlConnection::SqlConnection(const ResultsTarget& target) : _postgres(target.kind == ResultsTarget::Kind::Postgres) {
    // Qt keys connections by name; the atomic counter gives each object a distinct one
    // (station-results-0, then station-results-1), even when objects are built on different
    // threads.
    static std::atomic<int> counter{0};
    _name = QString("station-results-%1").arg(counter++);
    _db = QSqlDatabase::addDatabase(_postgres ? "QPSQL" : "QSQLITE", _name);
    if (_postgres) {
        _db.setHostName(q(target.host));
        _db.setPort(target.port);
        _db.setDatabaseName(q(target.database));
        _db.setUserName(q(target.user));
        // A line's database that does not answer must not hold a station for long.
        _db.setConnectOptions("connect_timeout=3");
    } else {
        _db.setDatabaseName(q(target.sqlite_file));
        // The panel's writer and the Results window (or stations sharing a file) take turns.
        _db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    }
    // isValid is false when the named driver plugin could not be loaded.
    if (!_db.isValid())
        throw ResultsError(fmt::format("the Qt SQL driver for {} is not installed", _postgres ? "PostgreSQL" : "SQLite"));
    // target.text() is used in the message, so the address shown never carries a password.
    if (!_db.open()) fail(QString("cannot open the results database %1").arg(q(target.text())), _db.lastError());
}

SqlConnection::~SqlConnection() {
    _db.close();
    // The handle is emptied first because Qt's removeDatabase expects no QSqlDatabase still
    // referring to the connection.
    _db = QSqlDatabase();
    QSqlDatabase::removeDatabase(_name);
}

void ensure_results_schema(SqlConnection& connection) {
    QSqlDatabase& db = connection.db();
    exec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    // True for the current version; false for an older one or 0 (no tables), which leads to
    // creation; throws for a newer one.
    const auto check = [](int found) {
        if (found > RESULTS_SCHEMA_VERSION)
            throw ResultsError(fmt::format("the results database has tables of version {}, newer than this program's {}; "
                                           "update the program", found, RESULTS_SCHEMA_VERSION));
        return found == RESULTS_SCHEMA_VERSION;
    };
    // The common case, tables already current, costs one query and takes no write lock.
    if (check(schema_version(db))) return;

    // Another station may be creating the tables right now: the first to hold the lock does, the
    // others find them made.
    Transaction transaction(connection);
    // A plain PostgreSQL transaction takes no table lock, so two stations could both read 0;
    // EXCLUSIVE mode conflicts with itself, making the second wait until the first commits. On
    // SQLite, BEGIN IMMEDIATE already serialises writers.
    if (connection.postgres()) exec(db, "LOCK TABLE schema_version IN EXCLUSIVE MODE");
    // Checked again under the lock: a station that waited finds the version row the first one
    // committed and returns without creating anything.
    if (check(schema_version(db))) return;
    // Both column types generate the id that insert_run reads back through RETURNING.
    const QString id = connection.postgres() ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    exec(db, "CREATE TABLE runs (id " + id + ", uid TEXT NOT NULL UNIQUE, started_at TEXT NOT NULL, "
             "station TEXT NOT NULL, dut TEXT NOT NULL, plan TEXT NOT NULL, operator TEXT NOT NULL, "
             "tester_serial TEXT NOT NULL, firmware TEXT NOT NULL, passed BOOLEAN NOT NULL, "
             "duration_s DOUBLE PRECISION NOT NULL, report_path TEXT NOT NULL, session_path TEXT NOT NULL)");
    // Serves the ORDER BY and the date bounds in select_runs.
    exec(db, "CREATE INDEX runs_started_at ON runs (started_at)");
    exec(db, "CREATE TABLE rule_results (run_id BIGINT NOT NULL REFERENCES runs (id), position INTEGER NOT NULL, "
             "rule TEXT NOT NULL, passed BOOLEAN NOT NULL, measured DOUBLE PRECISION, limit_text TEXT NOT NULL, "
             "first_failure_s DOUBLE PRECISION)");
    // Written in the same transaction as the tables, so the tables and their version row appear
    // together or not at all.
    exec(db, QString("INSERT INTO schema_version (version) VALUES (%1)").arg(RESULTS_SCHEMA_VERSION));
    transaction.commit();
}

// The uid is looked up inside the write transaction; when it is found the function returns and the
// destructor rolls back a transaction that wrote nothing.
void insert_run(SqlConnection& connection, const RunRecord& run) {
    QSqlDatabase& db = connection.db();
    Transaction transaction(connection);
    QSqlQuery existing(db);
    existing.prepare("SELECT id FROM runs WHERE uid = ?");
    existing.addBindValue(q(run.uid));
    exec(existing, "results database");
    if (existing.next()) return;
    existing.finish();  // SQLite commits only once no statement is active

    QSqlQuery insert(db);
    insert.prepare("INSERT INTO runs (uid, started_at, station, dut, plan, operator, tester_serial, firmware, passed, "
                   "duration_s, report_path, session_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
    // Binding is positional: these eight texts must stay in the order of the first eight columns,
    // followed by passed, duration_s, report_path and session_path.
    for (const std::string* text : {&run.uid, &run.started_at, &run.station, &run.dut, &run.plan, &run.operator_name,
                                    &run.tester_serial, &run.firmware})
        insert.addBindValue(q(*text));
    insert.addBindValue(run.passed);
    insert.addBindValue(run.duration_s);
    insert.addBindValue(q(run.report_path));
    insert.addBindValue(q(run.session_path));
    exec(insert, "cannot store the run");
    if (!insert.next()) throw ResultsError("cannot store the run: no id returned");
    const qlonglong run_id = insert.value(0).toLongLong();
    // Same reason as above: the statement must be inactive before the commit.
    insert.finish();

    QSqlQuery rule(db);
    rule.prepare("INSERT INTO rule_results (run_id, position, rule, passed, measured, limit_text, first_failure_s) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)");
    // One prepared statement serves every rule, with its seven values bound again before each
    // exec.
    for (std::size_t i = 0; i < run.rules.size(); ++i) {
        const RuleResult& r = run.rules[i];
        rule.addBindValue(run_id);
        // The 0-based index keeps the plan's order of rules.
        rule.addBindValue(static_cast<int>(i));
        rule.addBindValue(q(r.name));
        // Only Passed is stored as true; every other state is stored as false.
        rule.addBindValue(r.state == RuleState::Passed);
        rule.addBindValue(optional_value(r.measured));
        rule.addBindValue(q(r.limit_text));
        rule.addBindValue(optional_value(r.first_failure_s));
        exec(rule, "cannot store the rule results");
    }
    transaction.commit();
}

std::vector<StoredRun> select_runs(SqlConnection& connection, const RunFilter& filter) {
    QString sql = "SELECT id, started_at, station, dut, plan, operator, passed, duration_s, report_path, session_path "
                  "FROM runs WHERE 1 = 1";
    QVariantList values;
    if (!filter.dut.empty()) {
        // The label is a part to look for, with LIKE's own characters taken literally.
        QString pattern = q(filter.dut);
        // Backslashes are doubled first so the escapes added for % and _ are not doubled again;
        // "a_b%" becomes the pattern "%a\_b\%%".
        pattern.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_");
        sql += " AND dut LIKE ? ESCAPE '\\'";
        values << "%" + pattern + "%";
    }
    if (!filter.plan.empty()) {
        sql += " AND plan = ?";
        values << q(filter.plan);
    }
    if (filter.passed) {
        sql += " AND passed = ?";
        values << *filter.passed;
    }
    if (!filter.from_date.empty()) {
        // Compared as text, as started_at is stored.
        sql += " AND started_at >= ?";
        values << q(filter.from_date);
    }
    if (!filter.to_date.empty()) {
        // Inclusive: before the next day. Dates and digits only, so that a database collating text
        // by language rules (which may skip punctuation) sorts them as a plain byte order does.
        const QDate day = QDate::fromString(q(filter.to_date), Qt::ISODate);
        if (!day.isValid()) throw ResultsError(fmt::format("not a date: {}", filter.to_date));
        sql += " AND started_at < ?";
        values << day.addDays(1).toString(Qt::ISODate);
    }
    // Newest first; id orders runs that share a start time.
    sql += " ORDER BY started_at DESC, id DESC";
    QSqlQuery query(connection.db());
    query.prepare(sql);
    for (const QVariant& v : values) query.addBindValue(v);
    exec(query, "cannot list the runs");
    std::vector<StoredRun> runs;
    while (query.next()) {
        StoredRun r;
        r.id = query.value(0).toLongLong();
        r.started_at = query.value(1).toString().toStdString();
        r.station = query.value(2).toString().toStdString();
        r.dut = query.value(3).toString().toStdString();
        r.plan = query.value(4).toString().toStdString();
        r.operator_name = query.value(5).toString().toStdString();
        r.passed = query.value(6).toBool();
        r.duration_s = query.value(7).toDouble();
        r.report_path = query.value(8).toString().toStdString();
        r.session_path = query.value(9).toString().toStdString();
        runs.push_back(std::move(r));
    }
    return runs;
}

std::vector<std::string> select_plan_names(SqlConnection& connection) {
    QSqlQuery query(connection.db());
    // Each plan name found in runs once, in the database's text order.
    if (!query.exec("SELECT DISTINCT plan FROM runs ORDER BY plan")) fail("cannot list the plans", query.lastError());
    std::vector<std::string> names;
    while (query.next()) names.push_back(query.value(0).toString().toStdString());
    return names;
}
