#pragma once
// Opens a session on a worker thread, so that a day's recording (over a gigabyte) never blocks the
// window: progress can be read at any time, Cancel stops it at the next block, and the result or
// the reason it failed arrive as a signal on the GUI thread.

#include <QObject>
#include <QString>

#include <memory>
#include <thread>

#include "sessions/opened_session.h"

class SessionLoader : public QObject {
    Q_OBJECT
public:
    explicit SessionLoader(QObject* parent = nullptr);
    // Cancels a reading still running and waits for its thread.
    ~SessionLoader() override;

    // Starts reading `file`; a reading still running is cancelled first.
    void start(const QString& file);
    void cancel();
    bool running() const { return _thread.joinable() && !_finished; }
    // 0 to 1.
    double progress() const;

    // The user's words for why `error` (a SessionFileError) stops the opening.
    static QString explain(const std::exception& error);

signals:
    void loaded(std::shared_ptr<const OpenedSession> session);
    void failed(const QString& message);
    void cancelled();

private:
    void _stop();

    std::shared_ptr<ReadControl> _control;
    std::thread _thread;
    bool _finished = true;
};
