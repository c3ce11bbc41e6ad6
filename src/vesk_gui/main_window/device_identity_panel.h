#pragma once
// The status grid beside the tabs: who the tester is (serial number, firmware and hardware
// versions as it answers them) and what its measurement frames carry besides voltage and current
// (the Qi control error, the received power and the operating frequency). A value the tester has
// not told, or no longer tells, reads "—"; the tester reports neither the negotiated protocol nor
// its powers, so those rows stay "—".

#include <QObject>
#include <QTimer>

class DeviceSession;
class QLabel;

class DeviceIdentityPanel : public QObject {
    Q_OBJECT
public:
    struct Labels {
        QLabel* protocol;
        QLabel* negotiated_power;
        QLabel* potential_power;
        QLabel* frequency;
        QLabel* control_error;
        QLabel* received_power;
        QLabel* firmware;
        QLabel* hardware;
        QLabel* serial_number;
    };

    // Refresh period of the frame values: a person reads them, the frames come far faster.
    static constexpr int REFRESH_MS = 250;

    DeviceIdentityPanel(const Labels& labels, DeviceSession& session, QObject* parent);

private:
    void _follow_state();
    void _refresh();
    void _clear_identity();
    void _clear_frame_values();

    Labels _labels;
    DeviceSession& _session;
    QTimer _refresh_timer;
};
