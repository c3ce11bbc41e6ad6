#pragma once
// One refresh on data, about once an interval at most: new data asks for a refresh, which runs as
// soon as the interval has passed since the last one, or at once when at most a tenth of it is
// left (the jitter of data polled at the same interval); more requests before then join it.
// Without requests nothing runs and no timer ticks, so a view fed by a stream costs nothing while
// the stream is quiet, and no more than its rate while it flows.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class PacedRefresh : public QObject {
    Q_OBJECT
public:
    PacedRefresh(std::function<void()> refresh, QObject* parent = nullptr);

    // The time between two refreshes, less a tenth at most.
    void set_interval_ms(int ms) { _interval_ms = ms; }
    int interval_ms() const { return _interval_ms; }
    // Requests are taken only while enabled; disabling drops a pending refresh.
    void set_enabled(bool enabled);
    bool enabled() const { return _enabled; }

    // New data: one refresh, the interval after the last (see above).
    void request();
    // Refreshes now; a pending refresh is dropped and the interval counts from now.
    void run_now();
    bool pending() const { return _timer.isActive(); }
    int remaining_ms() const { return _timer.remainingTime(); }

private:
    std::function<void()> _refresh;
    int _interval_ms = 20;
    bool _enabled = false;
    QTimer _timer;
    QElapsedTimer _since_run;
};
