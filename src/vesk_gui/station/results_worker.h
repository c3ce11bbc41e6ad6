#pragma once
// Talks to the results database away from the GUI thread: a line's database that does not answer
// may take seconds to give up, and the panel must stay live meanwhile. Jobs run one after another
// on a thread of their own; each ends with done() on the GUI thread.

#include <QObject>
#include <QThread>

#include <filesystem>
#include <optional>

#include "station/results_target.h"
#include "station/run_record.h"

class ResultsWorker : public QObject {
    Q_OBJECT
public:
    explicit ResultsWorker(QObject* parent = nullptr);
    ~ResultsWorker() override;

    // Sends the runs waiting in `local_file` for `target`, then stores `run` (when given; queued
    // locally when the database cannot take it).
    void submit(const ResultsTarget& target, const std::filesystem::path& local_file, std::optional<RunRecord> run);

signals:
    // `problem`: why a run waits or could not be kept at all (empty: all stored); `unsent`: runs
    // waiting for the database now.
    void done(const QString& problem, qulonglong unsent);

private:
    QThread _thread;
    QObject* _context;  // lives on _thread: the jobs' queue
};
