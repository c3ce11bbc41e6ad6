#include "vesk_gui/shell/paced_refresh.h"

PacedRefresh::PacedRefresh(std::function<void()> refresh, QObject* parent)
    : QObject(parent), _refresh(std::move(refresh)) {
    // A coarse timer may come a twentieth of its time early: the give is the request's alone.
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &PacedRefresh::run_now);
}

void PacedRefresh::set_enabled(bool enabled) {
    _enabled = enabled;
    if (!enabled) _timer.stop();
}

void PacedRefresh::request() {
    if (!_enabled || _timer.isActive()) return;
    const qint64 interval_ns = qint64(_interval_ms) * 1000000;
    const qint64 wait_ns = _since_run.isValid() ? interval_ns - _since_run.nsecsElapsed() : 0;
    // Data polled once an interval comes a little early or late at each poll: a request up to a
    // tenth of the interval early is taken at once, in the wake-up that brought it. Held back to
    // the exact interval it would wait a millisecond and wake the program once more at every frame.
    if (wait_ns <= interval_ns / 10) return _timer.start(0);
    // Rounded up to whole milliseconds, so the refresh never comes before its interval.
    _timer.start(static_cast<int>((wait_ns + 999999) / 1000000));
}

void PacedRefresh::run_now() {
    _timer.stop();
    _since_run.start();
    _refresh();
}
