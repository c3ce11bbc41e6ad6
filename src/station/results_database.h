#pragma once
// The station's results: each finished run goes to the results database (a SQLite file, or the
// line's PostgreSQL database). A database that cannot be reached never costs a run: the run waits
// in a queue in the station's local SQLite file (results.db in the start folder) and is sent by a
// later send_queued(), oldest first.

#include <filesystem>
#include <string>
#include <vector>

#include "station/results_sql.h"
#include "station/results_target.h"
#include "station/run_record.h"

class ResultsDatabase {
public:
    enum class Outcome { Stored, Queued };

    ResultsDatabase(ResultsTarget target, std::filesystem::path local_file);

    const ResultsTarget& target() const { return _target; }

    // Stores the run, or queues it when the database cannot take it (last_error() says why).
    // Throws ResultsError only when the local file cannot take it either.
    Outcome record(const RunRecord& run);
    // Runs waiting for this database.
    std::size_t unsent_count() const;
    // Sends waiting runs until one fails; returns how many were sent.
    std::size_t send_queued();
    const std::string& last_error() const { return _last_error; }

    // Throw ResultsError when the database cannot be reached.
    std::vector<StoredRun> runs(const RunFilter& filter) const;
    std::vector<std::string> plan_names() const;

private:
    void store(const RunRecord& run) const;

    ResultsTarget _target;
    ResultsTarget _local;
    std::string _last_error;
};

// The runs as CSV text (a header line, then one line per run), for a spreadsheet.
std::string runs_csv(const std::vector<StoredRun>& runs);
