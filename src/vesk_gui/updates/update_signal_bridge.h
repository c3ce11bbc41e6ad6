#pragma once
// The bridge from a flasher's threads to the GUI thread: the flasher's callbacks only emit these
// signals; the receivers live on the GUI thread, so Qt queues each emission there, in order.

#include <QObject>
#include <QString>

class UIUpdateSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void progress_update_signal(int percent);
    void status_update_signal(const QString& text);
    void completion_signal(bool success);
};
