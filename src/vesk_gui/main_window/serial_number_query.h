#pragma once
// The settings page's "check SN": asks the connected tester for its serial number and shows the
// answer in the field beside the button, or says that none came. The button is live only while a
// tester in normal mode is held.

#include <QObject>
#include <QTimer>

class DeviceSession;
class QAbstractButton;
class QLineEdit;

class SerialNumberQuery : public QObject {
    Q_OBJECT
public:
    static constexpr int REPLY_WAIT_MS = 1500;

    SerialNumberQuery(QAbstractButton* button, QLineEdit* field, DeviceSession& session, QObject* parent);

    void ask();

private:
    void _follow_session();
    void _check_reply();

    QAbstractButton* _button;
    QLineEdit* _field;
    DeviceSession& _session;
    QTimer _poll;
    int _polls_left = 0;
};
