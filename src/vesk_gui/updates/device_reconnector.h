#pragma once
// Finding *the* tester again after a flash: it restarts and reappears on the bus, maybe under
// another port name. After an initial wait, up to `max_reconnect_attempts` attempts a fixed
// interval apart look for it: each normal-mode port that is not known to hold another tester is
// asked for its serial number, and only the updated tester's number is taken (a tester that did
// not tell its number before the update is taken when it is the only candidate). A tester still
// in its bootloader cannot tell its number: at the last attempt, the one bootloader port that
// appeared since the update began is taken. Other testers never are; when only they show up, the
// wait runs to its limit and says so.
//
// Runs on the GUI thread from Qt timers: the serial-number question is polled, never waited for.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/discovery.h"
#include "controller/tester_identity.h"
#include "vesk_gui/updates/update_timing.h"

class DeviceReconnector : public QObject {
    Q_OBJECT

public:
    // Polls a serial-number question: the number once answered.
    using SerialAnswer = std::function<std::optional<std::string>()>;
    struct Probe {
        std::function<std::vector<DeviceEntry>()> normal_devices;
        std::function<std::vector<DeviceEntry>()> bootloader_devices;
        // Opens the port and asks; throws when it cannot be opened. The port is let go when the
        // answer function is dropped.
        std::function<SerialAnswer(const std::string& port)> ask_serial;
        // Make the port the session's connection; throw when they cannot.
        std::function<void(const std::string& port)> open_normal;
        std::function<void(const std::string& port)> open_bootloader;
    };
    // Probe over the system's discovery; the two opens still to be set.
    static Probe system_probe(int baudrate);

    DeviceReconnector(Probe probe, const UpdateTiming& timing, QObject* parent = nullptr);

    // Starts the initial wait for `tester`; a running search starts over.
    void start(TesterIdentity tester);
    // Ends the search without a result.
    void stop();
    bool running() const { return _timer.isActive() || _answer_timer.isActive(); }

    int reconnect_step = 0;

signals:
    void status(const QString& text);
    void finished(bool found);

private:
    void _try_reconnect_step();
    // Asks the next candidate of this attempt; ends the attempt when none is left.
    void _ask_next_candidate();
    void _poll_answer();
    void _take(const std::string& port, bool bootloader);
    void _attempt_failed();
    std::vector<std::string> _normal_candidates();

    Probe _probe;
    const UpdateTiming& _timing;
    TesterIdentity _tester;
    QTimer _timer;         // the initial wait, then the attempts
    QTimer _answer_timer;  // polls the serial-number answer
    std::vector<std::string> _candidates;
    std::string _asked_port;
    SerialAnswer _answer;
    int _answer_polls = 0;
};
