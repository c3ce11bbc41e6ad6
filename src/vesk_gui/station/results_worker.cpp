#include "vesk_gui/station/results_worker.h"

#include <QCoreApplication>
#include <QPointer>

#include "logging/log.h"
#include "station/results_database.h"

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

void ResultsWorker::submit(const ResultsTarget& target, const std::filesystem::path& local_file,
                           std::optional<RunRecord> run) {
    QPointer<ResultsWorker> self(this);
    QMetaObject::invokeMethod(_context, [self, target, local_file, run = std::move(run)] {
        QString problem;
        qulonglong unsent = 0;
        try {
            ResultsDatabase results(target, local_file);
            results.send_queued();
            if (run && results.record(*run) == ResultsDatabase::Outcome::Queued)
                problem = QString::fromStdString(results.last_error());
            unsent = results.unsent_count();
        } catch (const ResultsError& e) {
            LOG_ERROR("Results database: {}", e.what());
            problem = QString::fromStdString(e.what());
        }
        QMetaObject::invokeMethod(
            qApp, [self, problem, unsent] {
                if (self) emit self->done(problem, unsent);
            },
            Qt::QueuedConnection);
    });
}
