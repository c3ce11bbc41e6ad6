#pragma once
// Finding the tester again after a flash: it restarts and reappears on the bus, maybe under
// another port name, maybe still in bootloader mode. After an initial wait, up to
// `max_reconnect_attempts` attempts a fixed interval apart look for it (every normal-mode port,
// then every bootloader-mode port), then one fallback (the update centre's automatic connection,
// which may ask the user). Runs on the GUI thread from Qt timers; `timing` sets the schedule.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "controller/discovery.h"
#include "vesk_gui/updates/update_timing.h"

class DeviceReconnector : public QObject {
    Q_OBJECT

public:
    struct Probe {
        std::function<std::vector<DeviceEntry>()> normal_devices;
        std::function<std::vector<DeviceEntry>()> bootloader_devices;
        // Names of every serial port the system lists now.
        std::function<std::vector<std::string>()> system_ports;
        // Opens the port as the new connection; throws when it cannot.
        std::function<void(const std::string& port)> open;
        // The last resort after the attempts; true when a tester was connected.
        std::function<bool()> fallback;
    };
    // Probe over the system's discovery; `open` and `fallback` still to be set.
    static Probe system_probe();

    DeviceReconnector(Probe probe, const UpdateTiming& timing, QObject* parent = nullptr);

    // Starts the initial wait; a running schedule starts over.
    void start();
    // Ends the schedule without a result.
    void stop();
    bool running() const { return reconnect_timer != nullptr; }

    int reconnect_step = 0;

signals:
    void status(const QString& text);
    void finished(bool success, const QString& text);

private slots:
    void _initial_wait_complete();
    void _try_reconnect_step();

private:
    bool _smart_reconnect_device();
    bool _silent_connect_to_device(const std::string& port, const std::string& mode);

    Probe _probe;
    const UpdateTiming& _timing;
    QTimer* reconnect_timer = nullptr;
};
