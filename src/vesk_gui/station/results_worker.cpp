/*
 * Runs results-database jobs on a private thread and brings each result back to the GUI thread as
 * a signal. The constructor moves a parentless context object onto that thread. run() posts each
 * job to that object, so jobs execute one at a time in the order posted, and it posts the job's
 * result back to the application object, where `deliver` emits `done` or `listed`. submit() and
 * list() build their ResultsDatabase inside the job, so each connection is opened, used and closed
 * on the worker thread. A ResultsError becomes the problem text rather than escaping the thread.
 */
#include "vesk_gui/station/results_worker.h"

#include <QCoreApplication>
#include <QPointer>

#include "logging/log.h"
#include "station/results_database.h"

namespace {

// The result of a submit job, carried to the GUI thread and unpacked into the three arguments of
// `done`.
struct Submitted {
    QString problem;
    bool queued = false;
    qulonglong unsent = 0;
};

}  // namespace

// The context is created without a parent because only a parentless object can change thread; the
// `finished` connection deletes it once the thread's event loop has stopped.
ResultsWorker::ResultsWorker(QObject* parent) : QObject(parent), _context(new QObject) {
    _context->moveToThread(&_thread);
    connect(&_thread, &QThread::finished, _context, &QObject::deleteLater);
    _thread.start();
}

ResultsWorker::~ResultsWorker() {
    // A job under way finishes (a database connection gives up within its time-out).
    _thread.quit();
    _thread.wait();
}

template <class Result>
void ResultsWorker::run(std::function<Result()> job, std::function<void(ResultsWorker&, const Result&)> deliver) {
    // The QPointer turns null when the worker is destroyed, so a result that arrives after that is
    // dropped instead of reaching a deleted object.
    QPointer<ResultsWorker> self(this);
    QMetaObject::invokeMethod(_context, [self, job = std::move(job), deliver = std::move(deliver)] {
        Result result = job();
        // Posted to qApp, which lives on the GUI thread, with a queued connection, so `deliver`
        // and the signal it emits run there and not on the worker thread.
        QMetaObject::invokeMethod(
            qApp, [self, deliver, result = std::move(result)] {
                if (self) deliver(*self, result);
            },
            Qt::QueuedConnection);
    });
}

void ResultsWorker::submit(const ResultsTarget& target, const std::filesystem::path& local_file,
                           std::optional<RunRecord> run_record) {
    run<Submitted>(
        [target, local_file, run_record = std::move(run_record)] {
            Submitted submitted;
            try {
                ResultsDatabase results(target, local_file);
                results.send_queued();
                // Only a Queued outcome is reported, with last_error saying why the target did not
                // take the run.
                if (run_record && results.record(*run_record) == ResultsDatabase::Outcome::Queued) {
                    submitted.problem = QString::fromStdString(results.last_error());
                    submitted.queued = true;
                }
                // Counted last, after the queued runs were sent and this run recorded, so the
                // panel shows what is still waiting once this job is over.
                submitted.unsent = results.unsent_count();
            } catch (const ResultsError& e) {
                LOG_ERROR("Results database: {}", e.what());
                submitted.problem = QString::fromStdString(e.what());
            }
            return submitted;
        },
        [](ResultsWorker& worker, const Submitted& submitted) {
            emit worker.done(submitted.problem, submitted.queued, submitted.unsent);
        });
}

void ResultsWorker::list(const ResultsTarget& target, const std::filesystem::path& local_file, const RunFilter& filter) {
    run<ResultsListing>(
        [target, local_file, filter] {
            ResultsListing listing;
            try {
                const ResultsDatabase results(target, local_file);
                listing.plans = results.plan_names();
                listing.runs = results.runs(filter);
            } catch (const ResultsError& e) {
                LOG_WARNING("Results database: {}", e.what());
                // `plans` keeps whatever names were read before the failure; a non-empty `problem`
                // is what marks the listing as unread.
                listing.runs.clear();
                listing.problem = QString::fromStdString(e.what());
            }
            return listing;
        },
        [](ResultsWorker& worker, const ResultsListing& listing) { emit worker.listed(listing); });
}
