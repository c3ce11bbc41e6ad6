#pragma once
// One firmware flash as the update centre, the advanced tool and quarn-cli run it: a system or
// kernel flasher on the port and codec lent by the controller, reporting through queued signals.
//
// The job owns every thread that calls back into it (the flasher's run and delivery threads, and
// its own thread for a file run) and joins them in its destructor after stopping the run, so a
// window that drops its job mid-transfer never hears from it again. Receivers on another thread
// (the GUI's) get each signal queued, in order.

#include <QObject>

#include <memory>
#include <string>
#include <thread>

#include "controller/device_event.h"
#include "controller/quarn_protocol.h"
#include "controller/serial_port.h"
#include "controller/wait_clock.h"

class AutoFirmwareFlasher;

class FlashJob : public QObject {
    Q_OBJECT

public:
    enum class Kind { System, Kernel };

    // `codec` null: the tester is already in its bootloader on `port`.
    FlashJob(Kind kind, std::shared_ptr<SerialPort> port, std::shared_ptr<QuarnProtocol> codec,
             QObject* parent = nullptr, WaitClock clock = system_wait_clock());
    ~FlashJob() override;
    FlashJob(const FlashJob&) = delete;
    FlashJob& operator=(const FlashJob&) = delete;

    // The automatic run: the image from the update server. False (with a status) when refused.
    bool start_download_run();
    // The run of a local image file, on the job's own thread. Refusals (no file, an empty one, a
    // name the transfer cannot carry) end the run at once with `finished(false)`.
    void start_file_run(const std::string& path);
    // Stops a running flash (the port closes); `finished(false)` follows once.
    void stop();
    bool running() const;
    // Waits for a file run's thread, for callers without an event loop (after `finished` or stop()).
    void wait();

    AutoFirmwareFlasher& flasher() { return *_flasher; }

signals:
    void progress(int percent);
    void status(const DeviceEvent& status);
    void finished(bool success);
    // The bootloader entry could not clean up the port: the user may want the port diagnostics.
    void diagnostics_wanted();

private:
    std::unique_ptr<AutoFirmwareFlasher> _flasher;
    std::thread _file_run;
};
