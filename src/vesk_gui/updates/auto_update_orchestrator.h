#pragma once
// The automatic firmware updates of the tester, driven from the update centre: connects a tester
// when none is, borrows it from the session (which ends everything that reads it), runs one flash
// job at a time and relays its progress into the progress dialog, then finds *that* tester again
// by its serial number and lets measurement run; a full update chains system flash, the wait for
// the tester, kernel flash and the wait again.
//
// The course is a phase machine on the GUI thread: every wait is a timer step of the reconnector,
// nothing here sleeps. Each phase change is logged. A failure or a stop gives the tester back
// (measurement resumes when it is still where it was; otherwise the session says it is not
// connected), and the dialog tells why.

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "controller/device_event.h"
#include "vesk_gui/core/device_lease.h"
#include "vesk_gui/updates/device_reconnector.h"
#include "vesk_gui/updates/update_timing.h"

class AutoFirmwareProgressDialog;
class DeviceSession;
class FlashJob;

class AutoUpdateOrchestrator : public QObject {
    Q_OBJECT

public:
    enum class Phase {
        Idle,             // no update
        Ready,            // the dialog is open, the tester lent, nothing flashed yet
        FlashingSystem,
        AwaitingSystem,   // the tester restarts after the system image
        FlashingKernel,
        AwaitingKernel,   // the tester restarts after the kernel image
        Finished,         // done, failed or stopped; the dialog shows which
    };
    Q_ENUM(Phase)

    // `window` parents the dialogs and message boxes; `firmware_button` shows the update's state.
    AutoUpdateOrchestrator(QWidget* window, QPushButton* firmware_button, DeviceSession& session);
    ~AutoUpdateOrchestrator() override;

    UpdateTiming timing;
    QPointer<AutoFirmwareProgressDialog> auto_firmware_progress;
    DeviceReconnector* reconnector;
    // Reports an intermediate step (the update centre writes it to the log).
    std::function<void(const QString&)> report_status;

    Phase phase() const { return _phase; }
    bool full_update() const { return _full; }
    bool is_connected() const;

public slots:
    void start_auto_firmware_update();
    void _execute_auto_firmware_update();
    void _execute_auto_kernel_update();
    void _execute_auto_full_update();
    // Stops whatever runs (the user's stop, or the dialog closed for good).
    void stop_update();

public:
    bool _try_auto_connect_device();
    bool _connect_to_device(const std::string& port);
    void show_serial_devices_debug();

private:
    void _set_phase(Phase phase);
    void _set_firmware_button(const QString& text, bool enabled);
    void _show_status(const QString& text, int percent = -1);
    // Only one start per opened dialog: a second (or one after the end) is logged and ignored.
    bool _ready_for(const char* what) const;
    // Takes the session's tester for the flash; false (with the dialog's error) when none is held.
    bool _lend();
    void _start_flash(Phase flashing);
    void _on_flash_status(const DeviceEvent& status);
    void _on_flash_finished(bool success);
    void _await_restart(Phase awaiting);
    void _on_tester_found(bool found);
    void _succeed();
    void _fail(const QString& text);
    // Ends the job and the lease (the session resumes or disconnects); the dialog stays.
    void _release();
    void _show_final_success_message();

    Phase _phase = Phase::Idle;
    bool _full = false;
    QWidget* _window;
    QPushButton* _firmware_button;
    DeviceSession& _session;
    std::unique_ptr<DeviceLease> _lease;
    TesterIdentity _tester;
    std::unique_ptr<FlashJob> _job;
};
