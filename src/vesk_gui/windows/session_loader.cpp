/*
 * Reads a session file on a std::thread of its own, so the GUI thread only starts the reading,
 * polls progress and receives the outcome. A shared ReadControl carries the cancel flag and the
 * byte counters between the two threads. start() first stops any earlier reading by raising its
 * flag and joining its thread, then makes a fresh control. The worker posts its result back as a
 * queued call that emits loaded, cancelled or failed only while its control is still the current
 * one.
 */
#include "vesk_gui/windows/session_loader.h"

#include <QFileInfo>

#include "logging/log.h"

SessionLoader::SessionLoader(QObject* parent) : QObject(parent) {}

SessionLoader::~SessionLoader() { _stop(); }

// Raises the flag before joining, so the join waits only until open_session returns; with no
// reading ever started, both steps are skipped.
void SessionLoader::_stop() {
    if (_control) _control->cancel = true;
    if (_thread.joinable()) _thread.join();
}

// Does not join: the outcome still arrives later as a signal, which is cancelled if the reader
// throws ReadCancelled.
void SessionLoader::cancel() {
    if (_control) _control->cancel = true;
}

// 300 of 1200 bytes gives 0.25; a total of 0 gives 0; a done count beyond the total is clamped to
// 1.
double SessionLoader::progress() const {
    if (!_control) return 0;
    const auto total = _control->bytes_total.load();
    return total > 0 ? std::min(1.0, static_cast<double>(_control->bytes_done.load()) / static_cast<double>(total)) : 0;
}

QString SessionLoader::explain(const std::exception& error) {
    const auto* problem = dynamic_cast<const SessionFileError*>(&error);
    // Any other exception gets a generic prefix before its own text.
    if (!problem) return tr("无法打开会话：") + QString::fromUtf8(error.what());
    switch (problem->problem()) {
        case SessionFileProblem::Unreadable:
            return tr("无法读取文件：") + QString::fromUtf8(error.what());
        case SessionFileProblem::Empty:
            return tr("文件是空的，没有录制数据。");
        case SessionFileProblem::Binary:
            return tr("这不是文本文件，无法作为录制数据打开。");
        case SessionFileProblem::NotSessionCsv:
            return tr("这不是录制或导出的CSV文件：第一行应为 \"time/s,voltage/V,current/A\"。");
        case SessionFileProblem::NoRows:
            return tr("文件中没有可读的数据行。");
    }
    return QString::fromUtf8(error.what());
}

void SessionLoader::start(const QString& file) {
    _stop();
    // A new control for each reading, so a flag raised for the previous reading never stops this
    // one.
    _control = std::make_shared<ReadControl>();
    // running() stays true from here until the queued result sets this back on the GUI thread.
    _finished = false;
    const std::filesystem::path path(file.toStdU16String());
    // The thread holds the control itself: it may still run while a new reading replaces it here.
    _thread = std::thread([this, control = _control, path] {
        std::shared_ptr<const OpenedSession> session;
        QString message;
        bool stopped = false;
        try {
            session = std::make_shared<const OpenedSession>(open_session(path, control.get()));
        } catch (const ReadCancelled&) {
            stopped = true;
        } catch (const std::exception& e) {
            LOG_WARNING("Cannot open the session {}: {}", path.string(), e.what());
            message = explain(e);
        }
        // Queued to this object: dropped if it is gone, and the destructor joins this thread first.
        QMetaObject::invokeMethod(
            this,
            [this, control, session, message, stopped] {
                if (control != _control) return;  // a later start() replaced this reading
                _finished = true;
                if (session) emit loaded(session);
                else if (stopped) emit cancelled();
                else emit failed(message);
            },
            Qt::QueuedConnection);
    });
}
