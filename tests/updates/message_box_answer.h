#pragma once
// Answers the next Qt message box of a test while the code under test is blocked in its exec():
// a timer looks for the box, records what it said and presses the given button.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

struct SeenBox {
    QString title, text, informative;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool shown = false;
};

// `on_shown` runs while the box is open, before it is answered (e.g. to look at the window behind it).
inline std::shared_ptr<SeenBox> answer_next_box(QMessageBox::StandardButton button,
                                                std::function<void()> on_shown = {}) {
    auto seen = std::make_shared<SeenBox>();
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, button, on_shown] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
            box->setProperty("answered", true);
            *seen = {box->windowTitle(), box->text(), box->informativeText(), box->icon(), true};
            if (on_shown) on_shown();
            timer->stop();
            timer->deleteLater();
            if (QAbstractButton* b = box->button(button)) b->click(); else box->reject();
            return;
        }
    });
    timer->start(10);
    return seen;
}
