#pragma once
// Waiting in tests for what the GUI thread's event loop delivers (timers, signals, modal boxes).

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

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

// Answers the next modal window (message box, question, selection or file dialog) from inside its
// own event loop: `answer` sees it once it is shown and closes it.
inline void on_next_modal(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start(10);
}
