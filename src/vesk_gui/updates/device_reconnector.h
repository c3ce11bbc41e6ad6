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
// Runs on the GUI thread from Qt timers: the port listing (on a thread of its own) and the
// serial-number question are polled, never waited for.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <future>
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
        // Make the port the session's connection. The normal one may take its time: it calls
        // `done` with an empty text once connected, or with why not (or throws at once).
        std::function<void(const std::string& port, std::function<void(const std::string& error)> done)> open_normal;
        // Throws when it cannot.
        std::function<void(const std::string& port)> open_bootloader;
    };
    // Probe over the system's discovery; the two opens still to be set.
    static Probe system_probe(int baudrate);

    DeviceReconnector(Probe probe, const UpdateTiming& timing, QObject* parent = nullptr);

    // Starts the initial wait for `tester`; a running search starts over.
    void start(TesterIdentity tester);
    // Ends the search without a result.
    void stop();
    bool running() const { return _timer.isActive() || _listing_timer.isActive() || _answer_timer.isActive() || _opening; }

    int reconnect_step = 0;

signals:
    void status(const QString& text);
    void finished(bool found);

private:
    void _try_reconnect_step();
    // Takes this attempt's candidates once the listing has ended.
    void _poll_listing();
    // Asks the next candidate of this attempt; ends the attempt when none is left.
    void _ask_next_candidate();
    void _poll_answer();
    // Makes the port the session's connection; the search ends with its outcome (a normal port
    // that fails to open lets the search go on).
    void _take_normal(const std::string& port);
    void _take_bootloader(const std::string& port);
    void _on_opened(const std::string& port, const std::string& error);
    void _attempt_failed();

    Probe _probe;
    const UpdateTiming& _timing;
    TesterIdentity _tester;
    QTimer _timer;         // the initial wait, then the attempts
    QTimer _listing_timer;  // polls the listing of the attempt
    QTimer _answer_timer;  // polls the serial-number answer
    std::future<std::vector<DeviceEntry>> _listing;
    std::vector<std::string> _candidates;
    std::string _asked_port;
    SerialAnswer _answer;
    int _answer_polls = 0;
    bool _opening = false;
    // Counts the searches: an opening that ends after its search was stopped reports nothing.
    int _search = 0;
};
