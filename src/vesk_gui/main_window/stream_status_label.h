#pragma once
// The label beside the connection label that tells how the measurement stream is doing: "无数据"
// while a connected tester sends no frame (not a loss: it may be paused or busy), and the number
// of frames lost on the link while it streams. Empty otherwise.

#include <QLabel>

class DeviceSession;

class StreamStatusLabel : public QLabel {
    Q_OBJECT
public:
    StreamStatusLabel(DeviceSession& session, QWidget* parent = nullptr);

private:
    void _refresh();

    DeviceSession& _session;
};
