#pragma once
// Talks to the results database away from the GUI thread: a line's database that does not answer
// may take seconds to give up, and the windows must stay live meanwhile. Jobs run one after another
// on a thread of their own; each ends with a signal on the GUI thread.

#include <QObject>
#include <QThread>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "station/results_sql.h"
#include "station/results_target.h"
#include "station/run_record.h"

// The runs a filter found and the plans there are to filter by; or why the database could not be read.
struct ResultsListing {
    std::vector<StoredRun> runs;
    std::vector<std::string> plans;
    QString problem;  // empty: read
};

class ResultsWorker : public QObject {
    Q_OBJECT
public:
    explicit ResultsWorker(QObject* parent = nullptr);
    ~ResultsWorker() override;

    // Sends the runs waiting in `local_file` for `target`, then stores `run` (when given; queued
    // locally when the database cannot take it).
    void submit(const ResultsTarget& target, const std::filesystem::path& local_file, std::optional<RunRecord> run);
    // Lists the runs of `target` that pass `filter`.
    void list(const ResultsTarget& target, const std::filesystem::path& local_file, const RunFilter& filter);

signals:
    // `problem`: why a run waits or could not be kept at all (empty: all stored); `queued`: the
    // submitted run waits in the local file; `unsent`: runs waiting for the database now.
    void done(const QString& problem, bool queued, qulonglong unsent);
    void listed(const ResultsListing& listing);

private:
    // Runs `job` on the worker's thread and hands its result to `deliver` on the GUI thread, unless
    // the worker is gone by then.
    template <class Result>
    void run(std::function<Result()> job, std::function<void(ResultsWorker&, const Result&)> deliver);

    QThread _thread;
    QObject* _context;  // lives on _thread: the jobs' queue
};
