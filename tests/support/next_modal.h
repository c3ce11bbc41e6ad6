#pragma once
// Answers the next modal window (message box, question, file dialog) from inside its own event
// loop: `answer` sees it once it is shown and closes it.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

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
