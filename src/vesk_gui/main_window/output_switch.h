#pragma once
// The output switch beside the connection controls: the output's state as the tester reports it
// with every frame, or the command just sent, marked as not yet confirmed; and the button that
// switches it the other way. Live only while a tester in normal mode is held.

#include <QWidget>

#include <functional>

class DeviceSession;
class QLabel;
class QPushButton;

class OutputSwitch : public QWidget {
    Q_OBJECT
public:
    // `switch_output` is the window's one path to the tester's output (it may ask first).
    OutputSwitch(DeviceSession& session, std::function<void(bool)> switch_output, QWidget* parent);

    QLabel* state_label() const { return _state; }
    QPushButton* button() const { return _button; }

private:
    void _show();

    DeviceSession& _session;
    std::function<void(bool)> _switch_output;
    QLabel* _state;
    QPushButton* _button;
};
