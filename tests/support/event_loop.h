#pragma once
// Waiting in tests for what the GUI thread's event loop delivers (timers, signals, modal boxes).

#include <QElapsedTimer>
#include <QTest>

// Runs the event loop until `done` holds; false when `timeout_ms` passed first.
template <typename Pred>
bool wait_until(Pred done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QTest::qWait(5);
    }
    return true;
}
