#pragma once
// The results tables in SQL, for SQLite and PostgreSQL alike: opening a connection, creating and
// checking the versioned schema, storing a run and listing runs. Every value from outside goes in
// as a bound parameter.

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "station/results_target.h"
#include "station/run_record.h"

// Version of the tables this program writes; a database of a newer version is left alone.
inline constexpr int RESULTS_SCHEMA_VERSION = 1;

// One named Qt SQL connection, closed and removed with the object.
class SqlConnection {
public:
    // Opens the target; throws ResultsError with the driver's reason when it cannot.
    explicit SqlConnection(const ResultsTarget& target);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    QSqlDatabase& db() { return _db; }
    bool postgres() const { return _postgres; }

private:
    QString _name;
    QSqlDatabase _db;
    bool _postgres;
};

struct StoredRun {
    long long id = 0;
    std::string started_at;
    std::string station;
    std::string dut;
    std::string plan;
    std::string operator_name;
    bool passed = false;
    double duration_s = 0;
    std::string report_path;
    std::string session_path;
};

struct RunFilter {
    std::string dut;              // part of the unit's label; empty: any
    std::string plan;             // the plan's name; empty: any
    std::optional<bool> passed;   // empty: both verdicts
    std::string from_date;        // "YYYY-MM-DD" (UTC), inclusive; empty: no limit
    std::string to_date;          // inclusive
};

// Creates the tables on first use; throws ResultsError for a schema newer than ours.
void ensure_results_schema(SqlConnection& connection);
// Stores a run and its rule rows in one transaction, once: a run whose uid is already there is
// left as it is. Throws ResultsError.
void insert_run(SqlConnection& connection, const RunRecord& run);
std::vector<StoredRun> select_runs(SqlConnection& connection, const RunFilter& filter);
std::vector<std::string> select_plan_names(SqlConnection& connection);
