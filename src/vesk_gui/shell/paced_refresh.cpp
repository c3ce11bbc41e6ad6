#include "vesk_gui/shell/paced_refresh.h"

#include <algorithm>

PacedRefresh::PacedRefresh(std::function<void()> refresh, QObject* parent)
    : QObject(parent), _refresh(std::move(refresh)) {
    // Never early: the interval is the least between two refreshes.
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
    // Rounded up to whole milliseconds, so the refresh never comes before its interval.
    _timer.start(static_cast<int>(std::max<qint64>(0, (wait_ns + 999999) / 1000000)));
}

void PacedRefresh::run_now() {
    _timer.stop();
    _since_run.start();
    _refresh();
}
